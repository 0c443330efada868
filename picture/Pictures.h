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

// The upright size of a picture file from its first bytes (JPEG up to its
// first scan, PNG, GIF, WebP, BMP: the first 64 bytes); EPictureError when
// they do not tell.
TPoint PictureSizeFromHead(const std::string& path, const uint8_t* data, size_t size);

// Turns a stored picture upright by its EXIF orientation (1..8).
TBitmap32 OrientPicture(TBitmap32&& picture, int orientation);

// True for the extensions the JPEG decoder takes (.jpg .jpeg .jpe .jfif).
bool IsJpegFileName(const std::string& path);

// The whole file in memory; EPictureError when it cannot be read.
std::vector<uint8_t> ReadPictureBytes(const std::string& path);

// A JPEG of the bitmap; raises EPictureError.
std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap, int quality = 92,
                                bool progressive = false);

// Bilinear resampling of the whole source into a bitmap of width x height.
TBitmap32 ScalePicture(const TBitmap32& source, int32_t width, int32_t height);

// Resampling to a much smaller size: halved by 2x2 averages while that stays
// at least the size, then bilinear, so that every source pixel counts.
TBitmap32 ShrinkPicture(const TBitmap32& source, int32_t width, int32_t height);
