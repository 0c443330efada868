#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "PictureFixtures.h"
#include "PictureFormats.h"
#include "Pictures.h"

namespace {

namespace fs = std::filesystem;

TBitmap32 LoadShared(const std::string& relative) {
  return LoadPictureFile(SharedTestData(relative));
}

// A picture of few colours, for GIF, and coarse enough to survive JPEG.
TBitmap32 BlockPicture(int32_t width, int32_t height) {
  TBitmap32 p(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t i = uint32_t(x / 8 + 3 * (y / 8)) % 12;
      p.Scanline(y)[x] = 0xFF000000u | (i * 20) << 16 | (255 - i * 20) << 8 | (i % 3) * 100;
    }
  return p;
}

TEST(Decoders, TheWholePngSuiteDecodesAndInterlacingChangesNothing) {
  const std::string folder = SharedTestData("real-images/pngsuite/");
  // Twins whose interlaced copy was made with other pixels (the suite's list).
  const std::set<std::string> badTwins = {"basn0g01.png",  "basn0g02.png",  "basn0g04.png",
                                          "basn3p01.png",  "basn3p02.png",  "basn3p04.png",
                                          "ftbbn0g01.png", "ftbbn0g02.png", "ftbbn0g04.png"};
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".png") continue;
    ++count;
    const std::string name = entry.path().filename();
    SCOPED_TRACE(name);
    const TBitmap32 picture = LoadPictureFile(entry.path());
    EXPECT_EQ(picture.Width(), 32);
    EXPECT_EQ(picture.Height(), 32);
    if (name[0] != 'i' || badTwins.count(name.substr(1))) continue;
    EXPECT_TRUE(SameBitmap(picture, LoadPictureFile(folder + name.substr(1))));
  }
  EXPECT_GT(count, 50);
}

TEST(Decoders, PngAlphaIsLaidOverBlack) {
  TBitmap32 p(4, 1);
  p.Scanline(0)[0] = 0x00FFFFFF;  // fully transparent white
  p.Scanline(0)[1] = 0x80FF8040;  // half
  p.Scanline(0)[2] = 0xFF123456;  // opaque
  p.Scanline(0)[3] = 0x40FFFFFF;
  TScratchDir dir;
  WriteBytes(dir.Path("a.png"), EncodePng(p, true));
  const TBitmap32 q = LoadPictureFile(dir.Path("a.png"));
  EXPECT_EQ(q.PixelAt(0, 0), 0xFF000000u);
  EXPECT_EQ(q.PixelAt(1, 0), 0xFF804020u);
  EXPECT_EQ(q.PixelAt(2, 0), 0xFF123456u);
  EXPECT_EQ(q.PixelAt(3, 0), 0xFF404040u);
}

TEST(Decoders, JpegFlavoursAndBmpsOfTheSharedData) {
  const TBitmap32 baseline = LoadShared("real-images/jpeg-turbo/testorig.jpg");
  ASSERT_EQ(baseline.Width(), 227);
  ASSERT_EQ(baseline.Height(), 149);
  for (const char* name : {"testimgint.jpg", "testimgari.jpg"}) {
    const TBitmap32 p = LoadShared(std::string("real-images/jpeg-turbo/") + name);
    EXPECT_LT(MeanDifference(p, baseline), 4.0) << name;
  }
  struct {
    const char* Name;
    int32_t W, H;
  } const sizes[] = {{"shira_bird8.bmp", 192, 144},
                     {"vgl_6434_0018a.bmp", 119, 96},
                     {"vgl_6548_0026a.bmp", 128, 95},
                     {"vgl_5674_0098.png", 120, 96},
                     {"testorig.png", 227, 149}};
  for (const auto& s : sizes) {
    const TBitmap32 p = LoadShared(std::string("real-images/jpeg-turbo/") + s.Name);
    EXPECT_EQ(p.Width(), s.W) << s.Name;
    EXPECT_EQ(p.Height(), s.H) << s.Name;
  }
}

TEST(Decoders, TwelveBitJpegIsRefusedCleanly) {
  try {
    LoadShared("real-images/jpeg-turbo/monkey12.jpg");
    FAIL() << "a 12-bit JPEG decoded";
  } catch (const EPictureError& e) {
    EXPECT_NE(std::string(e.what()).find("precision 12"), std::string::npos) << e.what();
  }
}

