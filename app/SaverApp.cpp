#include "SaverApp.h"

#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "CommandLine.h"
#include "SystemControls.h"
#include "SystemSwitches.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitOption.h"
#include "UnitScreenSaverFile.h"

std::string OwnExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), size_t(n));
}

TStartupState StartUp(TScreenSaverFile& package, TMediaControlFactory& controls,
                      const std::string& exePath, uint8_t runMode) {
  TStartupState state;
  const TControlAvailability available = ProbeControls(controls);
  state.FlashAvailable = available.Flash;
  state.RealPlayerAvailable = available.RealPlayer;
  state.MediaPlayerAvailable = available.MediaPlayer;
  if (!package.IsOpen) package.OpenFromExecutable(exePath);
  try {
    state.TempDir = GetTempDir();
  } catch (const EFileError&) {
    // No private folder: embedded videos and music cannot be copied out and
    // are passed over; pictures are read in memory and still show.
  }
  state.PackagePath = package.PackagePath;
  state.ExeFolder = ExtractFileDir(exePath);
  state.RunMode = runMode;
  return state;
}

bool OpenPackageForConfigure(TScreenSaverFile& package, const std::string& path,
                             std::string& message) {
  if (!package.OpenPackageFile(path, true)) {
    message = "Cannot open the package file \"" + path + "\" for writing.";
    return false;
  }
  // An empty file takes a header; anything else must already be a package.
  if (package.HeaderMagic != HeaderMagicValue) {
    package.Close();
    message = "\"" + path + "\" is not a package file; it was left unchanged.";
    return false;
  }
  return true;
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

  const QStringList arguments = application.arguments();
  std::vector<std::string> args;
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
  const TCommandLine request = ParseCommandLine(args);

  TSystemControls controls;
  auto package = std::make_unique<TSingleFile>();
  if (!request.PackageFile.empty()) {
    std::string message;
    if (!OpenPackageForConfigure(*package, request.PackageFile, message)) {
      std::fprintf(stderr, "saver: %s\n", message.c_str());
      return 2;
    }
  }
  const TStartupState startup = StartUp(*package, controls, OwnExecutablePath(), request.RunMode);
  if (startup.RunMode == 1) {
    TFormOption dialog(*package, startup);
    dialog.exec();
    package->Close();
    return 0;
  }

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
    // A window closed before it was shown: the show was halted at its start.
    status = form.Closed() ? 1 : application.exec();
  }
  package->Close();
  package.reset();
  return status;
}
