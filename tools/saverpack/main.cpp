// saverpack: makes a screen saver from a player and media files or a JSON
// manifest, lists and changes what a saver holds through the player's own
// reader, and sets a saver up as the user's screen saver.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "SaverMaker.h"
#include "UnitGlobe.h"

#ifdef SAVERPACK_DIALOG
#include <QtWidgets/QApplication>

#include "ConfigureSaver.h"
#endif

namespace {

// Usage and Help carry their own line ends, and Usage's further lines are indented seven spaces to
// stand under the first, behind "usage: ".
struct TCommand {
  const char* Name;
  const char* Usage;
  const char* Help;
};

// The order here is the order of the usage text and of the full help. An entry alone gives a
// command its help; main picks the code to run by comparing names itself, so a new command needs a
// branch there as well.
const TCommand Commands[] = {
    {"create",
     "saverpack create -o OUT [--player PATH] [--set KEY=VALUE]...\n"
     "                        [--captions auto|name|date|none] [--order name|date]\n"
     "                        [--max-size WxH|0] FILE_OR_FOLDER...\n"
     "       saverpack create -o OUT [--player PATH] [--set KEY=VALUE]... [--max-size WxH|0]\n"
     "                        MANIFEST.json\n",
     "Makes the saver OUT: the player (by default the saver program beside\n"
     "saverpack) with the pictures, videos, Flash movies and music of the files\n"
     "and folders, or with what the manifest names. Folders go in name order, or\n"
     "in the order the photos were taken with --order date. Captions: auto (the\n"
     "photo's title, else the date taken, else a file name a person gave), name,\n"
     "date or none (--no-captions is none). Pictures larger than 3840x2160 (or\n"
     "--max-size) are stored scaled to fit; --max-size 0 keeps them as they are.\n"
     "--set gives a setting (see saverpack help settings) and wins over the\n"
     "defaults and the manifest's. OUT appears only when all of it was written.\n"},
    {"list", "saverpack list [--readable] FILE\n",
     "Prints, as JSON, every setting and item of the saver or package file\n"
     "FILE as stored; with --readable, named values by their names, yes/no as\n"
     "true and false, colours as \"#RRGGBB\" or a system colour's name.\n"},
    {"set", "saverpack set SAVER KEY=VALUE...\n",
     "Writes the settings into SAVER (see saverpack help settings); a value\n"
     "outside a setting's range is refused and nothing is written. The program\n"
     "image and the media stay byte for byte. A copy that saverpack install\n"
     "made is updated too.\n"},
    {"configure", "saverpack configure SAVER\n",
     "Opens the player's options dialog on SAVER's settings: OK writes them\n"
     "into SAVER and into the copy that saverpack install made; Cancel or\n"
     "Escape leaves both alone.\n"},
    {"install", "saverpack install SAVER [--dir DIR]\n",
     "Copies SAVER into ~/.local/bin (or DIR) and adds it to the program list\n"
     "of ~/.xscreensaver, keeping the previous file as ~/.xscreensaver.bak.\n"},
    {"uninstall", "saverpack uninstall NAME [--dir DIR]\n",
     "Takes the installed saver NAME out of the program list and removes it.\n"},
    {"help", "saverpack help [COMMAND | settings]\n",
     "Tells how a command is used, or lists every setting with its values and\n"
     "its default.\n"},
};

// The match is exact. The pointer leads into the static table, so callers may keep it, and nullptr
// means an unknown name.
const TCommand* FindCommand(const std::string& name) {
  for (const TCommand& command : Commands)
    if (name == command.Name) return &command;
  return nullptr;
}

std::string Usage() {
  std::string text = "usage: ";
  // Comparing the entry's address with the start of the array finds the first entry, which follows
  // "usage: " directly; the others get seven spaces in its place.
  for (const TCommand& command : Commands)
    text += (&command == Commands ? "" : "       ") + std::string(command.Usage);
  return text + "       saverpack --version\n";
}

// An empty topic and an unknown one both end in the full listing, so asking for help does not
// fail.
int Help(const std::string& topic) {
  if (topic == "settings") {
    std::fputs(SettingsHelp().c_str(), stdout);
  } else if (const TCommand* command = FindCommand(topic)) {
    std::printf("usage: %s\n%s", command->Usage, command->Help);
  } else {
    std::printf("%s\n", Usage().c_str());
    for (const TCommand& command : Commands) {
      std::string help = command.Help;
      // Each pass indents one line and moves to the start of the next: "ab\ncd\n" takes spaces at
      // 0 and at 5 and stops at 10, the new size. Every Help text must end in a line end, because
      // a failed find plus one is 0 and the loop would start over.
      for (size_t at = 0; at < help.size(); at = help.find('\n', at) + 1) help.insert(at, "  ");
      std::printf("%s\n%s\n", command.Name, help.c_str());
    }
    std::fputs(SettingsHelp().c_str(), stdout);
  }
  return 0;
}

// All arguments after the command are searched before the command parses any, so help is given
// even when the rest of the line is incomplete.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// Status 2 marks a wrong command line, as against 1 for work that failed. The text goes to stderr
// and leaves stdout to results such as the JSON of list.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "saverpack: %s\n%s", message.c_str(), Usage().c_str());
  return 2;
}