TEST(Decoders, ExifOrientationTurnsEveryPhotoUpright) {
  const std::string folder = "real-images/exif-orientation/";
  const TBitmap32 upright = LoadShared(folder + "Landscape_1.jpg");
  ASSERT_EQ(upright.Width(), 1800);
  ASSERT_EQ(upright.Height(), 1200);
  const TBitmap32 smallUpright = ScalePicture(upright, 450, 300);
  for (int orientation = 2; orientation <= 8; ++orientation) {
    const std::string name = folder + "Landscape_" + std::to_string(orientation) + ".jpg";
    SCOPED_TRACE(name);
    const TBitmap32 p = LoadShared(name);
    // Each file was encoded on its own, so they differ a little; a wrong turn
    // differs by more than 70.
    EXPECT_LT(MeanDifference(p, upright), 8.0);

    // From memory, scaled by the DCT: the requested size is upright, so a
    // photo stored on its side must still come out at exactly a quarter.
    const TBytes bytes = ReadBytes(SharedTestData(name));
    const TPoint size = JpegPictureSize(bytes.data(), bytes.size());
    EXPECT_EQ(size.X, 1800);
    EXPECT_EQ(size.Y, 1200);
    const TBitmap32 scaled = DecodeJpeg(bytes.data(), bytes.size(), 450, 300);
    EXPECT_EQ(scaled.Width(), 450);
    EXPECT_EQ(scaled.Height(), 300);
    EXPECT_LT(MeanDifference(scaled, smallUpright), 8.0);
  }
}

TEST(Decoders, DctScaleIsTheSmallestThatStillCovers) {
  const TBytes jpeg = EncodeJpeg(BlockPicture(800, 600));
  struct {
    int32_t MinW, MinH, W, H;
  } const cases[] = {
      {0, 0, 800, 600},     {100, 75, 100, 75},   {101, 75, 200, 150},  {100, 76, 200, 150},
      {576, 432, 600, 450}, {601, 300, 700, 525}, {800, 600, 800, 600}, {1600, 1200, 800, 600},
  };
  for (const auto& c : cases) {
    const TBitmap32 p = DecodeJpeg(jpeg.data(), jpeg.size(), c.MinW, c.MinH);
    EXPECT_EQ(p.Width(), c.W) << c.MinW << "x" << c.MinH;
    EXPECT_EQ(p.Height(), c.H) << c.MinW << "x" << c.MinH;
  }
}

TEST(Decoders, EveryFormatRoundTripsByExtensionInAnyCase) {
  const TBitmap32 blocks = BlockPicture(37, 23);
  TScratchDir dir;
  struct {
    const char* Name;
    TBytes Bytes;
    double Tolerance;
  } const cases[] = {
      {"a.png", EncodePng(blocks), 0},
      {"b.PNG", EncodePng(blocks), 0},
      {"c.gif", EncodeGif(blocks), 0},
      {"d.gif", EncodeGif(blocks, -1, true), 0},
      {"e.webp", EncodeWebp(blocks), 0},
      {"f.bmp", EncodeBmp(blocks, 24, false), 0},
      {"g.BMP", EncodeBmp(blocks, 24, true), 0},
      {"h.bmp", EncodeBmp(blocks, 8, false), 0},
      {"i.bmp", EncodeBmp(blocks, 32, true), 0},
      {"j.JPG", EncodeJpeg(blocks), 6},
      {"k.jpeg", EncodeJpeg(blocks, 95, true), 6},
      {"l.Jfif", EncodeJpeg(blocks), 6},
      {"m.jpe", EncodeJpeg(blocks), 6},
  };
  for (const auto& c : cases) {
    WriteBytes(dir.Path(c.Name), c.Bytes);
    const TBitmap32 p = LoadPictureFile(dir.Path(c.Name));
    if (c.Tolerance == 0)
      EXPECT_TRUE(SameBitmap(p, blocks)) << c.Name;
    else
      EXPECT_LT(MeanDifference(p, blocks), c.Tolerance) << c.Name;
  }
}

TEST(Decoders, GifTransparencyIsBlack) {
  TBitmap32 p = BlockPicture(16, 16);
  const uint32_t hole = p.PixelAt(0, 0) & 0xFFFFFF;
  TScratchDir dir;
  WriteBytes(dir.Path("t.gif"), EncodeGif(p, hole));
  const TBitmap32 q = LoadPictureFile(dir.Path("t.gif"));
  EXPECT_EQ(q.PixelAt(0, 0), 0xFF000000u);
  EXPECT_EQ(q.PixelAt(8, 0), p.PixelAt(8, 0));
}

