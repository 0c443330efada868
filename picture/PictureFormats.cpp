/*
 * Decodes PNG, GIF, WebP and BMP bytes into opaque 32-bit bitmaps, and reads a picture's size from
 * its header without decoding. The decoders share one order: read the header, pass the claimed
 * size through CheckPictureSize, allocate the bitmap, then fill it. PNG and GIF data reach their
 * libraries through small cursor structs and read callbacks, while the BMP decoder parses the
 * bytes itself. Library failures are turned into EPictureError; for PNG that means a long jump out
 * of libpng first, then a throw from DecodePng. PNG and WebP pixels arrive with straight alpha and
 * are composited as a last step.
 */
#include "PictureFormats.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Pictures.h"

namespace {

// Must run before a bitmap is allocated. A size that passes has both sides between 1 and
// MaxPicturePixels, which is why callers may then narrow them to int32_t.
void CheckPictureSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) throw EPictureError("the picture has no size");
  // The signs are checked first, so the unsigned casts keep the values. Both sides come from
  // header fields of at most 32 bits, so the 64-bit product cannot wrap.
  if (uint64_t(width) * uint64_t(height) > MaxPicturePixels)
    throw EPictureError("the picture is too large");
}

// Straight alpha in the top byte becomes the colour over black, opaque.
void CompositeOverBlack(TBitmap32& bitmap) {
  uint32_t* p = bitmap.Bits();
  const size_t n = size_t(bitmap.Width()) * size_t(bitmap.Height());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = p[i] >> 24;
    if (a == 255) continue;
    // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives (25600 + 127) / 255 =
    // 100. Alpha 0 gives black.
    auto over = [a](uint32_t c) { return (c * a + 127) / 255; };
    p[i] = 0xFF000000u | over((p[i] >> 16) & 0xFF) << 16 | over((p[i] >> 8) & 0xFF) << 8 |
           over(p[i] & 0xFF);
  }
}

// --- PNG -----------------------------------------------------------------

struct TPngSource {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

void ReadPngBytes(png_structp png, png_bytep buffer, size_t count) {
  auto* src = static_cast<TPngSource*>(png_get_io_ptr(png));
  // Pos never passes Size, so the subtraction cannot wrap. png_error does not return, so the copy
  // below runs only when all the bytes are there.
  if (count > src->Size - src->Pos) png_error(png, "the file ends early");
  if (count != 0) std::memcpy(buffer, src->Data + src->Pos, count);
  src->Pos += count;
}

// Owns the libpng structs and is also their error pointer, so it must stay at one address while
// they live. The destructor copes with either pointer still being null, as when DecodePng throws
// on the signature.
struct TPngReader {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPngSource Source;
  char Message[200] = {};
  ~TPngReader() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

// Copies the text, cut to the buffer, before jumping, because libpng's message may not outlive the
// frames being left. The jump lands in the step that last called setjmp, which returns false.
void PngError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<TPngReader*>(png_get_error_ptr(png));
  std::snprintf(reader->Message, sizeof reader->Message, "%s", message);
  png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// The steps run between setjmp and libpng's error exit, with no object that
// has a destructor in their frames. The size is read first and checked by the
// caller before the transforms are set up: libpng allocates its row buffers
// in png_read_update_info.
bool ReadPngInfo(TPngReader& r, uint32_t& width, uint32_t& height) {
  // Each step sets its own jump target, since a jump into a function that has already returned is
  // undefined.
  if (setjmp(png_jmpbuf(r.Png))) return false;
  png_set_read_fn(r.Png, &r.Source, ReadPngBytes);
  // Lifts libpng's own limit on each side, leaving the decision to CheckPictureSize.
  png_set_user_limits(r.Png, 0x7FFFFFFF, 0x7FFFFFFF);
  // Text, colour profiles and the like are read whole into memory, at any
  // length their chunk claims (a text chunk claiming 1.6 GB was allocated
  // and cleared for seconds before the file turned out to end). Nothing here
  // uses them: they are passed over unread.
  static const png_byte unused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
  // Each name takes five bytes with its terminating zero, the last one using the literal's own: 30
  // / 5 = 6 chunks. A name added to the list must keep that layout.
  png_set_keep_unknown_chunks(r.Png, PNG_HANDLE_CHUNK_NEVER, unused, int(sizeof unused / 5));
  png_read_info(r.Png, r.Info);
  width = png_get_image_width(r.Png, r.Info);
  height = png_get_image_height(r.Png, r.Info);
  return true;
}

// Every colour type comes out as 8-bit B, G, R, A bytes: little-endian words
// 0xAARRGGBB.
bool SetPngTransforms(TPngReader& r) {
  if (setjmp(png_jmpbuf(r.Png))) return false;
  png_set_expand(r.Png);  // palette, low-depth gray and tRNS
  png_set_scale_16(r.Png);
  png_set_gray_to_rgb(r.Png);
  png_set_bgr(r.Png);
  // Adds opaque alpha only where the picture has none; alpha expanded from tRNS is kept for
  // CompositeOverBlack.
  png_set_add_alpha(r.Png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.Png);
  png_read_update_info(r.Png, r.Info);
  return true;
}

bool ReadPngPixels(TPngReader& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.Png))) return false;
  png_read_image(r.Png, rows);
  // Reads on to the end chunk, so a file cut off after its pixels is refused too.
  png_read_end(r.Png, nullptr);
  return true;
}

