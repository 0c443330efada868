// saverpack: makes a screen saver from a player and a JSON manifest, and
// lists what a saver or package file holds, through the player's own reader.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "SaverPack.h"
#include "UnitGlobe.h"

namespace {

constexpr const char* Usage =
    "usage: saverpack create -o OUT [--player PATH] MANIFEST.json\n"
    "       saverpack list FILE\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "saverpack: %s\n%s", message.c_str(), Usage);
  return 2;
}

// The player built beside this tool.
std::string DefaultPlayer() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "saver";
  self[n] = '\0';
  return JoinPath(ExtractFileDir(self), "saver");
}

int Create(int argc, char** argv) {
  TCreateOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-o" || arg == "--player") && i + 1 < argc)
      (arg == "-o" ? options.OutPath : options.PlayerPath) = argv[++i];
    else if (arg == "-o" || arg == "--player")
      return UsageError(arg + " needs a value");
    else if (!arg.empty() && arg[0] == '-')
      return UsageError("unknown option " + arg);
    else if (options.ManifestPath.empty())
      options.ManifestPath = arg;
    else
      return UsageError("more than one manifest given");
  }
  if (options.OutPath.empty()) return UsageError("create needs -o OUT");
  if (options.ManifestPath.empty()) return UsageError("create needs a MANIFEST.json");
  if (options.PlayerPath.empty()) {
    options.PlayerPath = DefaultPlayer();
    if (!PathExists(options.PlayerPath)) {
      std::fprintf(stderr,
                   "saverpack: the player \"%s\" does not exist; build the target saver "
                   "or pass --player PATH\n",
                   options.PlayerPath.c_str());
      return 1;
    }
  }
  options.Progress = ::isatty(STDERR_FILENO);
  CreatePackage(options);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError("no command given");
  const std::string command = argv[1];
  try {
    if (command == "create") return Create(argc, argv);
    if (command == "list") {
      if (argc != 3) return UsageError("list needs exactly one FILE");
      // Texts written on Windows are not UTF-8; show them rather than fail.
      std::cout << ListPackage(argv[2]).dump(2, ' ', false,
                                             nlohmann::ordered_json::error_handler_t::replace)
                << '\n';
      return 0;
    }
    if (command == "-h" || command == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    }
    return UsageError("unknown command " + command);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "saverpack: %s\n", e.what());
    return 1;
  }
}
