#include "SaverApp.h"

#include <semaphore.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "CurlHTTPGet.h"
#include "FileErrors.h"
#include "ProcessFolder.h"
#include "ResumeState.h"
#include "SystemControls.h"
#include "SystemSwitches.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitOption.h"
#include "UnitScreenSaverFile.h"
#include "WaylandLayers.h"
#include "X11HostWindow.h"

std::string OwnExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), size_t(n));
}

TStartupState StartUp(TScreenSaverFile& package, TMediaControlFactory& controls,
                      const std::string& exePath, uint8_t runMode) {
  TStartupState state;
  if (!package.IsOpen) package.OpenFromExecutable(exePath);
  // The package is read first, so that only the engines its items play are
  // loaded: a picture show starts without the media engine.
  const TItemList& media = package.MediaItems;
  const TControlAvailability wanted{
      media.HasFlash(), media.HasRealMedia(),
      media.HasVideo() || (package.MusicItems.Count() > 0 && !package.MusicMute)};
  const TControlAvailability available = ProbeControls(controls, wanted);
  state.FlashAvailable = available.Flash;
  state.RealPlayerAvailable = available.RealPlayer;
  state.MediaPlayerAvailable = available.MediaPlayer;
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
    // The open fails for a file that cannot be had and for a header that
    // cannot be read: only the first is a matter of opening.
    try {
      const TFileStream probe(path, TFileStream::fmOpenReadWrite);
    } catch (const EFileError&) {
      message = "Cannot open the package file \"" + path + "\" for writing.";
      return false;
    }
    message =
        "The settings of the package file \"" + path + "\" are damaged; it was left unchanged.";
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
// Once the show ends (a key, the host's close, a desktop's signal), the
// player has a few seconds to tear its engines down, then ends regardless.
// The media engine has been seen to wait forever in its teardown, on the
// thread that would run the event loop, and a saver that stays behind holds
// the screen, the sound device and the session.
constexpr auto EndGrace = std::chrono::seconds(5);
sem_t EndBegun;
// What the player ends with if the deadline comes: a show closed before the
// event loop runs was halted at its start.
std::atomic<int> EndStatus{1};

// Safe in a signal handler.
void BeginEnd() { sem_post(&EndBegun); }

void WatchTheEnd() {
  sem_init(&EndBegun, 0, 0);
  std::thread([] {
    while (sem_wait(&EndBegun) != 0) {
    }
    std::this_thread::sleep_for(EndGrace);
    std::fprintf(stderr, "saver: the media engines did not shut down; ending anyway\n");
    _exit(EndStatus);
  }).detach();
}

// A desktop that ends the saver with a signal gets the same clean close as
// a key press: the screen saver switched on again, the pointer put back.
// The deadline starts here too: the event loop that would read the pipe may
// be the one stuck.
int SignalPipe[2] = {-1, -1};
void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(SignalPipe[1], &byte, 1);
  BeginEnd();
}
}  // namespace

