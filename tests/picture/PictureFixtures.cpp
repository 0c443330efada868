/*
 * Builds image files in memory from a TBitmap32, so tests can feed decoders with pictures whose
 * pixels they know. PNG, WebP and GIF go through their libraries, while BMP is written byte by
 * byte. The byte vectors can then be stored in a scratch folder and compared after decoding,
 * either exactly or by mean difference for lossy formats. Encoders and file helpers report
 * failures by throwing, which fails the running test.
 */
#include "PictureFixtures.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

TBytes EncodePng(const TBitmap32& picture, bool withAlpha) {
  TBitmap32 copy = picture;
  // Forces full alpha, so pixels whose top byte is 0 do not come out transparent. The work is done
  // on a copy, and the caller's picture stays as it is.
  if (!withAlpha)
    for (int32_t y = 0; y < copy.Height(); ++y)
      for (int32_t x = 0; x < copy.Width(); ++x) copy.Scanline(y)[x] |= 0xFF000000u;
  png_image image;
  // libpng's simplified API wants the structure zeroed and the version set before its first use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(copy.Width());
  image.height = uint32_t(copy.Height());
  // A 0xAARRGGBB word lies in memory as B, G, R, A on a little-endian machine.
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  // With no buffer the call just reports the size needed; the second call writes. A row stride of
  // 0 means the rows follow each other without gaps.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, copy.Bits(), 0, nullptr))
    throw std::runtime_error(image.message);
  TBytes bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, copy.Bits(), 0, nullptr))
    throw std::runtime_error(image.message);
  bytes.resize(size);
  return bytes;
}

TBytes EncodeWebp(const TBitmap32& picture, bool lossy) {
  const auto* bits = reinterpret_cast<const uint8_t*>(picture.Bits());
  const int stride = picture.Width() * 4;
  uint8_t* out = nullptr;
  const size_t size =
      lossy ? WebPEncodeBGRA(bits, picture.Width(), picture.Height(), stride, 80, &out)
            : WebPEncodeLosslessBGRA(bits, picture.Width(), picture.Height(), stride, &out);
  // The WebP encoders return 0 on failure, not an error code.
  if (size == 0) throw std::runtime_error("WebP encoding failed");
  TBytes bytes(out, out + size);
  // The buffer was allocated by libwebp, so it goes back through WebPFree, after its content has
  // been copied.
  WebPFree(out);
  return bytes;
}

namespace {

// Output callback for giflib: appends to the vector that EGifOpen was given as user data.
// Returning fewer bytes than asked would be taken as a write error.
int WriteGifBytes(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<TBytes*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

}  // namespace

// Works in two passes over the picture: the first gives each distinct colour an index in order of
// appearance, the second writes the rows as indexes. Alpha is masked off in both, so the lookups
// of the second pass always find their colour.
TBytes EncodeGif(const TBitmap32& picture, int64_t transparentColor, bool interlaced) {
  std::map<uint32_t, int> indexOf;
  GifColorType colors[256] = {};
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x) {
      const uint32_t c = picture.PixelAt(x, y) & 0xFFFFFF;
      if (indexOf.count(c)) continue;
      if (indexOf.size() == 256) throw std::runtime_error("more than 256 colours");
      const int i = int(indexOf.size());
      indexOf[c] = i;
      colors[i] = GifColorType{GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
    }
  TBytes bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, WriteGifBytes, &error);
  // giflib accepts only colour map sizes that are a power of two, so all 256 entries are passed;
  // the unused ones stay black.
  ColorMapObject* map = GifMakeMapObject(256, colors);
  EGifPutScreenDesc(gif, picture.Width(), picture.Height(), 8, 0, map);
  if (transparentColor >= 0) {
    GraphicsControlBlock gcb{};
    // The transparent colour has to occur in the picture, otherwise at() throws. A negative value
    // skips the whole extension.
    gcb.TransparentColor = indexOf.at(uint32_t(transparentColor));
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
  }
  EGifPutImageDesc(gif, 0, 0, picture.Width(), picture.Height(), interlaced, nullptr);
  std::vector<GifPixelType> line(size_t(picture.Width()));
  // GIF interlacing sends rows in four passes. For a height of 10 the order is 0, 8, then 4, then
  // 2, 6, then 1, 3, 5, 7, 9. giflib stores lines in the order they are put, so the loop must do
  // the reordering.
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
    for (int32_t y = interlaced ? start[pass] : 0; y < picture.Height();
         y += interlaced ? step[pass] : 1) {
      for (int32_t x = 0; x < picture.Width(); ++x)
        line[size_t(x)] = GifPixelType(indexOf.at(picture.PixelAt(x, y) & 0xFFFFFF));
      EGifPutLine(gif, line.data(), picture.Width());
    }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return bytes;
}

