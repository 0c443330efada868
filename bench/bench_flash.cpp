// Flash figures of the real player on a display (scripts/bench-flash runs it
// under Xvfb): how long from an item's tick until it is on screen, for a
// picture (the reference) and for the first and a later movie of a show, and
// the memory and CPU of the whole process tree while pictures show and while
// a movie plays, and how the tree grows from movie to movie. The renderer is
// the module's choice, or SAVER_FLASH_RENDERER's (scripts/bench-flash runs
// each).
// usage: bench_flash MODULE FILES_DIR [SOAK_MOVIES]

#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "EventWait.h"
#include "FlashEngine.h"
#include "MediaControls.h"
#include "SwfWriter.h"
#include "SystemSwitches.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

namespace {

TFlashEngineFiles Engine;

class TBenchControls final : public TMediaControlFactory {
 public:
  std::unique_ptr<TShockwaveFlash> CreateFlash(QWidget* parent) override {
    return LoadFlashControl(Engine, parent);
  }
  std::unique_ptr<TRealAudio> CreateRealAudio(QWidget*) override {
    throw EControlUnavailable("none");
  }
  std::unique_ptr<TWindowsMediaPlayer> CreateMediaPlayer(QWidget*) override {
    throw EControlUnavailable("none");
  }
};

class TNoSwitch final : public TScreenSaverSwitch {
 public:
  void SetActive(bool) override {}
};

bool CentreIs(uint32_t rgb) {
  const QRgb p =
      QGuiApplication::primaryScreen()->grabWindow(0, 512, 384, 1, 1).toImage().pixel(0, 0);
  return std::abs(qRed(p) - int(rgb >> 16)) < 30 &&
         std::abs(qGreen(p) - int((rgb >> 8) & 0xFF)) < 30 &&
         std::abs(qBlue(p) - int(rgb & 0xFF)) < 30;
}

// This process and every descendant (the web engine's processes).
std::vector<int> Tree(int pid) {
  std::vector<int> all{pid};
  for (size_t i = 0; i < all.size(); ++i) {
    for (const QString& task :
         QDir(QString("/proc/%1/task").arg(all[i])).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      std::ifstream children(
          QString("/proc/%1/task/%2/children").arg(all[i]).arg(task).toStdString());
      int child;
      while (children >> child) all.push_back(child);
    }
  }
  return all;
}

struct TUsage {
  double CpuSeconds = 0;
  double PssMb = 0;
  double RssMb = 0;
  int Processes = 0;
  std::map<std::string, double> PssByKind;  // "player", "renderer", "zygote", ...
};

int ParentOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string state;
  int parent = 0;
  fields >> state >> parent;
  return parent;
}

std::string TypeSwitch(int pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string arg;
  while (std::getline(cmdline, arg, '\0'))
    if (arg.rfind("--type=", 0) == 0) return arg.substr(7);
  return "";
}

// The web engine's processes say what they are by their --type switch; a
// renderer, forked by the zygote, keeps the zygote's.
std::string Kind(int pid) {
  if (pid == getpid()) return "player";
  if (TypeSwitch(ParentOf(pid)) == "zygote") return "renderer";
  const std::string type = TypeSwitch(pid);
  return type.empty() ? "other" : type;
}

TUsage Usage() {
  TUsage u;
  const long tick = sysconf(_SC_CLK_TCK);
  for (int pid : Tree(getpid())) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    ++u.Processes;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::stoul(f);
      if (i == 15) stime = std::stoul(f);
    }
    u.CpuSeconds += double(utime + stime) / double(tick);
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps_rollup");
    while (std::getline(smaps, line)) {
      if (line.rfind("Pss:", 0) == 0) {
        u.PssMb += std::stod(line.substr(4)) / 1024.0;
        u.PssByKind[Kind(pid)] += std::stod(line.substr(4)) / 1024.0;
      }
      if (line.rfind("Rss:", 0) == 0) u.RssMb += std::stod(line.substr(4)) / 1024.0;
    }
  }
  return u;
}

std::string PssByKind(const TUsage& u) {
  std::string text = "  PSS by process:";
  for (const auto& [kind, mb] : u.PssByKind)
    text += " " + kind + " " + std::to_string(int(mb + 0.5));
  return text;
}

// Usage over a few seconds of whatever is on screen now.
void Report(const char* what, double seconds) {
  QElapsedTimer wall;
  const TUsage before = Usage();
  wall.start();
  Wait(int(seconds * 1000));
  const TUsage after = Usage();
  std::printf("%-34s %2d processes  PSS %6.0f MB  RSS %6.0f MB  CPU %5.1f %% of a core\n", what,
              after.Processes, after.PssMb, after.RssMb,
              100.0 * (after.CpuSeconds - before.CpuSeconds) / (double(wall.elapsed()) / 1000.0));
  if (after.Processes > 1) std::printf("%s\n", PssByKind(after).c_str());
}

struct TRun {
  TSingleFile Package;
  TStartupState Startup;
  TBenchControls Controls;
  TNoSwitch Switch;
  TSystemPointer Pointer;
  std::unique_ptr<TFormMain> Form;
  std::vector<qint64> Ticks;
  QElapsedTimer Clock;

