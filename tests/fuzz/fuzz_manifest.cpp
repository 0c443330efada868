// libFuzzer target for saverpack's manifest reader: any text, as a manifest
// beside a few real files, must make a saver or be refused with saverpack's
// own error, never another exception, and must leave no file behind when
// refused. A saver it makes must open in the player's reader, begin with the
// player's bytes, hold no more items than the manifest lists, and give back
// every embedded file as it was (or, for a picture, as a JPEG the player
// decodes).

#include <dirent.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PictureFixtures.h"
#include "Pictures.h"
#include "SaverMaker.h"

namespace {

const std::string PlayerBytes = "#!/bin/sh\nexit 0\n";

std::string Folder() {
  static const std::string folder = [] {
    const std::string f = FuzzFolder();
    WriteFuzzFile(f + "/player", PlayerBytes.data(), PlayerBytes.size());
    const TBitmap32 picture = PatternPicture(12, 9);
    const TBytes jpeg = EncodeJpeg(picture, 90), bmp = EncodeBmp(picture, 24, false);
    WriteFuzzFile(f + "/a.jpg", jpeg.data(), jpeg.size());
    WriteFuzzFile(f + "/b.bmp", bmp.data(), bmp.size());
    WriteFuzzFile(f + "/c.txt", "not a picture", 13);
    WriteFuzzFile(f + "/d.swf", "FWS\x08\x10\x00\x00\x00", 8);
    return f;
  }();
  return folder;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

size_t ListLength(const nlohmann::json& manifest, const char* key) {
  if (!manifest.is_object() || !manifest.contains(key) || !manifest[key].is_array()) return 0;
  return manifest[key].size();
}

void CheckSaver(const std::string& out, const nlohmann::json& manifest) {
  const std::string bytes = ReadFuzzFile(out);
  Check(bytes.compare(0, PlayerBytes.size(), PlayerBytes) == 0);
  Check(SaverHeaderOffset(out) >= int64_t(PlayerBytes.size()));
  TSingleFile file;
  Check(file.OpenFromExecutable(out));
  Check(size_t(file.MediaItems.Count()) <= ListLength(manifest, "MediaItems"));
  Check(size_t(file.MusicItems.Count()) <= ListLength(manifest, "MusicItems"));

  std::set<std::string> originals;
  for (const char* name : {"a.jpg", "b.bmp", "c.txt", "d.swf"})
    originals.insert(ReadFuzzFile(Folder() + "/" + name));
  for (const TItemList* list : {&file.MediaItems, &file.MusicItems})
    for (int32_t i = 0; i < list->Count(); ++i) {
      TItemRecord item;
      list->GetItem(i, item);
      if (item.Location < 0) continue;
      std::vector<uint8_t> stored;
      Check(TScreenSaverFile::ExtractToStream(out, stored, item.Location, item.Size));
      if (originals.count(std::string(stored.begin(), stored.end()))) continue;
      // Not a copy of a file as it was: a picture converted to JPEG.
      Check(list == &file.MediaItems && item.Kind == ikImage);
      try {
        DecodeJpeg(stored.data(), stored.size());
      } catch (const EPictureError&) {
        Check(false);
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  TCreateOptions options;
  options.ManifestPath = folder + "/manifest.json";
  options.PlayerPath = folder + "/player";
  options.OutPath = folder + "/out";
  ::unlink(options.OutPath.c_str());
  WriteFuzzFile(options.ManifestPath, data, size);
  const std::set<std::string> before = Entries(folder);
  bool made = false;
  try {
    CreatePackage(options);
    made = true;
  } catch (const ESaverPackError&) {
  } catch (const EFileError&) {
  }
  std::set<std::string> after = Entries(folder);
  Check(after.erase("out") == (made ? 1u : 0u));
  Check(after == before);  // no temporary file left behind
  if (made) CheckSaver(options.OutPath, nlohmann::json::parse(data, data + size, nullptr, false));
  return 0;
}
