// Writes the fuzzer's seed corpus: headers of each version, made by the
// product's writer and by the test encoder, and a few cut short.

#include <cstdio>
#include <fstream>
#include <string>

#include "HeaderBytes.h"
#include "UnitScreenSaverFile.h"

namespace {

void Put(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Written(TScreenSaverFile& file) {
  file.AttachStream(std::make_unique<TMemoryStream>());
  file.WriteHeader();
  return static_cast<TMemoryStream&>(*file.PackageStream).Bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus FOLDER\n");
    return 2;
  }
  const std::string out = argv[1];
  TSingleFile plain;
  Put(out, "writer-defaults", Written(plain));

  TSingleFile full;
  full.Title = "Title";
  full.NoteText = std::string(300, 'n');
  full.TransitionStyleCount = 4;
  full.MediaItems.Add() = {"pic", "a.jpg", ".jpg", ikImage, 100, 20, 640, 480, 0};
  full.MediaItems.Add() = {"web", "http://h/p.png", ".png", ikImage, locUrl, 0, 0, 0, 0};
  full.MediaItems.Add() = {"disk", "/", "", ikFlash, locPath, 0, 0, 0, 0};
  full.MusicItems.Add() = {"", "media\\song.mp3", ".mp3", ikWindowsMedia, locExeFolder, 0, 0, 0, 0};
  const std::vector<uint8_t> bytes = Written(full);
  Put(out, "writer-items", bytes);
  for (size_t cut : {size_t(3), size_t(40), bytes.size() / 2, bytes.size() - 1})
    Put(out, "writer-items-cut-" + std::to_string(cut),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));

  const std::vector<TTestItem> media = {{ikImage, "c", "c:\\pics\\a.jpg", ".jpg", locExeFolder},
                                        {ikRealMedia, "r", "v.rm", ".rm", 0, 10}};
  for (int32_t version : {0x10000, 0x10003, 0x10005})
    Put(out, "version-" + std::to_string(version), MakeHeader(version, media, media).Bytes);
  Put(out, "styles-300", MakeHeader(0x10005, media, {}, "n", 300).Bytes);
  return 0;
}
