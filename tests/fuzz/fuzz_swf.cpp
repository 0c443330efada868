// libFuzzer target for the Flash movie reader and its rewriting: any
// bytes must be refused with the movie error or come out as a movie the
// engine can take: uncompressed, its length field true, its tags readable,
// the stage and version what the reader saw, and, unless it is an
// ActionScript 3 movie, one the callbacks can reach. For an old movie the
// original goes to level 1 unchanged. The header read alone agrees with it.

#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "SwfMovie.h"

namespace {

uint32_t Le32(std::string_view s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// Uncompressed, and its length field tells its size.
void CheckWhole(std::string_view fws) {
  Check(fws.size() >= 8 && fws.substr(0, 3) == "FWS" && Le32(fws, 4) == fws.size());
  Check(InflateSwf(fws) == fws);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view movie(reinterpret_cast<const char*>(data), size);
  // The header read from a file's first bytes, as saverpack reads it.
  std::optional<TSwfInfo> header;
  try {
    header = ReadSwfHeader(movie.substr(0, SwfHeaderProbe));
  } catch (const ESwfError&) {
  }
  TPreparedMovie prepared;
  try {
    prepared = PrepareMovie(movie, "http://127.0.0.1:1/level1.swf");
  } catch (const ESwfError&) {
    return 0;
  }
  const std::string fws = InflateSwf(movie);
  Check(fws.size() <= SwfMaxLength);
  const TSwfInfo original = ReadSwfInfo(fws);
  if (header)
    Check(header->Version == original.Version && header->Width == original.Width &&
          header->Height == original.Height && header->FrameCount == original.FrameCount);
  CheckWhole(prepared.Bytes);
  const TSwfInfo info = ReadSwfInfo(prepared.Bytes);
  Check(info.Width == original.Width && info.Height == original.Height);
  if (!prepared.FrameAccess) {
    Check(original.ActionScript3 && prepared.Bytes == fws);
    return 0;
  }
  Check(!(info.ActionScript3 && info.Version >= 9));
  if (prepared.Level1.empty()) {
    // The callbacks go into the movie itself: it only grows, by one tag.
    Check(info.Version == original.Version && info.FrameCount == original.FrameCount);
    Check(prepared.Bytes.size() > fws.size());
  } else {
    Check(original.Version < 8 && info.Version == 8 && prepared.Level1 == fws);
    Check(info.FrameRate == original.FrameRate);
  }
  return 0;
}