  TRun() {
    Startup.TempDir = GetTempDir();
    Startup.FlashAvailable = true;
    Package.TransitionStyleCount = 0;
    Package.ImageInterval = 3;
    Package.FlashAutoFlip = 1;
  }
  void Add(uint8_t kind, const std::string& path, int32_t w = 0, int32_t h = 0) {
    TItemRecord& item = Package.MediaItems.Add();
    item.Kind = kind;
    item.Location = locPath;
    item.MediaFile = path;
    item.Width = w;
    item.Height = h;
  }
  void Start() {
    Clock.start();
    Form = std::make_unique<TFormMain>(Package, Startup,
                                       TShowServices{&Controls, &Switch, &Pointer, {}});
    auto tick = Form->Sequencer.TimerPlayer.OnTimer;
    Form->Sequencer.TimerPlayer.OnTimer = [this, tick] {
      Ticks.push_back(Clock.elapsed());
      tick();
    };
    Form->ShowOnScreen();
  }
  // Milliseconds from tick n until the colour is at the screen's centre.
  qint64 OnScreen(size_t n, uint32_t rgb) {
    if (!WaitFor([&] { return Ticks.size() > n; }, 60000)) return -1;
    if (!WaitFor([&] { return CentreIs(rgb); }, 60000)) return -1;
    return Clock.elapsed() - Ticks[n];
  }
};

std::string Write(const std::string& name, const std::string& bytes) {
  const std::string path = TempFilePath(GetTempDir(), name);
  WriteFile(path, bytes);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_flash MODULE FILES_DIR [SOAK_MOVIES]\n");
    return 2;
  }
  // How many movies the growth is measured over (0: not at all).
  const int soak = argc > 3 ? std::atoi(argv[3]) : 32;
  Engine = {argv[1], argv[2]};
  const char* renderer = std::getenv("SAVER_FLASH_RENDERER");
  std::printf("renderer: %s\n", renderer && *renderer ? renderer : "the module's choice");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);

  const std::string pictureA = TempFilePath(GetTempDir(), "bench-flash-a.jpg");
  const std::string pictureB = TempFilePath(GetTempDir(), "bench-flash-b.jpg");
  QImage picture(1024, 768, QImage::Format_RGB32);
  picture.fill(QColor(0xC0, 0x30, 0x20));
  picture.save(QString::fromStdString(pictureA), "JPG", 95);
  picture.fill(QColor(0x20, 0x40, 0xC0));
  picture.save(QString::fromStdString(pictureB), "JPG", 95);

  TSwfDesign first;
  first.Width = 400;
  first.Height = 300;
  first.Frames = {0x00FF00, 0x00FF00};
  first.StopAtEnd = true;
  // Twenty seconds of a movie changing colour 24 times a second.
  TSwfDesign second = first;
  second.FrameRate = 24;
  second.Frames.clear();
  for (int i = 0; i < 480; ++i) second.Frames.push_back(i % 2 ? 0xFFFF00 : 0xFF00FF);
  const std::string movieA = Write("bench-flash-a.swf", WriteSwf(first));
  const std::string movieB = Write("bench-flash-b.swf", WriteSwf(second));

  {
    TRun pictures;
    pictures.Add(ikImage, pictureA);
    pictures.Add(ikImage, pictureB);
    pictures.Start();
    const qint64 a = pictures.OnScreen(0, 0xC03020);
    const qint64 b = pictures.OnScreen(1, 0x2040C0);
    std::printf("picture, tick to screen (reference)  first %5lld ms  later %5lld ms\n",
                (long long)a, (long long)b);
    Report("pictures only (reference)", 3);
    pictures.Form->close();
  }
  {
    TRun movies;
    movies.Add(ikFlash, movieA, 400, 300);
    movies.Add(ikFlash, movieB, 400, 300);
    movies.Start();
    const qint64 a = movies.OnScreen(0, 0x00FF00);
    const qint64 b = movies.OnScreen(1, 0xFF00FF);
    std::printf(
        "movie, tick to screen                first %5lld ms  later %5lld ms"
        "  (engine started %lld ms before the first tick)\n",
        (long long)a, (long long)b, (long long)movies.Ticks[0]);
    Report("a movie playing", 4);
    // Once the engine has settled: what is compiled in the background as
    // a movie starts is done by then.
    Wait(6000);
    Report("the same movie, 10 s later", 6);
    movies.Form->close();
  }
  if (soak > 0) {
    // Short movies one after another: what the tree holds after the first
    // few and after many more. The page is loaded afresh every
    // FlashMoviesPerPage movies, so both are measured at the same point of
    // that round.
    TSwfDesign brief = first;
    brief.Frames = {0x00FFFF};
    const std::string movieC = Write("bench-flash-c.swf", WriteSwf(brief));
    TRun many;
    const int early = 8, late = early + soak;
    for (int i = 0; i < late + 1; ++i) many.Add(ikFlash, movieC, 400, 300);
    many.Start();
    const auto after = [&](int n) {
      const bool reached = WaitFor([&] { return many.Ticks.size() > size_t(n); }, 600000);
      Wait(1500);
      return reached;
    };
    if (after(early)) {
      const TUsage before = Usage();
      if (after(late)) {
        const TUsage now = Usage();
        std::printf("growth from movie %d to movie %d  %+5.2f MB PSS a movie\n  by process:", early,
                    late, (now.PssMb - before.PssMb) / soak);
        for (const auto& [kind, mb] : now.PssByKind) {
          const auto was = before.PssByKind.find(kind);
          const double then = was == before.PssByKind.end() ? 0 : was->second;
          std::printf(" %s %+.2f", kind.c_str(), (mb - then) / soak);
        }
        std::printf("\n");
      }
    }
    many.Form->close();
    DeleteFileQuietly(movieC);
  }
  for (const std::string& p : {pictureA, pictureB, movieA, movieB}) DeleteFileQuietly(p);
  return 0;
}
