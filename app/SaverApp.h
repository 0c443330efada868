#pragma once
// The player's entry sequence, callable from main and from tests.

#include <string>

#include "StartupState.h"

class TScreenSaverFile;
class TMediaControlFactory;

// The running program's own file (the target of /proc/self/exe).
std::string OwnExecutablePath();

// Start-up after the application object exists: probes the controls, opens
// the package behind exePath and records the process-wide paths. Whether a
// package was found makes no difference: without one the show is empty.
TStartupState StartUp(TScreenSaverFile& package, TMediaControlFactory& controls,
                      const std::string& exePath);

// The whole program: application object, start-up, the show window, the
// event loop, shutdown. Returns the exit status.
int RunSaver(int argc, char** argv);