int RunSaver(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const TCommandLine request = ParseCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"));
  if (request.Help || request.Version) {
    std::fputs(request.Help ? UsageText("saver").c_str() : "saver " SAVER_VERSION "\n", stdout);
    return 0;
  }
  if (!request.Error.empty()) {
    std::fprintf(stderr, "saver: %s\n", request.Error.c_str());
    return 2;
  }
  for (const std::string& warning : request.Warnings)
    std::fprintf(stderr, "saver: warning: %s\n", warning.c_str());

  // The host's window is checked before anything is shown: a show that
  // cannot go where it was asked must not cover the desktop instead.
  std::unique_ptr<TX11HostWindow> host;
  if (request.Hosted) {
    try {
      host = std::make_unique<TX11HostWindow>(request.HostWindow);
    } catch (const EHostWindowError& error) {
      std::fprintf(stderr, "saver: %s\n", error.what());
      return 1;
    }
    // Window ids are X11's: a desktop that would pick Wayland gets its X
    // server (XWayland) instead.
    qputenv("QT_QPA_PLATFORM", "xcb");
  }

  // The package is read before the application object is made: the Flash
  // module's web engine needs OpenGL contexts shared, which must be set
  // before that, and sharing them makes a context at once, loading the GL
  // driver, a cost no show without Flash items should pay.
  auto package = std::make_unique<TSingleFile>();
  if (request.PackageFile.empty()) package->OpenFromExecutable(OwnExecutablePath());
  if (package->MediaItems.HasFlash()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

  // Where the compositor offers layers above its windows, the show covers
  // every output from there; this must be settled before Qt connects.
  const bool layered = request.RunMode == 0 && !host && PrepareWaylandLayers();

  // The application object gets the program's name alone: Qt's own options
  // (-platform, -display, -style ...) would otherwise be acted on, or abort
  // the program, where a screen saver must run whatever it is started with.
  char fallbackName[] = "saver";
  char* qtArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
  int qtArgc = 1;
  QApplication application(qtArgc, qtArgv);
  application.setApplicationName("saver");

  TSystemControls controls;
  if (!request.PackageFile.empty()) {
    std::string message;
    if (!OpenPackageForConfigure(*package, request.PackageFile, message)) {
      std::fprintf(stderr, "saver: %s\n", message.c_str());
      return 2;
    }
  }
  TStartupState startup = StartUp(*package, controls, OwnExecutablePath(), request.RunMode);
  // A host runs one process a monitor, all of the same saver: each copies
  // out and downloads into a folder of its own, and the first to take the
  // music lock plays the music (the others wait for their turn, which comes
  // when a process of the host's last run ends).
  const std::string privateDir = startup.TempDir;
  std::optional<TProcessFolder> ownFiles;
  std::optional<TFileLock> music;
  // A hosted show goes on where the host's last run of this saver was.
  std::unique_ptr<TResumeState> resume;
  if (!privateDir.empty()) try {
      ownFiles.emplace(privateDir);
      startup.TempDir = ownFiles->Path();
    } catch (const EFileError&) {
      startup.TempDir.clear();
    }
  if (startup.RunMode == 1) {
    TFormOption dialog(*package, startup);
    dialog.exec();
    package->Close();
    return 0;
  }

  const std::unique_ptr<TWaylandLayers> layers = layered ? TWaylandLayers::Create() : nullptr;
  // Qt's windows have no role of their own now: without the layers the show
  // would run unseen, and take no input to end it.
  if (layered && !layers && QGuiApplication::platformName().startsWith("wayland")) return 1;
  TSystemScreenSaverSwitch screenSaver;
  if (layers) screenSaver.CompositorIdle = [&layers](bool hold) { layers->HoldIdle(hold); };
  TSystemPointer pointer;
  int status = 0;
  WatchTheEnd();
  {
    TShowServices services{&controls, &screenSaver, &pointer, {}, {}};
    services.CreateDownloader = [] { return std::make_unique<TCurlHTTPGet>(); };
    if (host) {
      // The host keeps the desktop: nothing of it for the show to touch.
      services.ScreenSaver = nullptr;
      services.Pointer = nullptr;
      services.Hosted = true;
      if (!startup.PackagePath.empty()) {
        resume = std::make_unique<TResumeState>(
            ResumeStateFolder(), startup.PackagePath,
            ItemListsKey(package->MediaItems, package->MusicItems),
            std::to_string(host->ScreenX()) + "," + std::to_string(host->ScreenY()));
        services.Resume = resume.get();
      }
      if (!privateDir.empty())
        services.MayPlayMusic = [&music, lock = JoinPath(privateDir, "music.lock")] {
          if (!music) music = TFileLock::TryTake(lock);
          return music.has_value();
        };
    }
    services.OnClose = BeginEnd;
    // Started by an idle daemon: the desktop goes on to blank and switch off
    // the screens while the show runs, as the daemon was set up to.
    if (request.Idle) services.ScreenSaver = nullptr;
    TFormMain form(*package, startup, std::move(services));

    std::unique_ptr<QSocketNotifier> terminate;
    if (pipe(SignalPipe) == 0) {
      terminate = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
      QObject::connect(terminate.get(), &QSocketNotifier::activated, &form, [&form] {
        char byte;
        [[maybe_unused]] const ssize_t n = read(SignalPipe[0], &byte, 1);
        form.close();
        QCoreApplication::quit();
      });
      std::signal(SIGTERM, OnTerminate);
      std::signal(SIGINT, OnTerminate);
      std::signal(SIGHUP, OnTerminate);
    }

    if (host)
      form.ShowInHost(*host);
    else
      form.ShowOnScreen();
    status = 1;
    if (!form.Closed()) {
      EndStatus = 0;
      status = application.exec();
    }
    // What remains is tearing the engines down, under the same deadline.
    EndStatus = status;
    BeginEnd();
  }
  package->Close();
  package.reset();
  return status;
}
