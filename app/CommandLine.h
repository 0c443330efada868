#pragma once
// What the player is asked to do, from its arguments and the environment a
// screen-saver host starts it in:
//
//   (none), /s, -s, --show          the show, full screen
//   -c, /c, /c:NNN, --configure     the options dialog (NNN, the caller's
//                                   window, is not needed)
//   --configure FILE                the dialog on a stand-alone package file,
//                                   opened for writing so that OK saves
//   /p ID, --window-id ID,          a hosted run: the show draws into the X11
//   -window-id ID                   window ID (decimal or 0x-hex) of another
//                                   program, which handles input and locking
//   --root, -root                   a hosted run in $XSCREENSAVER_WINDOW, or
//                                   in the root window when that is not set
//   --idle                          the show was started by an idle daemon:
//                                   it leaves the desktop free to blank
//   --help, --version               print and end
//
// $XSCREENSAVER_WINDOW alone also asks for a hosted run. Any other argument is
// passed over with a warning: a screen saver must run however it is started.

#include <cstdint>
#include <string>
#include <vector>

struct TCommandLine {
  uint8_t RunMode = 0;      // 0 the show, 1 the options dialog
  std::string PackageFile;  // empty: the package behind the executable
  bool Hosted = false;      // the show draws into HostWindow
  uint64_t HostWindow = 0;  // with Hosted: 0 is the root window
  bool Idle = false;        // the desktop's idle handling is left alone
  bool Help = false;
  bool Version = false;
  std::vector<std::string> Warnings;  // one line each, for standard error
  std::string Error;                  // a request that cannot be carried out
  friend bool operator==(const TCommandLine&, const TCommandLine&) = default;
};

// args are the arguments after the program's own name; hostWindow is the
// value of XSCREENSAVER_WINDOW (null or empty when not set).
TCommandLine ParseCommandLine(const std::vector<std::string>& args,
                              const char* hostWindow = nullptr);

// The usage text that --help prints.
std::string UsageText(const std::string& program);
