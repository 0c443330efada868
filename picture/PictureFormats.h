#pragma once
// The decoders of the file formats besides JPEG, all from bytes in memory.
// Internal to picture/: callers go through LoadPictureFile.

#include <cstddef>
#include <cstdint>

#include "Bitmap32.h"

// A damaged or hostile header can claim any size; beyond this many pixels a
// picture is refused from its header, before anything of its size is
// allocated. 2^27 pixels (134 megapixels, 512 MiB as a bitmap) takes every
// camera picture up to 13,000 x 10,000 and refuses the largest size WebP can
// declare. The fuzzers are built with a far smaller limit, so that a mutated
// header costs them milliseconds rather than a gigabyte; the rule they run
// is the same.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr uint64_t MaxPicturePixels = uint64_t(1) << 20;
#else
constexpr uint64_t MaxPicturePixels = uint64_t(1) << 27;
#endif

// The largest picture file read: a bitmap file at the pixel limit, with room
// for its headers and for pictures that compress poorly.
constexpr uint64_t MaxPictureFileBytes = uint64_t(1) << 30;

// Each raises EPictureError; transparent pixels come out over black.
TBitmap32 DecodePng(const uint8_t* data, size_t size);
TBitmap32 DecodeGif(const uint8_t* data, size_t size);
TBitmap32 DecodeWebp(const uint8_t* data, size_t size);
TBitmap32 DecodeBmp(const uint8_t* data, size_t size);