// One line on the terminal, rewritten as the build goes: files done of all
// and the share of the bytes written. Shown for builds that re-encode
// pictures or write 16 MB or more.
class TTerminalProgress {
 public:
  // The progress line is rewritten in place without a line end, so whatever is printed next would
  // run into it.
  ~TTerminalProgress() {
    if (Printed) std::fputc('\n', stderr);
  }
  // The result tells the maker whether to carry on; the terminal has no way to cancel, so each
  // path returns true.
  bool operator()(const TBuildProgress& p) {
    if (p.File == 0 || !(p.Reencoding || p.Total >= Threshold)) return true;
    // The inner max avoids a division by zero when Total is 0, and the outer min holds the share
    // at 100 when Done runs past Total: 30 of 40 gives 75, 45 of 40 gives 112 and shows as 100.
    const int percent = int(std::min<int64_t>(p.Done * 100 / std::max<int64_t>(p.Total, 1), 100));
    if (percent == LastPercent && p.File == LastFile) return true;
    LastPercent = percent, LastFile = p.File;
    // The carriage return and the erase sequence clear the old line first, or a shorter file name
    // would leave the tail of a longer one.
    std::fprintf(stderr, "\r\033[Ksaverpack: %3d%%  file %zu of %zu  %s", percent, p.File, p.Files,
                 BareName(p.Path).c_str());
    Printed = true;
    return true;
  }

 private:
  static constexpr int64_t Threshold = 16 << 20;
  bool Printed = false;
  size_t LastFile = 0;
  // No real share is -1, so the first report is printed even at 0 percent.
  int LastPercent = -1;
};

