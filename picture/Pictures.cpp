// Dispatch by extension, file reading, JPEG (with EXIF orientation and DCT
// scaling) and the bilinear resampler. The other formats live in
// PictureFormats.cpp.

#include "Pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <libexif/exif-data.h>

#include "PictureFormats.h"

namespace {

struct TJpegErrorManager {
  jpeg_error_mgr Pub;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  longjmp(err->Jump, 1);
}

// The library pads a stream that ends early with gray and only warns; a cut
// picture would then be shown half gray, so the early end is an error here.
// Other warnings (stray bytes between markers, common in camera files) are
// tolerated: the picture itself is intact.
void JpegEmitMessage(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel >= 0) return;
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(cinfo);
  cinfo->err->num_warnings++;
}

// The EXIF orientation (1..8) of the saved APP1 markers; 1 when there is none.
int ExifOrientation(const jpeg_decompress_struct& cinfo) {
  static const uint8_t exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < sizeof exifHeader ||
        std::memcmp(m->data, exifHeader, sizeof exifHeader) != 0)
      continue;
    ExifData* exif = exif_data_new_from_data(m->data, m->data_length);
    if (exif == nullptr) continue;
    int orientation = 1;
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
        entry->size >= 2) {
      const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
      if (value >= 1 && value <= 8) orientation = value;
    }
    exif_data_unref(exif);
    return orientation;
  }
  return 1;
}

struct TJpegJob {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  int32_t MinWidth = 0;  // upright
  int32_t MinHeight = 0;
  bool HeaderOnly = false;
  // Results.
  int Orientation = 1;
  int32_t ImageWidth = 0;  // stored, unscaled
  int32_t ImageHeight = 0;
};

// Adobe writes CMYK inverted; other writers store it plain.
void CmykRowToPixels(const JSAMPLE* in, int32_t width, bool inverted, uint32_t* out) {
  for (int32_t x = 0; x < width; ++x, in += 4) {
    uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    out[x] = 0xFF000000u | ((c * k + 127) / 255) << 16 | ((m * k + 127) / 255) << 8 |
             ((y * k + 127) / 255);
  }
}

// All libjpeg work happens here, between setjmp and the library's error exit;
// no object with a destructor lives in this frame, so the jump skips none.
bool RunJpeg(TJpegJob& job, TBitmap32& out, char* message) {
  jpeg_decompress_struct cinfo;
  TJpegErrorManager err;
  cinfo.err = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = JpegErrorExit;
  err.Pub.emit_message = JpegEmitMessage;
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.Message);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, job.Data, static_cast<unsigned long>(job.Size));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  job.Orientation = ExifOrientation(cinfo);
  job.ImageWidth = static_cast<int32_t>(cinfo.image_width);
  job.ImageHeight = static_cast<int32_t>(cinfo.image_height);
  if (job.HeaderOnly) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  if (uint64_t(cinfo.image_width) * cinfo.image_height > MaxPicturePixels) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(message, JMSG_LENGTH_MAX, "the picture is too large");
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  if (job.MinWidth > 0 && job.MinHeight > 0) {
    // The smallest DCT scale whose output still covers the requested size;
    // the requested size is upright, the stored picture may lie on its side.
    const bool turned = job.Orientation >= 5;
    const uint32_t needW = uint32_t(turned ? job.MinHeight : job.MinWidth);
    const uint32_t needH = uint32_t(turned ? job.MinWidth : job.MinHeight);
    cinfo.scale_denom = 8;
    for (unsigned n = 1; n <= 8; ++n) {
      cinfo.scale_num = n;
      jpeg_calc_output_dimensions(&cinfo);
      if (cinfo.output_width >= needW && cinfo.output_height >= needH) break;
    }
  }
  jpeg_start_decompress(&cinfo);
  try {
    out.SetSize(int32_t(cinfo.output_width), int32_t(cinfo.output_height));
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(message, JMSG_LENGTH_MAX, "not enough memory for the picture");
    return false;
  }
  JSAMPARRAY cmykRow = nullptr;
  if (cmyk)
    cmykRow = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                         cinfo.output_width * 4, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int32_t y = int32_t(cinfo.output_scanline);
    if (cmyk) {
      jpeg_read_scanlines(&cinfo, cmykRow, 1);
      CmykRowToPixels(cmykRow[0], out.Width(), cinfo.saw_Adobe_marker, out.Scanline(y));
    } else {
      JSAMPROW row = reinterpret_cast<JSAMPROW>(out.Scanline(y));
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

void RunJpegOrThrow(TJpegJob& job, TBitmap32& out) {
  if (job.Data == nullptr || job.Size == 0) throw EPictureError("Not a JPEG picture: no data");
  char message[JMSG_LENGTH_MAX] = {};
  if (!RunJpeg(job, out, message))
    throw EPictureError(std::string("Damaged JPEG picture: ") + message);
}

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

struct TFileHandle {
  int Fd;
  ~TFileHandle() { ::close(Fd); }
};

}  // namespace

