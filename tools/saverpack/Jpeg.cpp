// Pictures the player cannot show from a package (PNG, GIF, BMP, WebP) are
// stored as JPEG.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// After the two it needs.
#include <jpeglib.h>

#include "SaverPack.h"

namespace {
// Manager must stay the first member: the handler below gets only its address and casts that back
// to the whole structure.
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// libjpeg's own handler ends the process, and an error handler may not return, so this one jumps
// back into EncodeJpeg.
[[noreturn]] void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}
}  // namespace

std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap) {
  if (bitmap.Empty()) throw ESaverPackError("an empty picture cannot be stored");
  jpeg_compress_struct info{};
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Everything the jump skips lives outside this frame or is freed below.
  std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
  // Must be set before the first library call that can fail. It returns 0 now and 1 when the
  // handler jumps here.
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw ESaverPackError("the picture could not be stored as JPEG");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(bitmap.Width());
  info.image_height = JDIMENSION(bitmap.Height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before, and the quality after,
  // or it would be overwritten.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const uint32_t* pixels = bitmap.Scanline(int32_t(info.next_scanline));
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      // Pixel 0x00FF8040 becomes the bytes FF 80 40; the top byte is dropped.
      row[size_t(x) * 3] = uint8_t(pixels[x] >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(pixels[x] >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(pixels[x]);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // Buffer and size are final only after jpeg_finish_compress. The library allocated the buffer
  // with malloc, so it is copied and then freed here.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}