// The ending is compared case by case, and a name that is nothing but ".json" does not count.
bool IsManifest(const std::string& path) {
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

// Parses the whole line before anything is built. Usage errors return 2, a missing default player
// 1; what CreatePackage raises is left to main.
int Create(int argc, char** argv) {
  TCreateOptions options;
  bool captionsGiven = false, orderGiven = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" || arg == "--player" || arg == "--set" || arg == "--captions" ||
        arg == "--order" || arg == "--max-size") {
      // The options with a value share this check. The next argument is taken as it stands, even
      // when it begins with a dash.
      if (i + 1 >= argc) return UsageError(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "-o") {
        options.OutPath = value;
      } else if (arg == "--player") {
        options.PlayerPath = value;
      } else if (arg == "--set") {
        options.Sets.push_back(value);
      } else if (arg == "--captions") {
        static const std::pair<const char*, TCaptionMode> modes[] = {
            {"auto", cmAuto}, {"name", cmName}, {"date", cmDate}, {"none", cmNone}};
        const auto mode = std::find_if(std::begin(modes), std::end(modes),
                                       [&](const auto& m) { return value == m.first; });
        if (mode == std::end(modes)) return UsageError("--captions takes auto, name, date or none");
        options.Captions = mode->second;
        captionsGiven = true;
      } else if (arg == "--order") {
        if (value != "name" && value != "date") return UsageError("--order takes name or date");
        options.Order = value == "date" ? moDate : moName;
        orderGiven = true;
      } else {
        // %n stores how many characters were read and is not counted in sscanf's result. For
        // "3840x2160px" both numbers convert, but used is 9 and the size 11, so the trailing text
        // is refused.
        int width = 0, height = 0, used = 0;
        if (value == "0")
          options.MaxPictureSize = {};
        else if (std::sscanf(value.c_str(), "%dx%d%n", &width, &height, &used) == 2 &&
                 used == int(value.size()) && width > 0 && height > 0)
          options.MaxPictureSize = {width, height};
        else
          return UsageError("--max-size takes WIDTHxHEIGHT (3840x2160) or 0");
      }
    } else if (arg == "--no-captions") {
      options.Captions = cmNone;
      captionsGiven = true;
    } else if (arg == "--") {
      // Everything behind "--" is an input, which is how a file whose name begins with a dash can
      // be given.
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
  // A manifest moves from Inputs to ManifestPath, so the maker gets one source or the other. This
  // has to follow the loop, when the number of inputs is known.
  if (options.Inputs.size() == 1 && IsManifest(options.Inputs[0])) {
    // The flags are needed because the stored mode cannot tell a default from the same value given
    // by hand.
    if (captionsGiven || orderGiven)
      return UsageError("--captions and --order are for files and folders");
    options.ManifestPath = options.Inputs[0];
    options.Inputs.clear();
  } else {
    for (const std::string& input : options.Inputs)
      if (IsManifest(input)) return UsageError("a manifest comes alone, not with " + input);
  }
  // Just the default path is tested here, to give the advice about --player; a path the user gave
  // goes to the maker untested.
  if (options.PlayerPath.empty()) {
    options.PlayerPath = DefaultPlayerPath();
    if (!PathExists(options.PlayerPath)) {
      std::fprintf(stderr,
                   "saverpack: the player \"%s\" does not exist; build the target saver "
                   "or pass --player PATH\n",
                   options.PlayerPath.c_str());
      return 1;
    }
  }
  {
    // The callback refers to this local object, so options.Progress must not be called after the
    // block. When CreatePackage raises, unwinding ends the progress line before main prints the
    // error.
    TTerminalProgress terminal;  // its line ends before any warning below
    // With stderr sent to a file no callback is set, which keeps the control sequences out of
    // logs.
    if (::isatty(STDERR_FILENO))
      options.Progress = [&terminal](const TBuildProgress& p) { return terminal(p); };
    CreatePackage(options);
  }
  if (const std::string warning = FlashEngineWarning(options.OutPath); !warning.empty())
    ReportWarning({}, warning);
  return 0;
}

// SAVER or NAME followed by an optional --dir DIR.
bool FileAndFolder(int argc, char** argv, std::string& file, std::string& folder) {
  // A second name, an unknown option and a --dir without a value all reach the last branch and are
  // refused. When --dir is repeated the last one counts.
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
  // Qt is shown the program name alone, so it does not take the saver's path for an option of its
  // own. QApplication keeps a reference to the count, which must therefore outlive it.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  application.setApplicationName("saverpack");
  // The lambda's result tells ChangeSaver whether the dialog saved anything; the line about saving
  // appears only then.
  const std::string report = ChangeSaver(argv[2], [&] {
    if (!ConfigureSaver(argv[2])) return false;
    std::printf("saved the settings into %s\n", argv[2]);
    return true;
  });
  std::fputs(report.c_str(), stdout);
  return 0;
#else
  std::fprintf(stderr, "saverpack: this build has no options dialog\n");
  return 1;
#endif
}

}  // namespace

// Returns 0 for success, 1 for a failure raised as an exception and 2 for a wrong command line.
int main(int argc, char** argv) {
  if (argc < 2) return UsageError("no command given");
  const std::string command = argv[1];
  try {
    if (command == "-h" || command == "--help") return Help("");
    if (command == "--version") {
      std::printf("saverpack %s\n", SAVERPACK_VERSION);
      return 0;
    }
    // This stands before the dispatch so that --help is not parsed as an argument of the command.
    // An unknown command with --help still ends as a usage error.
    if (FindCommand(command) && AsksForHelp(argc, argv)) return Help(command);
    if (command == "help") return Help(argc > 2 ? argv[2] : "");
    if (command == "create") return Create(argc, argv);
    if (command == "list") {
      // FILE is the last argument in both accepted forms, which is why argv[argc - 1] serves with
      // and without --readable.
      const bool readable = argc == 4 && std::strcmp(argv[2], "--readable") == 0;
      if (argc != 3 && !readable) return UsageError("list needs exactly one FILE");
      // Texts written on Windows are not UTF-8; show them rather than fail.
      std::cout << ListPackage(argv[argc - 1], readable)
                       .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                << '\n';
      return 0;
    }
    if (command == "set") {
      if (argc < 4) return UsageError("set needs a SAVER and at least one KEY=VALUE");
      const std::vector<std::string> assignments(argv + 3, argv + argc);
      std::fputs(ChangeSaver(argv[2],
                             [&] {
                               // SetSettings returns nothing and reports trouble by raising, so
                               // reaching the next line means that the settings were written.
                               SetSettings(argv[2], assignments);
                               return true;
                             })
                     .c_str(),
                 stdout);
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
    return UsageError("unknown command " + command);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "saverpack: %s\n", e.what());
    return 1;
  }
}