// --- GIF -----------------------------------------------------------------

struct TGifSource {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

// Returns fewer bytes than asked for at the end of the data; giflib takes a short count as a read
// error. A negative count reads nothing.
int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int count) {
  auto* src = static_cast<TGifSource*>(gif->UserData);
  const size_t n = std::min(size_t(std::max(count, 0)), src->Size - src->Pos);
  if (n != 0) std::memcpy(buffer, src->Data + src->Pos, n);
  src->Pos += n;
  return int(n);
}

// Lets the unique_ptr in DecodeGif close the file on return and on a throw alike. An error from
// closing is dropped.
struct TGifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

[[noreturn]] void ThrowGifError(int error) {
  const char* text = GifErrorString(error);
  throw EPictureError(std::string("damaged GIF picture: ") + (text ? text : "unknown error"));
}

// --- BMP -----------------------------------------------------------------

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// One colour channel of a bit-field pixel, widened to 8 bits.
struct TBitField {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  // A zero mask must return early, as the loop would never find a set bit. Max then stays 0 and
  // Get yields 0 instead of dividing by it.
  explicit TBitField(uint32_t mask) : Mask(mask) {
    if (mask == 0) return;
    while (((mask >> Shift) & 1) == 0) ++Shift;
    Max = mask >> Shift;
  }
  // Scales by the field's largest value, so a full field gives 255. With mask 0x7C00, Shift is 10
  // and Max 31, and a field value of 16 gives 16 * 255 / 31 = 131.
  uint32_t Get(uint32_t v) const { return Max == 0 ? 0 : ((v & Mask) >> Shift) * 255 / Max; }
};

}  // namespace

TBitmap32 DecodePng(const uint8_t* data, size_t size) {
  TPngReader r;
  r.Source = TPngSource{data, size, 0};
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) throw EPictureError("not a PNG picture");
  r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, PngError, PngWarning);
  if (r.Png == nullptr || (r.Info = png_create_info_struct(r.Png)) == nullptr)
    throw EPictureError("not enough memory for the PNG decoder");
  uint32_t width = 0, height = 0;
  if (!ReadPngInfo(r, width, height))
    throw EPictureError(std::string("damaged PNG picture: ") + r.Message);
  CheckPictureSize(width, height);
  if (!SetPngTransforms(r)) throw EPictureError(std::string("damaged PNG picture: ") + r.Message);
  TBitmap32 out(static_cast<int32_t>(width), static_cast<int32_t>(height));
  // Row pointers straight into the bitmap, so libpng writes the pixels in place. Both live in this
  // frame, which the jump out of ReadPngPixels does not skip.
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(out.Scanline(int32_t(y)));
  if (!ReadPngPixels(r, rows.data()))
    throw EPictureError(std::string("damaged PNG picture: ") + r.Message);
  CompositeOverBlack(out);
  return out;
}

