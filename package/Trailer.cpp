/*
 * Converts the closing bytes of a stream to and from an offset, byte by byte, so the stored order
 * is little-endian on every host. Reading leaves the stream at its end, so a caller must seek
 * before reading the header.
 */
#include "Trailer.h"

#include "FileErrors.h"
#include "UnitScreenSaverFile.h"

namespace {

constexpr int64_t TrailerSize = 8;

uint32_t Le32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

std::optional<TTrailer> ReadTrailer(TStream& stream) {
  const int64_t size = stream.Size();
  if (size < TrailerSize) return std::nullopt;
  uint8_t tail[TrailerSize];
  stream.Seek(size - TrailerSize);
  stream.ReadBuffer(tail, sizeof tail);
  if (Le32(tail + 4) != TrailerMagic) return std::nullopt;
  const auto offset = static_cast<int32_t>(Le32(tail));
  // An offset out of range still yields a trailer, so callers can tell a damaged package from
  // none.
  return TTrailer{offset, offset >= 0 && offset <= size - TrailerSize};
}

std::optional<TTrailer> ReadTrailer(const std::string& path) {
  try {
    TFileStream stream(path, TFileStream::fmOpenRead);
    return ReadTrailer(stream);
  } catch (const EFileError&) {
    return std::nullopt;
  }
}

void WriteTrailer(TStream& stream, int32_t headerOffset) {
  uint8_t trailer[TrailerSize];
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 0x1234 is stored as 34 12 00 00.
    trailer[i] = uint8_t(uint32_t(headerOffset) >> (8 * i));
    trailer[4 + i] = uint8_t(TrailerMagic >> (8 * i));
  }
  stream.Write(trailer, sizeof trailer);
}
