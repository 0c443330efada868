// The studio filling the thumbnails of a folder of photos: the time until
// the last one is in, and how late the window's event loop got meanwhile (a
// timer every 10 ms notes each gap between its ticks). Next to it, in the
// same run: the same loop left idle for as long (what the machine's load
// alone does to the ticks), and a tenth of the photos decoded and shrunk one
// after another on one thread (the work itself, without the thumbnailer).
// scripts/bench-thumbnails makes the folder and runs this.
// usage: bench_thumbnails [benchmark flags] FOLDER

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "EventLoopTicks.h"
#include "Pictures.h"
#include "SaverMaker.h"
#include "Thumbnailer.h"

namespace {

const QSize Box(160, 120);
QStringList Photos;  // from the command line

// Processor seconds of every thread of this process so far: on a machine
// shared with others, what the work took of the cores it got.
double ProcessSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double FillSeconds = 1;  // the idle loop runs as long as the last fill took

void BM_FillFolder(benchmark::State& state) {
  for (auto _ : state) {
    TThumbnailer thumbnailer(Box);
    std::vector<QImage> thumbnails(size_t(Photos.size()));
    int ready = 0, problems = 0;
    QObject::connect(&thumbnailer, &TThumbnailer::Ready,
                     [&](const QString& key, const QImage& image, double, const QString& problem) {
                       thumbnails[size_t(key.toInt())] = image;
                       problems += !problem.isEmpty();
                       ++ready;
                     });
    const double cpuBefore = ProcessSeconds();
    QElapsedTimer clock;
    clock.start();
    // A folder lists in name order; the rows come into view from the top.
    for (int i = int(Photos.size()) - 1; i >= 0; --i)
      thumbnailer.Request(QString::number(i), Photos[i], 1);
    TTicks ticks = RunLoop(clock, [&] { return ready == Photos.size(); });
    FillSeconds = double(clock.nsecsElapsed()) / 1e9;
    Report(state, ticks, FillSeconds);
    state.counters["cpu_s"] = ProcessSeconds() - cpuBefore;
    state.counters["photos"] = ready;
    state.counters["ms_per_photo"] = FillSeconds * 1e3 / ready;
    state.counters["problems"] = problems;
  }
}

void BM_IdleLoop(benchmark::State& state) {
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    TTicks ticks = RunLoop(clock, [&] { return clock.nsecsElapsed() / 1e9 >= FillSeconds; });
    Report(state, ticks, double(clock.nsecsElapsed()) / 1e9);
  }
}

// Every tenth photo: the cost per photo without taking the shared machine for
// as long again as the fill.
void BM_DecodeOneThread(benchmark::State& state) {
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    for (qsizetype i = 0; i < Photos.size(); i += 10, ++done) {
      const QString& photo = Photos[i];
      const TBitmap32 picture =
          LoadPhoto(QFile::encodeName(photo).toStdString(), Box.width(), Box.height());
      const QSize fitted =
          QSize(picture.Width(), picture.Height()).scaled(Box, Qt::KeepAspectRatio);
      benchmark::DoNotOptimize(ShrinkPicture(picture, fitted.width(), fitted.height()));
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    state.counters["photos"] = done;
    state.counters["ms_per_photo"] = seconds * 1e3 / done;
  }
}

BENCHMARK(BM_FillFolder)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleLoop)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_DecodeOneThread)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_thumbnails [benchmark flags] FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
    Photos << folder.filePath(name);
  if (Photos.isEmpty()) {
    std::fprintf(stderr, "bench_thumbnails: no photos in %s\n", argv[1]);
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
