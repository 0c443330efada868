#pragma once
// Pictures made in the tests: encoders for every format the decoders take,
// and a private folder that is removed again.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap32.h"
#include "Pictures.h"  // EncodeJpeg

using TBytes = std::vector<uint8_t>;

// Word layout as in TBitmap32; the top byte is the alpha for PNG and WebP.
TBytes EncodePng(const TBitmap32& picture, bool withAlpha = false);
// Lossless, or lossy at quality 80; either keeps the alpha (a lossy picture
// with transparency comes out in the extended form, with an alpha chunk).
TBytes EncodeWebp(const TBitmap32& picture, bool lossy = false);
// At most 256 colours; transparentColor (0xRRGGBB) gets the transparent index.
TBytes EncodeGif(const TBitmap32& picture, int64_t transparentColor = -1, bool interlaced = false);
TBytes EncodeBmp(const TBitmap32& picture, int bits, bool topDown);

TBytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const TBytes& bytes);

// A folder of its own under /tmp for one test, deleted with its files.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  std::string Path(const std::string& name) const { return Dir + "/" + name; }
  const std::string& Folder() const { return Dir; }

 private:
  std::string Dir;
};

// A test picture with detail in both directions: every pixel differs from
// its neighbours, so misplaced rows or columns show.
TBitmap32 PatternPicture(int32_t width, int32_t height);

// Equal size and pixels; else names the size or the first differing pixel.
::testing::AssertionResult SameBitmap(const TBitmap32& a, const TBitmap32& b);

// Mean absolute channel difference of two bitmaps of the same size.
double MeanDifference(const TBitmap32& a, const TBitmap32& b);

std::string SharedTestData(const std::string& relative);
std::string OwnTestData(const std::string& relative);  // tests/data
