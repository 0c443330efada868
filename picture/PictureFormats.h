#pragma once
// The decoders of the file formats besides JPEG, all from bytes in memory.
// Internal to picture/: callers go through LoadPictureFile.

#include <cstddef>
#include <cstdint>

#include "Bitmap32.h"

// A damaged header can claim any size; beyond this many pixels a picture is
// refused rather than allocated (a quarter gigapixel, 1 GiB as a bitmap).
constexpr uint64_t MaxPicturePixels = uint64_t(1) << 28;

// Each raises EPictureError; transparent pixels come out over black.
TBitmap32 DecodePng(const uint8_t* data, size_t size);
TBitmap32 DecodeGif(const uint8_t* data, size_t size);
TBitmap32 DecodeWebp(const uint8_t* data, size_t size);
TBitmap32 DecodeBmp(const uint8_t* data, size_t size);
