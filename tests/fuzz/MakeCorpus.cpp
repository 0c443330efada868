// Writes the fuzzers' seeds that are made rather than kept, one folder per
// target under FOLDER: settings headers of each version (by the product's
// writer and by the test encoder, some cut short), whole packages with
// embedded files, small pictures of every format and variant (EXIF
// orientations 1 to 8 among them), and Flash movies of each kind.

#include <lzma.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "HeaderBytes.h"
#include "PictureFixtures.h"
#include "SwfWriter.h"
#include "UnitScreenSaverFile.h"

namespace {

// The folder that each Put writes beneath. main sets it from its one argument before calling the
// four groups of seeds, which share nothing else and so could run in another order.
std::string Out;

// Writes one seed as Out/target/name, replacing an older file of that name. mkdir makes a single
// level, so Out itself must exist already; from the second seed of a target on, the call just
// finds the folder there. The stream is a temporary, so the file is flushed and closed within the
// statement.
void Put(const std::string& target, const std::string& name, const void* data, size_t size) {
  const std::string folder = Out + "/" + target;
  ::mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(static_cast<const char*>(data), std::streamsize(size));
}
void Put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  Put(target, name, bytes.data(), bytes.size());
}
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
  Put(target, name, bytes.data(), bytes.size());
}

// Gives the bytes WriteHeader produces, without a file on disk. The cast holds because the stream
// attached here is a TMemoryStream.
std::vector<uint8_t> Written(TScreenSaverFile& file) {
  file.AttachStream(std::make_unique<TMemoryStream>());
  file.WriteHeader();
  return static_cast<TMemoryStream&>(*file.PackageStream).Bytes;
}

void Headers() {
  TSingleFile plain;
  Put("header", "writer-defaults", Written(plain));

  TSingleFile full;
  full.Title = "Title";
  full.NoteText = std::string(300, 'n');
  full.TransitionStyleCount = 4;
  full.MediaItems.Add() = {"pic", "a.jpg", ".jpg", ikImage, 100, 20, 640, 480, 0};
  full.MediaItems.Add() = {"web", "http://h/p.png", ".png", ikImage, locUrl, 0, 0, 0, 0};
  full.MediaItems.Add() = {"disk", "/", "", ikFlash, locPath, 0, 0, 0, 0};
  full.MusicItems.Add() = {"", "media\\song.mp3", ".mp3", ikWindowsMedia, locExeFolder, 0, 0, 0, 0};
  const std::vector<uint8_t> bytes = Written(full);
  Put("header", "writer-items", bytes);
  // Each cut must stay within bytes.size(), as the copy runs from begin() to begin() + cut. The
  // last one drops just the final byte.
  for (size_t cut : {size_t(3), size_t(40), bytes.size() / 2, bytes.size() - 1})
    Put("header", "writer-items-cut-" + std::to_string(cut),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));

  const std::vector<TTestItem> media = {{ikImage, "c", "c:\\pics\\a.jpg", ".jpg", locExeFolder},
                                        {ikRealMedia, "r", "v.rm", ".rm", 0, 10}};
  // The names carry the version in decimal, so 0x10005 becomes "version-65541".
  for (int32_t version : {0x10000, 0x10003, 0x10005})
    Put("header", "version-" + std::to_string(version), MakeHeader(version, media, media).Bytes);
  Put("header", "styles-300", MakeHeader(0x10005, media, {}, "n", 300).Bytes);
}

// A saver: a stand-in program image, embedded files, the header and the
// trailer that leads to it.
void Packages() {
  // The literal is split because a hex escape takes in all the hex digits that follow, and the E
  // of "ELF" would be read as part of it.
  const std::string player =
      "\x7F"
      "ELF stand-in program image";
  const TBytes jpeg = EncodeJpeg(PatternPicture(8, 8), 80);
  TSingleFile file;
  std::vector<uint8_t> bytes(player.begin(), player.end());
  // Appends the content and returns where it starts, counted from the start of the whole saver.
  // The program image is 27 bytes, so the first picture gets offset 27 and the clip 27 +
  // jpeg.size().
  auto embed = [&](const std::vector<uint8_t>& content) {
    const int32_t offset = int32_t(bytes.size());
    bytes.insert(bytes.end(), content.begin(), content.end());
    return offset;
  };
  file.MediaItems.Add() = {"p", "a.jpg", ".jpg", ikImage, embed(jpeg), int32_t(jpeg.size()),
                           8,   8,       0};
  const std::vector<uint8_t> clip = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
  // The size 12 is typed by hand and must follow the length of clip, as the 3 below must follow
  // the three bytes of the song.
  file.MediaItems.Add() = {"v", "v.avi", ".avi", ikWindowsMedia, embed(clip), 12, 0, 0, 0};
  file.MediaItems.Add() = {"f", "/no/such.swf", ".swf", ikFlash, locUrl, 0, 0, 0, 0};
  file.MusicItems.Add() = {"m", "m.mp3", ".mp3", ikWindowsMedia, embed({'I', 'D', '3'}), 3,
                           0,   0,       0};
  file.BackgroundPicture = "bg.jpg";
  file.BackgroundPictureOffset = embed(jpeg);
  file.BackgroundPictureSize = int32_t(jpeg.size());
  // Taken once everything is embedded: the header records the offsets of those files, and the
  // trailer records this one.
  const int32_t headerOffset = int32_t(bytes.size());
  const std::vector<uint8_t> header = Written(file);
  bytes.insert(bytes.end(), header.begin(), header.end());
  // Two 32-bit values, low byte first: an offset of 0x1234 is stored as 34 12 00 00. Together they
  // are the 8 bytes that "trailer-only" keeps, where the offset points past the end of the file.
  for (uint32_t v : {uint32_t(headerOffset), TrailerMagic})
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  Put("package", "saver", bytes);
  Put("package", "standalone", header);
  Put("package", "trailer-only", std::vector<uint8_t>(bytes.end() - 8, bytes.end()));
}

