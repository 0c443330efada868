#pragma once
// The 8 bytes that end a file carrying a package: where its settings header
// begins, then TrailerMagic. Every reader and writer of them is here.

#include <cstdint>
#include <optional>
#include <string>

#include "Streams.h"

struct TTrailer {
  int32_t HeaderOffset = 0;
  // The offset names a place in front of the trailer, the only place a
  // header can begin; anything else is a damaged package.
  bool HeaderInFront = false;
};

// The trailer that ends stream; nullopt when the stream is shorter than a
// trailer or does not end in TrailerMagic. Read errors are raised.
std::optional<TTrailer> ReadTrailer(TStream& stream);
// The trailer of the file at path; nullopt also when it cannot be read.
std::optional<TTrailer> ReadTrailer(const std::string& path);

// Appends the trailer at the stream's position.
void WriteTrailer(TStream& stream, int32_t headerOffset);