TBitmap32 OrientPicture(TBitmap32&& in, int orientation) {
  if (orientation <= 1 || orientation > 8) return std::move(in);
  const bool turned = orientation >= 5;
  const int32_t ow = turned ? in.Height() : in.Width();
  const int32_t oh = turned ? in.Width() : in.Height();
  TBitmap32 out(ow, oh);
  for (int32_t y = 0; y < oh; ++y) {
    uint32_t* row = out.Scanline(y);
    switch (orientation) {
      case 2:  // mirrored
        for (int32_t x = 0; x < ow; ++x) row[x] = in.PixelAt(ow - 1 - x, y);
        break;
      case 3:  // upside down
        for (int32_t x = 0; x < ow; ++x) row[x] = in.PixelAt(ow - 1 - x, oh - 1 - y);
        break;
      case 4:  // mirrored upside down
        std::copy_n(in.Scanline(oh - 1 - y), ow, row);
        break;
      case 5:  // transposed
        for (int32_t x = 0; x < ow; ++x) row[x] = in.PixelAt(y, x);
        break;
      case 6:  // needs a quarter turn clockwise
        for (int32_t x = 0; x < ow; ++x) row[x] = in.PixelAt(y, ow - 1 - x);
        break;
      case 7:  // transversed
        for (int32_t x = 0; x < ow; ++x) row[x] = in.PixelAt(oh - 1 - y, ow - 1 - x);
        break;
      case 8:  // needs a quarter turn anticlockwise
        for (int32_t x = 0; x < ow; ++x) row[x] = in.PixelAt(oh - 1 - y, x);
        break;
    }
  }
  return out;
}

TBitmap32 DecodeJpeg(const uint8_t* data, size_t size, int32_t minWidth, int32_t minHeight) {
  TJpegJob job;
  job.Data = data;
  job.Size = size;
  job.MinWidth = minWidth;
  job.MinHeight = minHeight;
  TBitmap32 stored;
  RunJpegOrThrow(job, stored);
  return OrientPicture(std::move(stored), job.Orientation);
}

TPoint JpegPictureSize(const uint8_t* data, size_t size) {
  TJpegJob job;
  job.Data = data;
  job.Size = size;
  job.HeaderOnly = true;
  TBitmap32 unused;
  RunJpegOrThrow(job, unused);
  if (job.Orientation >= 5) return TPoint{job.ImageHeight, job.ImageWidth};
  return TPoint{job.ImageWidth, job.ImageHeight};
}

bool IsJpegFileName(const std::string& path) {
  const std::string ext = LowerExtension(path);
  return ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif";
}

