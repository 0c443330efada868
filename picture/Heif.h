#pragma once
// HEIF and AVIF photos, as phones take them, through libheif. Only the
// authoring tool reads them (it stores them as JPEG), so the player does not
// carry the codecs.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Bitmap32.h"
#include "PhotoFacts.h"

// .heic .heif .hif .avif, in any case.
bool IsHeifFileName(const std::string& path);

// The primary picture, upright; EPictureError when it cannot be decoded.
TBitmap32 DecodeHeif(const uint8_t* data, size_t size);
// Its upright size and what its EXIF and XMP blocks say, without decoding.
TPoint HeifPictureSize(const uint8_t* data, size_t size);
TPhotoFacts HeifPhotoFacts(const uint8_t* data, size_t size);
