/*
 * Turns the program's arguments and the host's window variable into one TCommandLine, and supplies
 * the usage text. A single pass over the arguments lets the first request for a show, a dialog or
 * a hosted run stand, while flags such as --idle are recorded whatever was requested. Problems are
 * collected as text in Warnings or Error; nothing is printed or thrown here. The environment is
 * consulted after the arguments, because it counts only where neither the dialog nor an explicit
 * window was asked for.
 */
#include "CommandLine.h"

#include <cctype>
#include <optional>

namespace {

// "-x" or "/x", in either case: the forms desktops pass their requests in.
bool IsLetter(const std::string& arg, char letter) {
  // The cast matters: std::tolower is undefined for a negative char, which a non-ASCII byte can
  // be.
  return arg.size() == 2 && (arg[0] == '-' || arg[0] == '/') &&
         std::tolower(static_cast<unsigned char>(arg[1])) == letter;
}

bool IsShortConfigure(const std::string& arg) {
  if (IsLetter(arg, 'c')) return true;
  // "/c:NNN": the parent window's handle, decimal.
  if (arg.size() < 4 || arg[0] != '/' || std::tolower(static_cast<unsigned char>(arg[1])) != 'c' ||
      arg[2] != ':')
    return false;
  // The digits are checked but their value is dropped. "/c:" without a digit has already failed
  // the length test above.
  for (size_t i = 3; i < arg.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(arg[i]))) return false;
  return true;
}

// An X11 window id, decimal or 0x-hex, as hosts write them. Ids are 32-bit
// and never 0.
std::optional<uint64_t> ParseWindowId(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  // The length cap keeps the sum below from overflowing: ten decimal digits reach at most
  // 9999999999, well within 64 bits. Leading zeros count towards it. Empty text ends here too,
  // while a bare "0x" passes as decimal and fails at the 'x'.
  if (text.size() == start || text.size() - start > (hex ? 8u : 10u)) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return std::nullopt;
    // For 'F' this gives 'f' - 'a' + 10 = 15.
    const uint64_t digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    value = value * (hex ? 16 : 10) + digit;
  }
  // Ten decimal digits can still exceed 32 bits: 4294967296 is refused here.
  if (value == 0 || value > 0xFFFFFFFFu) return std::nullopt;
  return value;
}

enum TRequest { rqNone, rqShow, rqConfigure, rqHosted };

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args, const char* hostWindow) {
  TCommandLine result;
  TRequest request = rqNone;
  bool windowGiven = false;
  // The first request decides; a later, different one is passed over.
  const auto take = [&](TRequest wanted, const std::string& arg) {
    // Repeating the same request is accepted silently.
    if (request == rqNone || request == wanted) {
      request = wanted;
      return true;
    }
    result.Warnings.push_back("ignoring \"" + arg + "\": an earlier argument already asks for " +
                              (request == rqConfigure ? "the options dialog"
                               : request == rqHosted  ? "a hosted run"
                                                      : "the show"));
    return false;
  };

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.Help = true;
    } else if (arg == "--version") {
      result.Version = true;
    } else if (IsShortConfigure(arg)) {
      take(rqConfigure, arg);
    } else if (arg == "--configure") {
      // Only a leading '-' rules the next argument out as a file, since absolute paths begin with
      // '/'.
      const bool fileFollows = i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-';
      // take comes first so that a refused request still warns. The file is consumed only when
      // used; otherwise the loop meets it as an argument of its own.
      if (take(rqConfigure, arg) && fileFollows && result.PackageFile.empty())
        result.PackageFile = args[++i];
    } else if (IsLetter(arg, 's') || arg == "--show") {
      take(rqShow, arg);
    } else if (IsLetter(arg, 'p') || arg == "--window-id" || arg == "-window-id") {
      // A host that names a window it cannot get must not get a full-screen
      // show instead: that would cover the desktop behind a preview.
      if (i + 1 >= args.size()) {
        result.Error = arg + " needs a window id";
        break;
      }
      // The id is consumed before take decides, so a refused request doesn't leave it behind as an
      // unknown argument. A malformed id is an error even then.
      const std::string& value = args[++i];
      const std::optional<uint64_t> id = ParseWindowId(value);
      if (!id) {
        result.Error = "\"" + value + "\" after " + arg + " is not a window id";
        break;
      }
      if (take(rqHosted, arg)) {
        if (windowGiven)
          result.Warnings.push_back("ignoring the second window id \"" + value + "\"");
        else
          result.HostWindow = *id;
        windowGiven = true;
      }
    } else if (arg == "--idle") {
      result.Idle = true;
    } else if (arg == "--root" || arg == "-root") {
      // HostWindow stays as it is: 0, the root window, unless an id or the environment supplies
      // one.
      take(rqHosted, arg);
    } else {
      result.Warnings.push_back("ignoring the unknown argument \"" + arg + "\"");
    }
  }

  // Returning here keeps the environment from turning the dialog into a hosted run.
  if (request == rqConfigure) {
    result.RunMode = 1;
    return result;
  }
  result.PackageFile.clear();
  // A host that starts its savers with the window in the environment means
  // it for every show request; a window named on the command line comes first.
  const bool fromEnvironment = hostWindow && *hostWindow && !windowGiven;
  if (fromEnvironment && result.Error.empty()) {
    const std::optional<uint64_t> id = ParseWindowId(hostWindow);
    if (!id) {
      result.Error = "XSCREENSAVER_WINDOW=\"" + std::string(hostWindow) + "\" is not a window id";
      return result;
    }
    // With "--show" and the variable at 0x1a, the result is a hosted run in window 26.
    result.HostWindow = *id;
    request = rqHosted;
  }
  result.Hosted = request == rqHosted;
  return result;
}

std::string UsageText(const std::string& program) {
  // Only the program name is inserted; the option list is written by hand and must be kept in step
  // with ParseCommandLine.
  return "usage: " + program +
         " [--show [--idle] | --configure [FILE] | --window-id ID | --root | --help |\n"
         "        --version]\n"
         "\n"
         "  (no argument), /s, -s, --show  run the show full screen; a key, a click or\n"
         "                                 a mouse move ends it\n"
         "  -c, /c, /c:NNN, --configure    open the options dialog on this saver's settings\n"
         "  --configure FILE               edit and save a stand-alone package file\n"
         "  /p ID, --window-id ID          run the show inside the X11 window ID (decimal\n"
         "                                 or 0x-hex) of a host program\n"
         "  --root                         run the show inside $XSCREENSAVER_WINDOW, or the\n"
         "                                 root window when that is not set\n"
         "  --idle                         the show was started by an idle daemon: it does\n"
         "                                 not keep the desktop from blanking the screens\n"
         "  --help, --version              print this text or the version\n"
         "\n"
         "With XSCREENSAVER_WINDOW set, the show runs inside that window. A hosted run\n"
         "leaves input, locking and the pointer to the host and ends on SIGTERM or when\n"
         "the host's window goes away. Other arguments are ignored.\n";
}
