#pragma once
// The player's entry sequence, callable from main and from tests.

#include <string>

#include "StartupState.h"

class TScreenSaverFile;
class TMediaControlFactory;

// The running program's own file (the target of /proc/self/exe).
std::string OwnExecutablePath();

// Start-up after the application object exists: opens the package behind
// exePath (unless it is open), probes the controls its items need and
// records the process-wide paths. Whether a package was found makes no
// difference: without one the show is empty.
// runMode picks the window that opens: 0 the show, 1 the options dialog.
TStartupState StartUp(TScreenSaverFile& package, TMediaControlFactory& controls,
                      const std::string& exePath, uint8_t runMode = 0);

// Opens a stand-alone package file for the options dialog, writable so that
// OK really saves. False, with the reason in message, when the file is not
// there or is not a package: the dialog's OK would otherwise overwrite a file
// that was never a package.
bool OpenPackageForConfigure(TScreenSaverFile& package, const std::string& path,
                             std::string& message);

// The whole program: application object, start-up, the show window, the
// event loop, shutdown. Returns the exit status.
int RunSaver(int argc, char** argv);
