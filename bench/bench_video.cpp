// The time from a video item's tick to its first frame painted in the show
// window, for a clip named by path and for one copied out of the package
// first, next to the engine alone loading the same clip into a bare view in
// the same run. A 1080p H.264 clip with sound is made at start with ffmpeg.
// Needs a display: scripts/bench-video runs it under Xvfb.

#include <benchmark/benchmark.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "MpvVideoView.h"
#include "SystemControls.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

namespace {

using TClock = std::chrono::steady_clock;

std::string Clip;  // made in main

// The desktop stays as it is: only the show's own work is measured.
class TNoSwitch final : public TScreenSaverSwitch {
 public:
  void SetActive(bool) override {}
};
class TNoPointer final : public TPointer {
 public:
  TPoint Pos() const override { return {0, 0}; }
  void SetPos(TPoint) override {}
};

// Runs the event loop until done() holds or ten seconds have passed.
bool RunUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

// Notes the time of the first paint that shows a frame.
class TFirstFrame final : public QObject {
 public:
  explicit TFirstFrame(TMpvVideoView* view) : View(view) { view->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && View->HasFrame() && !Seen) {
      Seen = true;
      At = TClock::now();
    }
    return false;
  }
  TMpvVideoView* View;
  bool Seen = false;
  TClock::time_point At;
};

// One show: a picture, then the video; seconds from the video's tick to its
// first frame painted, or less than 0 when none came.
double TickToFirstFrame(bool embedded) {
  static TSystemControls controls;
  static TNoSwitch noSwitch;
  static TNoPointer noPointer;
  TSingleFile package;
  package.ImageInterval = 1;
  package.TransitionStyleCount = 0;
  package.MovieDisplaySize = 6;
  // A picture first, so that the window is up when the video's tick comes.
  TItemRecord& picture = package.MediaItems.Add();
  picture.Kind = ikImage;
  picture.MediaFile = "/nonexistent/first.jpg";
  picture.Location = locPath;
  TItemRecord& video = package.MediaItems.Add();
  video.Kind = ikWindowsMedia;
  video.MediaFile = embedded ? "bench-clip.mp4" : Clip;
  video.Location = embedded ? 0 : locPath;
  video.Size = embedded ? int32_t(std::filesystem::file_size(Clip)) : 0;
  TStartupState startup;
  startup.TempDir = GetTempDir();
  startup.PackagePath = Clip;  // the clip at offset 0 stands for a package
  startup.MediaPlayerAvailable = true;
  uint32_t ticks = 0;
  TFormMain form(
      package, startup,
      TShowServices{&controls, &noSwitch, &noPointer, [&] { return ticks += 1000; }, {}});
  TFirstFrame first(form.PanelBack->findChild<TMpvVideoView*>());
  TClock::time_point tick;
  auto onTimer = form.Sequencer.TimerPlayer.OnTimer;
  form.Sequencer.TimerPlayer.OnTimer = [&] {
    // The tick after the picture's (index 0) hands the video over.
    if (form.Sequencer.CurrentIndex == 0) tick = TClock::now();
    onTimer();
  };
  form.ShowOnScreen();
  if (!RunUntil([&] { return first.Seen; })) return -1;
  form.close();
  return std::chrono::duration<double>(first.At - tick).count();
}

void BM_TickToFirstFrame(benchmark::State& state) {
  const bool embedded = state.range(0) != 0;
  for (auto _ : state) {
    const double seconds = TickToFirstFrame(embedded);
    if (seconds < 0) {
      state.SkipWithError("no frame within ten seconds");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetLabel(embedded ? "embedded, copied out of the package (" +
                                std::to_string(std::filesystem::file_size(Clip)) + " bytes)"
                          : "file on disk");
}
BENCHMARK(BM_TickToFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The reference: the engine alone, loading the clip into a bare full-screen view.
void BM_EngineLoadToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    TMpvEngine engine({});
    QWidget window;
    auto* view = new TMpvVideoView(engine, &window);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    view->setGeometry(window.rect());
    window.show();
    RunUntil([&] { return window.isVisible(); });
    TFirstFrame first(view);
    const TClock::time_point start = TClock::now();
    engine.Load(Clip, false);
    if (!RunUntil([&] { return first.Seen; })) {
      state.SkipWithError("no frame within ten seconds");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(first.At - start).count());
    delete view;
  }
  state.SetLabel("engine alone, file on disk");
}
BENCHMARK(BM_EngineLoadToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench-video";
  std::filesystem::create_directories(folder);
  Clip = (folder / "clip1080.mp4").string();
  const std::string make =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=2 -f lavfi -i "
      "sine=d=2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest " +
      Clip;
  if (std::system(make.c_str()) != 0) return 1;
  // The first video of a process also pays for the decoders' first use.
  TickToFirstFrame(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  DeleteFileQuietly(TempFilePath(GetTempDir(), "bench-clip.mp4"));
  return 0;
}
