// The one JPEG encoder: the authoring tool stores pictures with it, and the
// tests and benchmarks make their pictures with it.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// After the two it needs.
#include <jpeglib.h>

#include "Pictures.h"

namespace {
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}
}  // namespace

std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap, int quality, bool progressive) {
  if (bitmap.Empty()) throw EPictureError("an empty picture cannot be stored as JPEG");
  jpeg_compress_struct info{};
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Everything the jump skips lives outside this frame or is freed below.
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw EPictureError("the picture could not be stored as JPEG");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(bitmap.Width());
  info.image_height = JDIMENSION(bitmap.Height());
  // The bitmap's own words: no row copy.
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        reinterpret_cast<const JSAMPLE*>(bitmap.Scanline(int32_t(info.next_scanline))));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}