// The JPEG with an EXIF block whose only entry is the orientation.
TBytes WithOrientation(TBytes jpeg, int orientation) {
  // The length, 34, counts all 36 bytes but the two of the marker, so it has to change with the
  // size of the block.
  const TBytes app1 = {0xFF,
                       0xE1,
                       0,
                       34,
                       'E',
                       'x',
                       'i',
                       'f',
                       0,
                       0,
                       'I',
                       'I',
                       42,
                       0,
                       8,
                       0,
                       0,
                       0,
                       1,
                       0,
                       0x12,
                       0x01,
                       3,
                       0,
                       1,
                       0,
                       0,
                       0,
                       uint8_t(orientation),
                       0,
                       0,
                       0,
                       0,
                       0,
                       0,
                       0};
  // The block goes right after the two-byte start-of-image marker, which must stay first in a
  // JPEG.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

void Pictures() {
  const TBitmap32 pattern = PatternPicture(13, 7);
  TBitmap32 alpha = pattern;
  // Clears the top alpha bit along the first row, so that 0xFF there becomes 0x7F.
  for (int32_t x = 0; x < alpha.Width(); ++x) alpha.Scanline(0)[x] &= 0x7FFFFFFF;
  TBitmap32 few(9, 6);
  // Blocks of 3 by 2 pixels in five colours. The factor runs from 0 to 4, so the largest product
  // is 0xCC0044 and never spills into the alpha byte; the pixel at 8, 5 gets 2 + 2 = 4, hence
  // 0xFFCC0044.
  for (int32_t y = 0; y < few.Height(); ++y)
    for (int32_t x = 0; x < few.Width(); ++x)
      few.Scanline(y)[x] = 0xFF000000u | uint32_t((x / 3 + y / 2) % 5) * 0x330011u;
  for (int orientation = 1; orientation <= 8; ++orientation)
    Put("jpeg", "exif-" + std::to_string(orientation),
        WithOrientation(EncodeJpeg(pattern, 80), orientation));
  Put("jpeg", "progressive", EncodeJpeg(pattern, 80, true));
  Put("png", "opaque", EncodePng(pattern));
  Put("png", "alpha", EncodePng(alpha, true));
  Put("gif", "plain", EncodeGif(few));
  // The transparent colour is passed without its alpha byte; the corner's factor is 0, so it is
  // black.
  Put("gif", "transparent-interlaced", EncodeGif(few, few.PixelAt(0, 0) & 0xFFFFFF, true));
  Put("webp", "lossless", EncodeWebp(alpha));
  Put("webp", "lossy", EncodeWebp(pattern, true));
  Put("webp", "lossy-alpha", EncodeWebp(alpha, true));
  for (int bits : {8, 24, 32})
    Put("bmp", "bits-" + std::to_string(bits), EncodeBmp(few, bits, bits == 24));
}

// Repacks an uncompressed movie, which must have at least its 8 header bytes. Those stay unpacked,
// only the signature changing, and the rest is compressed in a single call. On an encoder error,
// or if the output outgrows the buffer, the result is empty.
std::string Lzma(const std::string& fws) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream z = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&z, &options) != LZMA_OK) return {};
  std::string alone(fws.size() + 1024, '\0');
  z.next_in = reinterpret_cast<const uint8_t*>(fws.data() + 8);
  z.avail_in = fws.size() - 8;
  z.next_out = reinterpret_cast<uint8_t*>(alone.data());
  z.avail_out = alone.size();
  const lzma_ret done = lzma_code(&z, LZMA_FINISH);
  if (done != LZMA_STREAM_END) return {};
  // avail_out is now the unused part of the buffer, so this leaves exactly the bytes written.
  alone.resize(alone.size() - z.avail_out);
  lzma_end(&z);
  // "ZWS": the header, the compressed length, the properties, the raw data
  // (the .lzma form has the unpacked size between the last two).
  std::string out = "ZWS" + fws.substr(3, 5);
  // The 13 bytes left out are the 5 of properties and the 8 of unpacked size that open the .lzma
  // form.
  const uint32_t packed = uint32_t(alone.size() - 13);
  for (int i = 0; i < 4; ++i) out += char(packed >> (8 * i));
  return out + alone.substr(0, 5) + alone.substr(13);
}

void Movies() {
  // One design serves all the movies, so each setting lasts until changed: StopAtEnd, once set,
  // also holds for the last two.
  TSwfDesign design;
  design.Frames = {0xFF0000, 0x00FF00};
  for (uint8_t version : {uint8_t(6), uint8_t(8), uint8_t(10)}) {
    design.Version = version;
    Put("swf", "fws-" + std::to_string(version), WriteSwf(design));
  }
  design.StopAtEnd = true;
  design.Compressed = true;
  Put("swf", "cws-8-stop", WriteSwf(design));
  // Lzma needs a plain body, or it would compress one already compressed.
  design.Compressed = false;
  Put("swf", "zws-8-stop", Lzma(WriteSwf(design)));
  design.Version = 9;
  design.ActionScript3 = true;
  Put("swf", "fws-9-as3", WriteSwf(design));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus FOLDER\n");
    return 2;
  }
  Out = argv[1];
  Headers();
  Packages();
  Pictures();
  Movies();
  return 0;
}