TBitmap32 DecodeGif(const uint8_t* data, size_t size) {
  TGifSource source{data, size, 0};
  int error = 0;
  std::unique_ptr<GifFileType, TGifCloser> gif(DGifOpen(&source, ReadGifBytes, &error));
  if (!gif) ThrowGifError(error);
  // Set by the last graphics control block before the image. NO_TRANSPARENT_COLOR is negative, so
  // no pixel index matches it.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) ThrowGifError(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) throw EPictureError("the GIF file holds no picture");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) ThrowGifError(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr) {
        GraphicsControlBlock gcb;
        // The first byte is the block's length and the data follows it. A block of the wrong
        // length is refused here and leaves the earlier value.
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be read up to the null one, or the next record type would be
      // taken from the middle of the extension.
      while (ext != nullptr)
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) ThrowGifError(gif->Error);
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    // The first frame only: an animation shows as its opening picture.
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) ThrowGifError(gif->Error);
    const GifImageDesc& desc = gif->Image;
    // The frame's own colour table wins over the one for the whole file.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr) throw EPictureError("damaged GIF picture: no colour table");
    CheckPictureSize(desc.Width, desc.Height);
    // Grows the canvas to hold a frame that sticks out, so the row writes below stay inside the
    // bitmap: screen width 100 with Left 20 and Width 90 gives 110.
    const int64_t canvasW = std::max<int64_t>(gif->SWidth, int64_t(desc.Left) + desc.Width);
    const int64_t canvasH = std::max<int64_t>(gif->SHeight, int64_t(desc.Top) + desc.Height);
    // Checked again because the canvas can be far larger than the frame.
    CheckPictureSize(canvasW, canvasH);
    TBitmap32 out(static_cast<int32_t>(canvasW), static_cast<int32_t>(canvasH));
    std::vector<GifPixelType> line(size_t(desc.Width));
    // Interlaced rows arrive in four passes. For a height of 10 these are rows 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9.
    static const int passStart[4] = {0, 4, 2, 1};
    static const int passStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int first = desc.Interlace ? passStart[pass] : 0;
      const int step = desc.Interlace ? passStep[pass] : 1;
      for (int y = first; y < desc.Height; y += step) {
        if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) ThrowGifError(gif->Error);
        uint32_t* row = out.Scanline(desc.Top + y) + desc.Left;
        for (int x = 0; x < desc.Width; ++x) {
          const int index = line[size_t(x)];
          // Transparent pixels, and indexes beyond the colour table, keep what the new bitmap
          // holds.
          if (index == transparent || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          row[x] = ColorToPixel(RGB(c.Red, c.Green, c.Blue));
        }
      }
    }
    return out;
  }
}

TBitmap32 DecodeWebp(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  if (!WebPGetInfo(data, size, &width, &height))
    throw EPictureError("damaged WebP picture: not a WebP stream");
  CheckPictureSize(width, height);
  TBitmap32 out(width, height);
  const size_t stride = size_t(width) * 4;
  // Decodes straight into the bitmap; on little-endian machines the B, G, R, A bytes form
  // 0xAARRGGBB words. The alpha is not premultiplied, hence the compositing afterwards.
  if (WebPDecodeBGRAInto(data, size, reinterpret_cast<uint8_t*>(out.Bits()),
                         stride * size_t(height), int(stride)) == nullptr)
    throw EPictureError("damaged WebP picture: the image data cannot be decoded");
  CompositeOverBlack(out);
  return out;
}

