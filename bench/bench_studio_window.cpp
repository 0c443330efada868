// The studio's window given a folder of photos, as Add folder gives it: the
// time until the list holds every row and has painted them, the time until
// the last thumbnail is in, and how late the window's event loop got
// meanwhile (a timer every 10 ms notes each gap between its ticks, and when
// the longest came). Next to it, in the same run: the thumbnailer alone on
// the same folder with no window (the floor the window's fill stands on),
// and the same loop left idle for ten seconds (what the machine's load alone
// does to the ticks). scripts/bench-studio-window makes the folder and runs this.
// usage: bench_studio_window [benchmark flags] FOLDER

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "EventLoopTicks.h"
#include "StudioWindow.h"
#include "Thumbnailer.h"

namespace {

QString Folder;       // from the command line
qsizetype Count = 0;  // the photos in it

// Long enough for the machine's other work to show in the idle loop's ticks,
// and the same whichever benchmark runs first.
constexpr double IdleSeconds = 10;

// Notes the first paint of a widget after armed.
class TPaintWatch : public QObject {
 public:
  bool Armed = false;
  qint64 PaintedNs = -1;
  const QElapsedTimer* Clock = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (Armed && PaintedNs < 0 && event->type() == QEvent::Paint) PaintedNs = Clock->nsecsElapsed();
    return QObject::eventFilter(watched, event);
  }
};

void BM_WindowAddFolder(benchmark::State& state) {
  for (auto _ : state) {
    TStudioWindow window;
    window.show();
    // The window settled on screen before the folder is added, as a person's would be.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QSet<QString> arrived;
    QObject::connect(window.findChild<TThumbnailer*>(), &TThumbnailer::Ready,
                     [&](const QString& key) { arrived.insert(key); });
    TItemListModel* model = window.Project()->Media();
    QElapsedTimer clock;
    TPaintWatch painted;
    painted.Clock = &clock;
    window.View(liMedia)->viewport()->installEventFilter(&painted);
    qint64 rowsNs = -1, thumbsNs = -1;
    clock.start();
    window.AddInputs({Folder});
    TTicks ticks = RunLoop(clock, [&] {
      if (rowsNs < 0 && model->rowCount() == Count) {
        rowsNs = clock.nsecsElapsed();
        painted.Armed = true;
      }
      if (thumbsNs < 0 && arrived.size() == Count) thumbsNs = clock.nsecsElapsed();
      return thumbsNs >= 0 && painted.PaintedNs >= 0;
    });
    Report(state, ticks, double(thumbsNs) / 1e9);
    state.counters["rows_s"] = double(rowsNs) / 1e9;
    state.counters["rows_painted_s"] = double(painted.PaintedNs) / 1e9;
    state.counters["thumbs_s"] = double(thumbsNs) / 1e9;
    state.counters["rows"] = model->rowCount();
  }
}

void BM_ThumbnailerAlone(benchmark::State& state) {
  const QDir folder(Folder);
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  for (auto _ : state) {
    TThumbnailer thumbnailer(QSize(160, 120));
    qsizetype ready = 0;
    QObject::connect(&thumbnailer, &TThumbnailer::Ready, [&] { ++ready; });
    QElapsedTimer clock;
    clock.start();
    // As the window asks them: the top rows last.
    for (qsizetype i = names.size() - 1; i >= 0; --i)
      thumbnailer.Request(folder.filePath(names[i]), folder.filePath(names[i]), 1);
    TTicks ticks = RunLoop(clock, [&] { return ready == names.size(); });
    Report(state, ticks, double(clock.nsecsElapsed()) / 1e9);
  }
}

void BM_IdleLoop(benchmark::State& state) {
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    TTicks ticks = RunLoop(clock, [&] { return clock.nsecsElapsed() / 1e9 >= IdleSeconds; });
    Report(state, ticks, double(clock.nsecsElapsed()) / 1e9);
  }
}

BENCHMARK(BM_WindowAddFolder)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ThumbnailerAlone)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleLoop)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_studio_window [benchmark flags] FOLDER\n");
    return 2;
  }
  Folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  Count = QDir(Folder).entryList(QDir::Files).size();
  if (Count == 0) {
    std::fprintf(stderr, "bench_studio_window: no photos in %s\n", argv[1]);
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
