#pragma once
// What a photo says about itself: the title its owner gave it and the moment
// it was taken, from its EXIF and XMP blocks. The authoring tool makes
// captions and orders photos by them; the show never reads them.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct TPhotoDate {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  friend auto operator<=>(const TPhotoDate&, const TPhotoDate&) = default;
};

struct TPhotoFacts {
  std::string Title;  // the XMP title, else a description a person wrote
  std::optional<TPhotoDate> Taken;
  int Orientation = 1;  // EXIF orientation 1..8
};

// An EXIF block, with or without its "Exif\0\0" lead. Fills what the block
// has and facts does not have yet.
void ReadExifFacts(const uint8_t* data, size_t size, TPhotoFacts& facts);
// An XMP packet: its title (dc:title) wins over an EXIF description.
void ReadXmpFacts(const char* data, size_t size, TPhotoFacts& facts);
// The EXIF and XMP segments at the head of a JPEG stream; a stream that ends
// early gives what was read up to there.
TPhotoFacts JpegPhotoFacts(const uint8_t* data, size_t size);
// "YYYY:MM:DD HH:MM:SS" as EXIF writes it; nothing for the blanks and zeros
// cameras write when their clock was never set.
std::optional<TPhotoDate> ParseExifDate(const std::string& text);