TBitmap32 DecodeBmp(const uint8_t* data, size_t size) {
  // 26 bytes are the 14-byte file header plus the smallest info header, enough for the fields read
  // in the 12-byte case.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') throw EPictureError("not a BMP picture");
  const uint32_t pixelOffset = Le32(data + 10);
  const uint32_t headerSize = Le32(data + 14);
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = 0, colorsUsed = 0;
  size_t paletteAt = 0, paletteEntry = 4;
  uint32_t masks[3] = {0, 0, 0};
  if (headerSize == 12) {  // the old OS/2 core header
    width = Le16(data + 18);
    height = int16_t(Le16(data + 20));
    bits = Le16(data + 24);
    paletteAt = 26;
    paletteEntry = 3;
  } else if (headerSize >= 40 && size >= 54) {
    width = int32_t(Le32(data + 18));
    height = int32_t(Le32(data + 22));
    bits = Le16(data + 28);
    compression = Le32(data + 30);
    colorsUsed = Le32(data + 46);
    paletteAt = 14 + size_t(headerSize);
    if (compression == 3 || compression == 6) {
      // Bit fields follow a plain 40-byte header, or sit inside a larger one.
      if (size < 66) throw EPictureError("damaged BMP picture: the header is cut short");
      // Offset 54 is 14 + 40, where the masks stand in both layouts. They are in the order red,
      // green, blue.
      for (int i = 0; i < 3; ++i) masks[i] = Le32(data + 54 + 4 * i);
      if (headerSize == 40) paletteAt += compression == 6 ? 16 : 12;
    }
  } else {
    throw EPictureError("damaged BMP picture: unknown header");
  }
  // A negative height marks rows stored from the top; otherwise the bottom row comes first. Height
  // is 64 bits wide, so negating the lowest 32-bit value does not overflow.
  const bool topDown = height < 0;
  height = topDown ? -height : height;
  CheckPictureSize(width, height);
  const bool fields = compression == 3 || compression == 6;
  if (compression != 0 && !(fields && (bits == 16 || bits == 32)))
    throw EPictureError("compressed BMP pictures are not supported");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw EPictureError("damaged BMP picture: " + std::to_string(bits) + " bits per pixel");
  // Without masks of its own, a 16-bit picture has five bits per channel, and a 32-bit one has a
  // byte per channel with the top byte ignored.
  if (!fields && bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (!fields && bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;

  std::vector<uint32_t> palette;
  if (bits <= 8) {
    // Zero colours used means a full table, such as 16 entries for 4 bits.
    size_t count = colorsUsed != 0 ? std::min<uint32_t>(colorsUsed, 256) : size_t(1) << bits;
    // Must come before the next line: when the table starts past the end, the subtraction there
    // wraps, and a count of 0 keeps the loop from running.
    if (paletteAt > size) count = 0;
    count = std::min(count, (size - paletteAt) / paletteEntry);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = data + paletteAt + i * paletteEntry;
      palette.push_back(ColorToPixel(RGB(e[2], e[1], e[0])));
    }
  }
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
  // 16 bytes.
  const size_t stride = size_t((width * bits + 31) / 32) * 4;
  // Dividing the remaining bytes avoids a product that could overflow. The stride is at least 4,
  // as the width is at least 1. Once this passes, the row reads below stay within the data.
  if (pixelOffset > size || (size - pixelOffset) / stride < size_t(height))
    throw EPictureError("damaged BMP picture: the pixel data is cut short");

  const TBitField r(masks[0]), g(masks[1]), b(masks[2]);
  const int32_t w = int32_t(width), h = int32_t(height);
  TBitmap32 out(w, h);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = data + pixelOffset + stride * size_t(topDown ? y : h - 1 - y);
    uint32_t* row = out.Scanline(y);
    for (int32_t x = 0; x < w; ++x) {
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const int perByte = 8 / int(bits);
          // The leftmost pixel sits in the highest bits. With 4 bits and x = 3, the byte is in[1]
          // and the shift 8 - 4 * 2 = 0, its low half.
          const int shift = 8 - int(bits) * (x % perByte + 1);
          const size_t index = (in[x / perByte] >> shift) & ((1u << bits) - 1);
          // Indexes beyond a short colour table become opaque black.
          row[x] = index < palette.size() ? palette[index] : 0xFF000000u;
          break;
        }
        case 24:
          row[x] = 0xFF000000u | uint32_t(in[3 * x + 2]) << 16 | uint32_t(in[3 * x + 1]) << 8 |
                   in[3 * x];
          break;
        default: {
          const uint32_t v = bits == 16 ? Le16(in + 2 * x) : Le32(in + 4 * x);
          row[x] = 0xFF000000u | r.Get(v) << 16 | g.Get(v) << 8 | b.Get(v);
        }
      }
    }
  }
  return out;
}

// Needs only the start of the file. JPEG is chosen by file name, the other formats by their
// leading bytes. The size is what the header claims and is not held against MaxPicturePixels here.
TPoint PictureSizeFromHead(const std::string& path, const uint8_t* data, size_t size) {
  // Builds an n-byte little-endian number from its last byte down: bytes 0x80, 0x02 give 0x0280 =
  // 640.
  const auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | data[at + size_t(i)];
    return v;
  };
  const auto be32 = [&](size_t at) {
    return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
           data[at + 3];
  };
  if (IsJpegFileName(path)) return JpegPictureSize(data, size);
  // The first PNG chunk follows the 8-byte signature; after its length and type, 8 bytes more,
  // come width and height, high byte first.
  if (size >= 24 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
    return TPoint{int32_t(be32(16)), int32_t(be32(20))};
  if (size >= 10 && std::memcmp(data, "GIF8", 4) == 0)
    return TPoint{int32_t(le(6, 2)), int32_t(le(8, 2))};
  if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
    const int32_t height = int32_t(le(22, 4));
    return TPoint{int32_t(le(18, 4)), height < 0 ? -height : height};
  }
  int width = 0, height = 0;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && WebPGetInfo(data, size, &width, &height))
    return TPoint{width, height};
  throw EPictureError("Cannot tell the size of \"" + path + "\"");
}
