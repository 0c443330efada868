#pragma once
// The desktop's configure request. A screen saver started with "-c", "/c",
// "/c:NNN" (the number names the caller's window and is not needed) or
// "--configure" opens its options dialog; "--configure FILE" opens that
// stand-alone package file for writing, so OK really saves. Every other start
// runs the show.

#include <cstdint>
#include <string>
#include <vector>

struct TCommandLine {
  uint8_t RunMode = 0;      // 0 the show, 1 the options dialog
  std::string PackageFile;  // empty: the package behind the executable
  friend bool operator==(const TCommandLine&, const TCommandLine&) = default;
};

// args are the arguments after the program's own name; only the first one
// is a request, so a show started with unrelated arguments still runs.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