TEST(Decoders, UnknownMissingAndEmptyFilesGiveTheError) {
  TScratchDir dir;
  WriteBytes(dir.Path("empty.jpg"), {});
  WriteBytes(dir.Path("empty.png"), {});
  WriteBytes(dir.Path("notes.txt"), EncodePng(BlockPicture(4, 4)));
  WriteBytes(dir.Path("noext"), EncodePng(BlockPicture(4, 4)));
  for (const char* name : {"empty.jpg", "empty.png", "notes.txt", "noext", "missing.png"})
    EXPECT_THROW(LoadPictureFile(dir.Path(name)), EPictureError) << name;
  fs::create_directory(dir.Path("folder.png"));
  EXPECT_THROW(LoadPictureFile(dir.Path("folder.png")), EPictureError);
  EXPECT_THROW(DecodeJpeg(nullptr, 0), EPictureError);
}

// A pipe with no writer would block a reader for good, a device never ends:
// only regular files are read, at once refused otherwise.
TEST(Decoders, PipesFoldersAndDevicesAreRefusedWithoutWaiting) {
  TScratchDir dir;
  ASSERT_EQ(mkfifo(dir.Path("pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.Path("pipe.png").c_str(), 0600), 0);
  fs::create_directory(dir.Path("folder.jpg"));
  for (const std::string& path : {dir.Path("pipe.jpg"), dir.Path("pipe.png"),
                                  dir.Path("folder.jpg"), std::string("/dev/zero")}) {
    EXPECT_THROW(ReadPictureBytes(path), EPictureError) << path;
    EXPECT_THROW(LoadPictureFile(path), EPictureError) << path;
  }
}

// Damaged copies of a good file of every format: cut short, bytes flipped, or
// named as another format. Cut and mislabelled files must give the error; a
// flipped byte may still decode (entropy data has no checksum), but nothing
// may crash or raise anything else.
TEST(Decoders, DamagedPicturesOfEveryFormatGiveTheErrorNeverACrash) {
  const TBitmap32 blocks = BlockPicture(64, 48);
  struct {
    const char* Ext;
    TBytes Bytes;
  } const formats[] = {
      {"jpg", EncodeJpeg(blocks)},
      {"jpg", EncodeJpeg(blocks, 90, true)},
      {"jpg", ReadBytes(SharedTestData("real-images/jpeg-turbo/testimgari.jpg"))},
      {"png", EncodePng(blocks)},
      {"png", ReadBytes(SharedTestData("real-images/pngsuite/basn3p08.png"))},
      {"gif", EncodeGif(blocks)},
      {"webp", EncodeWebp(blocks)},
      {"bmp", EncodeBmp(blocks, 24, false)},
      {"bmp", EncodeBmp(blocks, 8, true)},
  };
  TScratchDir dir;
  const std::string path = dir.Path("damaged.");
  for (const auto& f : formats) {
    SCOPED_TRACE(f.Ext);
    const size_t n = f.Bytes.size();
    for (const size_t cut : {size_t(0), size_t(10), n / 8, n / 2, n * 7 / 8, n - 20}) {
      WriteBytes(path + f.Ext, TBytes(f.Bytes.begin(), f.Bytes.begin() + long(cut)));
      EXPECT_THROW(LoadPictureFile(path + f.Ext), EPictureError) << "cut at " << cut;
    }
    for (size_t at = 0; at < n; at += n / 41 + 1) {
      TBytes flipped = f.Bytes;
      flipped[at] ^= 0xA5;
      flipped[n - 1 - at / 2] ^= 0x5A;
      WriteBytes(path + f.Ext, flipped);
      try {
        LoadPictureFile(path + f.Ext);
      } catch (const EPictureError&) {
      }
    }
    for (const char* other : {"jpg", "png", "gif", "webp", "bmp"}) {
      if (std::string(other) == f.Ext) continue;
      WriteBytes(path + other, f.Bytes);
      EXPECT_THROW(LoadPictureFile(path + other), EPictureError) << "named ." << other;
    }
  }
}

// The corpus of broken files beside the tests: lying sizes, bad checksums,
// broken compressed data, unsupported variants and files cut short.
TEST(Decoders, TheBrokenCorpusGivesTheErrorForEveryFile) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(OwnTestData("pictures"))) {
    ++count;
    EXPECT_THROW(LoadPictureFile(entry.path()), EPictureError) << entry.path().filename();
  }
  EXPECT_GE(count, 20);
}

void PutBe32(TBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A PNG of nothing but its header and an empty data chunk, declaring
// width x height.
TBytes PngHeaderOnly(uint32_t width, uint32_t height) {
  TBytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  b.resize(b.size() + 17);
  PutBe32(b, 16, width);
  PutBe32(b, 20, height);
  b[24] = 8;  // bit depth
  b[25] = 6;  // RGBA
  PutBe32(b, 29, uint32_t(crc32(0, b.data() + 12, 17)));
  const TBytes end = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E,
                      0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  b.insert(b.end(), end.begin(), end.end());
  return b;
}

// A small real JPEG whose frame header claims width x height.
TBytes JpegClaiming(uint16_t width, uint16_t height) {
  TBytes b = EncodeJpeg(BlockPicture(16, 16));
  for (size_t i = 2; i + 8 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      b[i + 5] = uint8_t(height >> 8), b[i + 6] = uint8_t(height);
      b[i + 7] = uint8_t(width >> 8), b[i + 8] = uint8_t(width);
      return b;
    }
  ADD_FAILURE() << "no frame header";
  return b;
}

// A GIF whose screen and first image claim the largest size the format has.
TBytes GifHeaderOnly() {
  return {'G',  'I',  'F',  '8',  '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0,
          0,    0,    0,    0,    255, 255, 255,  0x2C, 0,    0,    0,    0,
          0xFF, 0xFF, 0xFF, 0xFF, 0,   2,   2,    0x4C, 0x01, 0,    0x3B};
}

// A small lossless WebP whose header claims the largest size the format has.
TBytes WebpClaimingMost() {
  TBytes b = EncodeWebp(BlockPicture(8, 8));
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "VP8L");
  b[21] = 0xFF, b[22] = 0xFF, b[23] = 0xFF;  // 14 bits of width - 1, 14 of height - 1
  b[24] = uint8_t(b[24] | 0x0F);
  return b;
}

// A BMP of nothing but its header, declaring width x height at 24 bits.
TBytes BmpHeaderOnly(int32_t width, int32_t height) {
  TBytes b(54, 0);
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  le32(2, 54), le32(10, 54), le32(14, 40), le32(18, uint32_t(width)), le32(22, uint32_t(height));
  b[26] = 1, b[28] = 24;
  return b;
}

// A few bytes that declare a picture of billions of pixels are refused by
// the size check, which runs on the header before the bitmap or any decoder
// buffer of that size exists; the limit itself holds to the pixel.
TEST(Decoders, DeclaredSizesBeyondTheLimitAreRefusedFromTheHeader) {
  static_assert(MaxPicturePixels == uint64_t(1) << 27);
  const struct {
    const char* Name;
    TBytes Bytes;
  } bombs[] = {
      {"100000x100000.png", PngHeaderOnly(100000, 100000)},
      {"16384x8193.png", PngHeaderOnly(16384, 8193)},  // one row beyond the limit
      {"1x134217729.png", PngHeaderOnly(1, (1u << 27) + 1)},
      {"2147483647x1.png", PngHeaderOnly(0x7FFFFFFF, 1)},  // rows of 8 GiB for libpng
      {"65500x65500.jpg", JpegClaiming(65500, 65500)},
      {"65535x65535.gif", GifHeaderOnly()},
      {"16384x16384.webp", WebpClaimingMost()},
      {"100000x100000.bmp", BmpHeaderOnly(100000, 100000)},
      {"100000x-100000.bmp", BmpHeaderOnly(100000, -100000)},  // top-down
  };
  TScratchDir dir;
  for (const auto& bomb : bombs) {
    SCOPED_TRACE(bomb.Name);
    EXPECT_LT(bomb.Bytes.size(), 1000u);
    WriteBytes(dir.Path(bomb.Name), bomb.Bytes);
    try {
      LoadPictureFile(dir.Path(bomb.Name));
      ADD_FAILURE() << "decoded";
    } catch (const EPictureError& e) {
      EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
  }
  // The show sizes JPEG pictures from the header and decodes them scaled down:
  // the scaled decode is refused by the same limit on the stored size.
  const TBytes jpeg = JpegClaiming(65500, 65500);
  EXPECT_EQ(JpegPictureSize(jpeg.data(), jpeg.size()), (TPoint{65500, 65500}));
  EXPECT_THROW(DecodeJpeg(jpeg.data(), jpeg.size(), 100, 100), EPictureError);
}

// Chunks beside the pixels are read by libpng whole, at the length they
// claim: a text chunk claiming 1.6 GB in a file of a few hundred bytes must
// cost nothing like that.
TEST(Decoders, AChunkClaimingGigabytesIsNotAllocated) {
  TBytes png = EncodePng(BlockPicture(16, 16));
  const TBytes text = {0x60, 0x60, 0, 0, 't', 'E', 'X', 't', 'd', 'a', 't', 'e', 0, '2', '0'};
  png.insert(png.begin() + 33, text.begin(), text.end());  // behind the header chunk
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_THROW(DecodePng(png.data(), png.size()), EPictureError);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
}

// Just inside the limit the size check lets a picture through; its cut data
// is then what refuses it.
TEST(Decoders, ASizeWithinTheLimitPassesTheSizeCheck) {
  const TBytes png = PngHeaderOnly(4096, 4096);
  try {
    DecodePng(png.data(), png.size());
    ADD_FAILURE() << "decoded";
  } catch (const EPictureError& e) {
    EXPECT_EQ(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
}

TEST(ScalePicture, SameSizeIsAnExactCopyAndFlatStaysFlat) {
  const TBitmap32 p = PatternPicture(31, 17);
  EXPECT_TRUE(SameBitmap(ScalePicture(p, 31, 17), p));
  const TBitmap32 flat(13, 7, RGB(200, 100, 50));
  for (const TPoint& size : {TPoint{1, 1}, TPoint{100, 3}, TPoint{5, 60}}) {
    const TBitmap32 s = ScalePicture(flat, size.X, size.Y);
    ASSERT_EQ(s.Width(), size.X);
    ASSERT_EQ(s.Height(), size.Y);
    for (int32_t y = 0; y < size.Y; ++y)
      for (int32_t x = 0; x < size.X; ++x) ASSERT_EQ(s.ColorAt(x, y), RGB(200, 100, 50));
  }
  EXPECT_TRUE(ScalePicture(p, 0, 5).Empty());
}

// A straightforward floating-point bilinear sampler with centre-aligned pixels.
TBitmap32 ReferenceScale(const TBitmap32& src, int32_t w, int32_t h) {
  TBitmap32 out(w, h);
  auto sample = [&](int32_t x, int32_t y, int shift) {
    return double((src.PixelAt(x, y) >> shift) & 0xFF);
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double fx = std::max(0.0, (x + 0.5) * src.Width() / w - 0.5);
      const double fy = std::max(0.0, (y + 0.5) * src.Height() / h - 0.5);
      const int32_t x0 = std::min(int32_t(fx), src.Width() - 1),
                    y0 = std::min(int32_t(fy), src.Height() - 1);
      const int32_t x1 = std::min(x0 + 1, src.Width() - 1), y1 = std::min(y0 + 1, src.Height() - 1);
      const double ax = fx - x0, ay = fy - y0;
      uint32_t pixel = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const double top = sample(x0, y0, shift) * (1 - ax) + sample(x1, y0, shift) * ax;
        const double bottom = sample(x0, y1, shift) * (1 - ax) + sample(x1, y1, shift) * ax;
        pixel |= uint32_t(std::lround(top * (1 - ay) + bottom * ay)) << shift;
      }
      out.Scanline(y)[x] = pixel;
    }
  return out;
}

TEST(ScalePicture, MatchesBilinearInterpolationUpAndDown) {
  const TBitmap32 p = PatternPicture(40, 30);
  for (const TPoint& size : {TPoint{97, 61}, TPoint{23, 11}, TPoint{40, 90}, TPoint{3, 2}}) {
    const TBitmap32 got = ScalePicture(p, size.X, size.Y);
    const TBitmap32 want = ReferenceScale(p, size.X, size.Y);
    for (int32_t y = 0; y < size.Y; ++y)
      for (int32_t x = 0; x < size.X; ++x)
        for (int shift = 0; shift < 24; shift += 8)
          ASSERT_NEAR(int(got.PixelAt(x, y) >> shift & 0xFF),
                      int(want.PixelAt(x, y) >> shift & 0xFF), 2)
              << size.X << "x" << size.Y << " at " << x << "," << y;
  }
}

}  // namespace
