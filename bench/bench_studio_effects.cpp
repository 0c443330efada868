// The studio's effects grid: the time to build it and paint its first screen
// of tiles, next to a plain icon list of the same 128 names; the cost of one
// animated tile frame, next to a plain copy of a tile; and the processor time
// a second of the grid takes while idle and while one tile plays.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QMouseEvent>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <ctime>

#include "Effects.h"
#include "EffectsPicker.h"

namespace {

constexpr QSize WindowSize{1100, 700};

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Made, laid out and painted once: what opening the page costs.
void BuildGrid(benchmark::State& state) {
  for (auto _ : state) {
    TEffectsPicker picker;
    picker.resize(WindowSize);
    benchmark::DoNotOptimize(picker.grab());
  }
}

void PlainIconList(benchmark::State& state) {
  QStringList names;
  for (int style = 1; style <= EffectCount; ++style)
    names << QString::fromUtf8(EffectTable()[style - 1].Name);
  for (auto _ : state) {
    QStringListModel model(names);
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(WindowSize);
    benchmark::DoNotOptimize(view.grab());
  }
}

// One frame of a playing tile: the effect drawn at tile size and the tile
// painted, every effect in turn.
void AnimatedFrame(benchmark::State& state) {
  TEffectsPicker picker;
  picker.resize(WindowSize);
  picker.show();
  QListView* grid = picker.findChild<QListView*>("EffectsGrid");
  const QRect tile = grid->visualRect(grid->model()->index(1, 0));
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    benchmark::DoNotOptimize(picker.TileFrame(frame % EffectCount + 1, (frame % 59 + 1) / 60.0));
    grid->viewport()->repaint(tile);
  }
}

void CopyTile(benchmark::State& state) {
  const QImage from(TEffectsPicker::TileSize, QImage::Format_RGB32);
  for (auto _ : state) {
    QImage to(TEffectsPicker::TileSize, QImage::Format_RGB32);
    std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
    benchmark::DoNotOptimize(to.bits());
  }
}

// A second of the page shown, with one tile under the pointer or none: the
// processor time spent is the counter.
void SecondShown(benchmark::State& state, bool hovered) {
  TEffectsPicker picker;
  picker.resize(WindowSize);
  picker.show();
  if (!QTest::qWaitForWindowExposed(&picker)) return state.SkipWithError("no window");
  QListView* grid = picker.findChild<QListView*>("EffectsGrid");
  QTest::qWait(100);
  if (hovered) {
    const QPointF at = grid->visualRect(grid->model()->index(53, 0)).center();
    QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
  }
  double cpu = 0;
  for (auto _ : state) {
    const double began = ProcessCpuMs();
    // An event loop that sleeps when nothing is due, as the studio's does.
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    cpu += ProcessCpuMs() - began;
  }
  state.counters["cpu_ms_per_s"] = cpu / double(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("PlainIconList", PlainIconList)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BuildGrid", BuildGrid)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CopyTile", CopyTile)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("AnimatedFrame", AnimatedFrame)->Unit(benchmark::kMicrosecond);
  for (const bool hovered : {false, true})
    benchmark::RegisterBenchmark(hovered ? "SecondShown/hovered" : "SecondShown/idle", SecondShown,
                                 hovered)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