std::vector<uint8_t> ReadPictureBytes(const std::string& path) {
  // Opened without waiting: a pipe named like a picture must not block the
  // show until some writer comes. Only a regular file is read, and only up to
  // the size a picture can have (files under /proc tell no size).
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw EPictureError("Cannot open \"" + path + "\": " + std::strerror(errno));
  const TFileHandle handle{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    throw EPictureError("Cannot read \"" + path + "\": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw EPictureError("Cannot show \"" + path + "\": not a file");
  if (uint64_t(st.st_size) > MaxPictureFileBytes)
    throw EPictureError("Cannot show \"" + path + "\": the file is too large for a picture");
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EPictureError("Cannot read \"" + path + "\": " + std::strerror(errno));
    if (n == 0) break;
    if (bytes.size() + size_t(n) > MaxPictureFileBytes)
      throw EPictureError("Cannot show \"" + path + "\": the file is too large for a picture");
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

TBitmap32 LoadPictureFile(const std::string& path) {
  const std::string ext = LowerExtension(path);
  TBitmap32 (*decoder)(const uint8_t*, size_t) = nullptr;
  if (IsJpegFileName(path))
    decoder = [](const uint8_t* d, size_t n) { return DecodeJpeg(d, n); };
  else if (ext == "png")
    decoder = DecodePng;
  else if (ext == "gif")
    decoder = DecodeGif;
  else if (ext == "webp")
    decoder = DecodeWebp;
  else if (ext == "bmp" || ext == "dib")
    decoder = DecodeBmp;
  else
    throw EPictureError("Cannot show \"" + path + "\": no decoder for this kind of file");
  const std::vector<uint8_t> bytes = ReadPictureBytes(path);
  try {
    return decoder(bytes.data(), bytes.size());
  } catch (const EPictureError& e) {
    throw EPictureError("Cannot show \"" + path + "\": " + e.what());
  }
}

TBitmap32 ScalePicture(const TBitmap32& source, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return TBitmap32();
  TBitmap32 out(width, height);
  if (source.Empty()) return out;
  const int32_t sw = source.Width();
  const int32_t sh = source.Height();

  // Pixel centres map onto pixel centres; positions are 16.16 fixed point and
  // the weights their top 8 fraction bits.
  struct TTap {
    int32_t I0, I1;
    uint32_t F;  // weight of I1, 0..255
  };
  auto taps = [](int32_t n, int32_t sn) {
    std::vector<TTap> t(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      int64_t pos = ((2 * int64_t(i) + 1) * sn * 65536) / (2 * int64_t(n)) - 32768;
      pos = std::max<int64_t>(pos, 0);
      const int32_t i0 = std::min(int32_t(pos >> 16), sn - 1);
      t[size_t(i)] = TTap{i0, std::min(i0 + 1, sn - 1), uint32_t(pos >> 8) & 0xFF};
    }
    return t;
  };
  const std::vector<TTap> xs = taps(width, sw);
  const std::vector<TTap> ys = taps(height, sh);

  // Two colour channels at once: red and blue in one word, green in another,
  // each with 8 spare bits above it for the products.
  auto lerp = [](uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t rbA = a & 0x00FF00FF, gA = (a >> 8) & 0xFF;
    const uint32_t rbB = b & 0x00FF00FF, gB = (b >> 8) & 0xFF;
    const uint32_t rb = ((rbA * (256 - f) + rbB * f) >> 8) & 0x00FF00FF;
    const uint32_t g = ((gA * (256 - f) + gB * f) >> 8) & 0xFF;
    return 0xFF000000u | rb | (g << 8);
  };
  auto horizontal = [&](int32_t sy, std::vector<uint32_t>& row) {
    const uint32_t* in = source.Scanline(sy);
    for (int32_t x = 0; x < width; ++x) {
      const TTap& t = xs[size_t(x)];
      row[size_t(x)] = t.F == 0 ? in[t.I0] : lerp(in[t.I0], in[t.I1], t.F);
    }
  };

  std::vector<uint32_t> upper(static_cast<size_t>(width)), lower(upper.size());
  int32_t upperRow = -1, lowerRow = -1;
  for (int32_t y = 0; y < height; ++y) {
    const TTap& t = ys[size_t(y)];
    if (upperRow != t.I0) {
      if (lowerRow == t.I0) {
        std::swap(upper, lower);
        std::swap(upperRow, lowerRow);
      } else {
        horizontal(t.I0, upper);
        upperRow = t.I0;
      }
    }
    uint32_t* row = out.Scanline(y);
    if (t.F == 0) {
      std::copy(upper.begin(), upper.end(), row);
      continue;
    }
    if (lowerRow != t.I1) {
      horizontal(t.I1, lower);
      lowerRow = t.I1;
    }
    for (int32_t x = 0; x < width; ++x) row[x] = lerp(upper[size_t(x)], lower[size_t(x)], t.F);
  }
  return out;
}

TBitmap32 ShrinkPicture(const TBitmap32& source, int32_t width, int32_t height) {
  if (source.Width() < 2 * width || source.Height() < 2 * height)
    return ScalePicture(source, width, height);
  TBitmap32 half(source.Width() / 2, source.Height() / 2);
  for (int32_t y = 0; y < half.Height(); ++y) {
    const uint32_t* upper = source.Scanline(2 * y);
    const uint32_t* lower = source.Scanline(2 * y + 1);
    uint32_t* row = half.Scanline(y);
    for (int32_t x = 0; x < half.Width(); ++x) {
      const uint32_t a = upper[2 * x], b = upper[2 * x + 1], c = lower[2 * x], d = lower[2 * x + 1];
      // Red and blue together, green apart, each with room for the sum of four.
      const uint32_t rb =
          ((a & 0xFF00FF) + (b & 0xFF00FF) + (c & 0xFF00FF) + (d & 0xFF00FF) + 0x020002) >> 2 &
          0xFF00FF;
      const uint32_t g =
          ((a & 0xFF00) + (b & 0xFF00) + (c & 0xFF00) + (d & 0xFF00) + 0x200) >> 2 & 0xFF00;
      row[x] = 0xFF000000u | rb | g;
    }
  }
  return ShrinkPicture(half, width, height);
}
