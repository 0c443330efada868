#include "SaverApp.h"

#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <csignal>
#include <memory>
#include <vector>

#include "MediaControls.h"
#include "SystemSwitches.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

std::string OwnExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), size_t(n));
}

TStartupState StartUp(TScreenSaverFile& package, TMediaControlFactory& controls,
                      const std::string& exePath) {
  TStartupState state;
  const TControlAvailability available = ProbeControls(controls);
  state.FlashAvailable = available.Flash;
  state.RealPlayerAvailable = available.RealPlayer;
  state.MediaPlayerAvailable = available.MediaPlayer;
  package.OpenFromExecutable(exePath);
  try {
    state.TempDir = GetTempDir();
  } catch (const EFileError&) {
    // No private folder: embedded videos and music cannot be copied out and
    // are passed over; pictures are read in memory and still show.
  }
  state.PackagePath = package.PackagePath;
  state.ExeFolder = ExtractFileDir(exePath);
  state.RunMode = 0;
  return state;
}

namespace {
// A desktop that ends the saver with a signal gets the same clean close as
// a key press: the screen saver switched on again, the pointer put back.
int SignalPipe[2] = {-1, -1};
void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(SignalPipe[1], &byte, 1);
}
}  // namespace

int RunSaver(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("saver");

  TUnavailableControls controls;
  auto package = std::make_unique<TSingleFile>();
  const TStartupState startup = StartUp(*package, controls, OwnExecutablePath());

  TSystemScreenSaverSwitch screenSaver;
  TSystemPointer pointer;
  int status = 0;
  {
    TFormMain form(*package, startup, TShowServices{&controls, &screenSaver, &pointer, {}});

    std::unique_ptr<QSocketNotifier> terminate;
    if (pipe(SignalPipe) == 0) {
      terminate = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
      QObject::connect(terminate.get(), &QSocketNotifier::activated, &form, [&form] {
        char byte;
        [[maybe_unused]] const ssize_t n = read(SignalPipe[0], &byte, 1);
        form.close();
      });
      std::signal(SIGTERM, OnTerminate);
      std::signal(SIGINT, OnTerminate);
      std::signal(SIGHUP, OnTerminate);
    }

    form.ShowOnScreen();
    status = application.exec();
  }
  package->Close();
  package.reset();
  return status;
}
