#pragma once
// Picture decoders. Files on disk are decoded by their extension (JPEG, PNG,
// GIF first frame, WebP, BMP); embedded pictures are always JPEG in memory.
// JPEG pictures are turned upright by their EXIF orientation. Every failure
// (unknown extension, damaged or truncated data, unreadable file) raises
// EPictureError with a clear message.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap32.h"

class EPictureError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file on disk, decoder chosen by extension.
TBitmap32 LoadPictureFile(const std::string& path);

// JPEG bytes. With minWidth/minHeight > 0 the decoder may use DCT scaling to
// the smallest scale whose (upright) size is still at least that large.
TBitmap32 DecodeJpeg(const uint8_t* data, size_t size, int32_t minWidth = 0, int32_t minHeight = 0);

// The upright size of a JPEG picture, read from its header alone.
TPoint JpegPictureSize(const uint8_t* data, size_t size);

// True for the extensions the JPEG decoder takes (.jpg .jpeg .jpe .jfif).
bool IsJpegFileName(const std::string& path);

// The whole file in memory; EPictureError when it cannot be read.
std::vector<uint8_t> ReadPictureBytes(const std::string& path);

// Bilinear resampling of the whole source into a bitmap of width x height.
TBitmap32 ScalePicture(const TBitmap32& source, int32_t width, int32_t height);
