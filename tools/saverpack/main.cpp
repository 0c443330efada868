// saverpack: makes a screen saver from a player and media files or a JSON
// manifest, lists and changes what a saver holds through the player's own
// reader, and sets a saver up as the user's screen saver.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "SaverPack.h"
#include "UnitGlobe.h"

#ifdef SAVERPACK_DIALOG
#include <QtWidgets/QApplication>

#include "ConfigureSaver.h"
#endif

namespace {

constexpr const char* Usage =
    "usage: saverpack create -o OUT [--player PATH] [--set KEY=VALUE]... [--no-captions]\n"
    "                        FILE_OR_FOLDER...\n"
    "       saverpack create -o OUT [--player PATH] [--set KEY=VALUE]... MANIFEST.json\n"
    "       saverpack list FILE\n"
    "       saverpack set SAVER KEY=VALUE...\n"
    "       saverpack configure SAVER\n"
    "       saverpack install SAVER [--dir DIR]\n"
    "       saverpack uninstall NAME [--dir DIR]\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "saverpack: %s\n%s", message.c_str(), Usage);
  return 2;
}

// The player built or installed beside this tool.
std::string DefaultPlayer() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "saver";
  self[n] = '\0';
  return JoinPath(ExtractFileDir(self), "saver");
}

bool IsManifest(const std::string& path) {
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

int Create(int argc, char** argv) {
  TCreateOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" || arg == "--player" || arg == "--set") {
      if (i + 1 >= argc) return UsageError(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "-o")
        options.OutPath = value;
      else if (arg == "--player")
        options.PlayerPath = value;
      else
        options.Sets.push_back(value);
    } else if (arg == "--no-captions") {
      options.Captions = false;
    } else if (arg == "--") {
      options.Inputs.insert(options.Inputs.end(), argv + i + 1, argv + argc);
      break;
    } else if (!arg.empty() && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      options.Inputs.push_back(arg);
    }
  }
  if (options.OutPath.empty()) return UsageError("create needs -o OUT");
  if (options.Inputs.empty())
    return UsageError("create needs pictures, videos, music or folders, or a MANIFEST.json");
  if (options.Inputs.size() == 1 && IsManifest(options.Inputs[0])) {
    if (!options.Captions) return UsageError("--no-captions is for files and folders");
    options.ManifestPath = options.Inputs[0];
    options.Inputs.clear();
  } else {
    for (const std::string& input : options.Inputs)
      if (IsManifest(input)) return UsageError("a manifest comes alone, not with " + input);
  }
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
  if (const std::string warning = FlashEngineWarning(options.OutPath); !warning.empty())
    std::fprintf(stderr, "saverpack: warning: %s\n", warning.c_str());
  return 0;
}

// SAVER or NAME followed by an optional --dir DIR.
bool FileAndFolder(int argc, char** argv, std::string& file, std::string& folder) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc)
      folder = argv[++i];
    else if (file.empty() && !arg.empty() && arg[0] != '-')
      file = arg;
    else
      return false;
  }
  return !file.empty();
}

int Configure(int argc, char** argv) {
  if (argc != 3) return UsageError("configure needs exactly one SAVER");
#ifdef SAVERPACK_DIALOG
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  application.setApplicationName("saverpack");
  if (ConfigureSaver(argv[2])) std::printf("saved the settings into %s\n", argv[2]);
  return 0;
#else
  std::fprintf(stderr, "saverpack: this build has no options dialog\n");
  return 1;
#endif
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
    if (command == "set") {
      if (argc < 4) return UsageError("set needs a SAVER and at least one KEY=VALUE");
      SetSettings(argv[2], std::vector<std::string>(argv + 3, argv + argc));
      return 0;
    }
    if (command == "configure") return Configure(argc, argv);
    if (command == "install" || command == "uninstall") {
      std::string file, folder;
      if (!FileAndFolder(argc, argv, file, folder))
        return UsageError(command + " needs " + (command == "install" ? "a SAVER" : "a NAME") +
                          " and at most --dir DIR");
      std::fputs((command == "install" ? InstallSaver(file, folder) : UninstallSaver(file, folder))
                     .c_str(),
                 stdout);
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
