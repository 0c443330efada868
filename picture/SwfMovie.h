#pragma once
// What saverpack and the Flash module need to know about a movie before the
// engine sees it, and the rewrite that lets the show read a movie's frame
// number.
//
// The engine has no frame API. An ActionScript 1/2 movie gets one from
// itself: a DoAction in its first frame registers ExternalInterface callbacks
// that answer for its root timeline. ExternalInterface exists from file
// version 8 on, so an older movie is loaded by a small version-8 controller
// movie into level 1, and the controller answers for that level. An
// ActionScript 3 movie cannot be reached this way and is handed over as it is.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class ESwfError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TSwfInfo {
  uint8_t Version = 0;
  int32_t Width = 0;  // stage size in pixels
  int32_t Height = 0;
  double FrameRate = 0;  // frames per second
  uint16_t FrameCount = 0;
  bool ActionScript3 = false;
};

// Callbacks the rewritten movie registers, all without arguments:
// the root's current frame (1-based, as the movie counts), gotoAndStop(1),
// play(), stop().
inline constexpr const char* SwfCallbackFrame = "saverFrame";
inline constexpr const char* SwfCallbackRewind = "saverRewind";
inline constexpr const char* SwfCallbackPlay = "saverPlay";
inline constexpr const char* SwfCallbackStop = "saverStop";

// A movie may claim any length up to 4 GB in its header; inflating stops here.
// The fuzzers are built with a smaller limit: under the address checker every
// claim of 256 MB costs milliseconds in bookkeeping of the memory it would use.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr uint32_t SwfMaxLength = 4u << 20;
#else
inline constexpr uint32_t SwfMaxLength = 256u << 20;
#endif

// The uncompressed ("FWS") form of a movie, its length field true: zlib
// ("CWS") and LZMA ("ZWS") bodies are inflated, an uncompressed movie comes
// back as it is up to its stated length. Raises ESwfError for anything that
// is not a whole movie.
std::string InflateSwf(std::string_view movie);

// The header of an uncompressed movie and, from its FileAttributes tag,
// whether it is ActionScript 3.
TSwfInfo ReadSwfInfo(std::string_view fws);

// The header of a movie in any form, from its first bytes: only as much as
// the header needs is inflated. ActionScript3 stays false (it needs the
// tags). The first SwfHeaderProbe bytes of a file hold the header of every
// movie short of one whose compressor padded the stream's start.
TSwfInfo ReadSwfHeader(std::string_view movieStart);
inline constexpr size_t SwfHeaderProbe = 4096;

struct TPreparedMovie {
  TSwfInfo Info;
  std::string Bytes;         // what the engine loads
  bool FrameAccess = false;  // Bytes register the callbacks
  // For a movie older than version 8: the original, uncompressed, which the
  // controller in Bytes loads from LevelUrl.
  std::string Level1;
};

// Turns a movie file's bytes into what the engine plays. levelUrl is the
// address under which the caller will serve Level1 (used only for movies
// older than version 8).
TPreparedMovie PrepareMovie(std::string_view movie, const std::string& levelUrl);