// Writes the 14-byte file header, the 40-byte info header, the palette if there is one, and then
// the rows. Supported depths are 8, 24 and 32. With 8 bits the picture may have at most 256
// colours, since an index is one byte.
TBytes EncodeBmp(const TBitmap32& picture, int bits, bool topDown) {
  const int32_t w = picture.Width(), h = picture.Height();
  std::vector<uint32_t> palette;
  std::map<uint32_t, uint8_t> indexOf;
  if (bits == 8)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = picture.PixelAt(x, y) & 0xFFFFFF;
        if (indexOf.count(c)) continue;
        indexOf[c] = uint8_t(palette.size());
        palette.push_back(c);
      }
  // BMP rows are padded to a multiple of 4 bytes. A 24-bit row of 10 pixels needs 30 bytes and
  // gets (240 + 31) / 32 * 4 = 32.
  const uint32_t stride = uint32_t((w * bits + 31) / 32 * 4);
  const uint32_t offset = 54 + uint32_t(palette.size()) * 4;
  // Zero filling also supplies the fields not set below, among them the compression field, where 0
  // means uncompressed, and the row padding.
  TBytes b(offset + stride * uint32_t(h), 0);
  auto put16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  b[0] = 'B', b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, uint32_t(w));
  // A negative height tells the reader that the first stored row is the top one.
  put32(22, uint32_t(topDown ? -h : h));
  put16(26, 1);
  put16(28, uint32_t(bits));
  put32(46, uint32_t(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) put32(54 + 4 * i, palette[i]);
  for (int32_t y = 0; y < h; ++y) {
    // Without topDown the rows are stored from the bottom up: for a height of 5, picture row 0
    // goes to stored row 4.
    uint8_t* row = b.data() + offset + stride * uint32_t(topDown ? y : h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = picture.PixelAt(x, y) & 0xFFFFFF;
      if (bits == 8) row[x] = indexOf.at(c);
      if (bits == 24)
        row[3 * x] = uint8_t(c), row[3 * x + 1] = uint8_t(c >> 8),
                row[3 * x + 2] = uint8_t(c >> 16);
      // The colour was masked, so the fourth byte is 0. Copying the word gives B, G, R order on a
      // little-endian machine.
      if (bits == 32) std::memcpy(row + 4 * x, &c, 4);
    }
  }
  return b;
}

TBytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // One check is enough for both steps, because a stream that failed to open is still in the
  // failed state here.
  if (!out) throw std::runtime_error("cannot write " + path);
}

TScratchDir::TScratchDir() {
  char pattern[] = "/tmp/picture-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  Dir = pattern;
}

TScratchDir::~TScratchDir() {
  // The error code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(Dir, ec);
}

// Green changes by 13 per column and blue by 11 per row, modulo 256, so a shift by one in either
// direction alters every pixel. Pixel (1, 0) is 0xFF070D00 and pixel (0, 1) is 0xFF03000B.
TBitmap32 PatternPicture(int32_t width, int32_t height) {
  TBitmap32 p(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      p.Scanline(y)[x] = 0xFF000000u | uint32_t((x * 7 + y * 3) & 0xFF) << 16 |
                         uint32_t((x * 13) & 0xFF) << 8 | uint32_t((y * 11) & 0xFF);
  return p;
}

::testing::AssertionResult SameBitmap(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return ::testing::AssertionFailure() << "sizes " << a.Width() << "x" << a.Height() << " and "
                                         << b.Width() << "x" << b.Height();
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.PixelAt(x, y) != b.PixelAt(x, y))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << std::hex
                                             << a.PixelAt(x, y) << " and " << b.PixelAt(x, y);
  return ::testing::AssertionSuccess();
}

double MeanDifference(const TBitmap32& a, const TBitmap32& b) {
  // Far above any possible channel difference, so a wrong size fails whatever limit the caller
  // uses.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 1e9;
  double sum = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) {
      const uint32_t p = a.PixelAt(x, y), q = b.PixelAt(x, y);
      // Shifts 0, 8 and 16 cover blue, green and red; alpha is left out.
      for (int shift = 0; shift < 24; shift += 8)
        sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
    }
  return sum / (3.0 * a.Width() * a.Height());
}

std::string SharedTestData(const std::string& relative) {
  return std::string(SAVER_SHARED_TESTDATA) + "/" + relative;
}

std::string OwnTestData(const std::string& relative) {
  return std::string(SAVER_TESTDATA) + "/" + relative;
}
