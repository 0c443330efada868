// Frame-rate and CPU trace of the real show window, at the size of the
// display it runs on (scripts/trace-show starts an Xvfb): it plays the demo
// pictures, counts the paint events of the transition view during each
// transition, then measures the CPU time of the whole process over one
// 15-second picture cycle.
//
// usage: [TRACE_INTERVAL=SECONDS] show_trace PICTURE_FOLDER [STYLE...]

#include <sys/resource.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "MediaControls.h"
#include "SystemSwitches.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

namespace {
// Calls back on every paint event of the widget it watches.
class TPaintClock final : public QObject {
 public:
  explicit TPaintClock(std::function<void()> painted) : Painted(std::move(painted)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) Painted();
    return false;
  }

 private:
  std::function<void()> Painted;
};

// CLOCK_MONOTONIC, as damage_watch stamps its events.
long long MonotonicMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: show_trace PICTURE_FOLDER [STYLE...]\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<int32_t> styles;
  for (int i = 2; i < argc; ++i) styles.push_back(std::stoi(argv[i]));
  if (styles.empty()) styles = {1, 20, 40, 60, 80, 100, 127};

  TSingleFile package;
  for (const char* name : {"dusk.jpg", "hills.jpg", "rings.jpg", "blocks.jpg"}) {
    TItemRecord& item = package.MediaItems.Add();
    item.MediaFile = folder + "/" + name;
    item.Caption = name;
    item.Kind = ikImage;
    item.Location = locPath;
  }
  package.CaptionLocation = 5;
  // Each picture three seconds on screen, its transition included: time
  // enough to read the next one ahead, as in any real show.
  const char* interval = std::getenv("TRACE_INTERVAL");
  package.ImageInterval = interval ? std::max(1, std::atoi(interval)) : 3;
  package.ImageEnlargeFit = 1;
  package.TransitionOrder = 0;
  package.TransitionStyleCount = int32_t(styles.size());
  for (size_t i = 0; i < styles.size(); ++i) package.TransitionStyles[i] = styles[i];

  TStartupState startup;
  TUnavailableControls controls;
  TSystemScreenSaverSwitch screenSaver;
  TSystemPointer pointer;
  TFormMain form(package, startup, TShowServices{&controls, &screenSaver, &pointer, {}, {}});
  const QSize screen = QGuiApplication::primaryScreen()->size();
  std::printf("screen %dx%d at %.1f Hz\n", screen.width(), screen.height(),
              QGuiApplication::primaryScreen()->refreshRate());

  // Phase 1: one transition per style, 1 s apart. Phase 2: one whole
  // 15-second cycle, from one tick of the sequencer to the next.
  QElapsedTimer clock;
  clock.start();
  int64_t paintsAtStart = 0;
  qint64 startMs = 0;
  size_t transitions = 0;
  double fpsSum = 0;
  double animatedSum = 0;
  bool cyclePhase = false;
  double cycleCpuStart = 0;
  qint64 cycleStartMs = 0;
  int cycleTicks = 0;

  // When each frame of the running transition reached the screen: the
  // first one tells how long the picture took to prepare after the tick.
  std::vector<qint64> paintTimes;
  TPaintClock paintClock([&] { paintTimes.push_back(clock.elapsed()); });
  // A GL presenter (SAVER_PRESENTER=gl) paints in a widget of its own.
  QWidget* painted = form.PicShow;
  if (form.PicShow->Presenter() == TFramePresenter::fpGl)
    painted = form.PicShow->findChild<QOpenGLWidget*>();
  std::printf("presenter %s\n", painted == form.PicShow ? "plain" : "gl");
  painted->installEventFilter(&paintClock);

  auto tick = form.Sequencer.TimerPlayer.OnTimer;
  form.Sequencer.TimerPlayer.OnTimer = [&] {
    if (cyclePhase && ++cycleTicks == 2) {
      const double cpu = CpuSeconds() - cycleCpuStart;
      const double wall = double(clock.elapsed() - cycleStartMs) / 1000.0;
      std::printf("cycle: %.2f s wall, %.3f s CPU (user+system), %.1f%% of one core\n", wall, cpu,
                  100.0 * cpu / wall);
      std::printf("end %lld\n", MonotonicMicroseconds());
      form.close();
      application.quit();
      return;
    }
    if (cyclePhase && cycleTicks == 1) {
      cycleCpuStart = CpuSeconds();
      cycleStartMs = clock.elapsed();
    }
    paintsAtStart = form.PicShow->PaintCount();
    startMs = clock.elapsed();
    paintTimes.clear();
    tick();
  };
  // Each transition's span, for trace-show to tell its frames from other
  // drawing: "transition BEGIN_US END_US STYLE".
  long long beganUs = 0;
  auto started = form.PicShow->Engine.OnStart;
  form.PicShow->Engine.OnStart = [&] {
    beganUs = MonotonicMicroseconds();
    started();
  };
  auto complete = form.PicShow->Engine.OnComplete;
  form.PicShow->Engine.OnComplete = [&] {
    std::printf("transition %lld %lld %d\n", beganUs, MonotonicMicroseconds(),
                int(form.PicShow->Engine.Style));
    std::fflush(stdout);
    // Let the last frame reach the screen before counting.
    QApplication::processEvents();
    const int64_t paints = form.PicShow->PaintCount() - paintsAtStart;
    const double seconds = double(clock.elapsed() - startMs) / 1000.0;
    // The first transition starts from black and the window's first show.
    if (!cyclePhase && transitions > 0) {
      const double fps = double(paints) / seconds;
      fpsSum += fps;
      // Frames after the first, over the time from the first to the last.
      const double animated =
          paintTimes.size() < 2
              ? 0.0
              : double(paintTimes.size() - 1) * 1000.0 /
                    double(std::max<qint64>(1, paintTimes.back() - paintTimes[0]));
      animatedSum += animated;
      std::printf(
          "style %3d: %3lld frames painted in %.2f s = %.1f frames/s; first frame %lld ms after "
          "the tick, then %.1f frames/s\n",
          int(form.PicShow->Engine.Style), static_cast<long long>(paints), seconds, fps,
          static_cast<long long>(paintTimes.empty() ? -1 : paintTimes[0] - startMs), animated);
    }
    if (!cyclePhase && ++transitions > styles.size()) {
      std::printf(
          "mean: %.1f frames/s over %zu transitions, %.1f frames/s once the first frame is on "
          "screen\n",
          fpsSum / double(styles.size()), styles.size(), animatedSum / double(styles.size()));
      cyclePhase = true;
      package.ImageInterval = 15;
    }
    complete();
  };
  form.ShowOnScreen();
  return application.exec();
}
