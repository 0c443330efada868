#pragma once
// How late a window's event loop gets while work goes on: a timer every 10 ms
// notes each gap between its ticks. The studio's benchmarks share it.

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <algorithm>
#include <functional>
#include <vector>

struct TTicks {
  std::vector<qint64> GapsNs;
  qint64 LongestAtNs = 0;  // when the longest gap ended, from the start
  qint64 Longest() const {
    return GapsNs.empty() ? 0 : *std::max_element(GapsNs.begin(), GapsNs.end());
  }
  // The gap that 99 in 100 ticks stay within.
  qint64 Percentile99() {
    if (GapsNs.empty()) return 0;
    auto at = GapsNs.begin() + std::ptrdiff_t(GapsNs.size() * 99 / 100);
    std::nth_element(GapsNs.begin(), at, GapsNs.end());
    return *at;
  }
};

// Runs the event loop until done() holds, ticking every 10 ms; clock is the
// run's own, started before its work began.
inline TTicks RunLoop(const QElapsedTimer& clock, const std::function<bool()>& done) {
  TTicks ticks;
  QEventLoop loop;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QElapsedTimer since;
  qint64 longest = -1;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 gap = since.nsecsElapsed();
    since.restart();
    ticks.GapsNs.push_back(gap);
    if (gap > longest) {
      longest = gap;
      ticks.LongestAtNs = clock.nsecsElapsed();
    }
    if (done()) loop.quit();
  });
  since.start();
  timer.start(10);
  loop.exec();
  return ticks;
}

inline void Report(benchmark::State& state, TTicks& ticks, double seconds) {
  state.SetIterationTime(seconds);
  state.counters["longest_gap_ms"] = double(ticks.Longest()) / 1e6;
  state.counters["longest_gap_at_s"] = double(ticks.LongestAtNs) / 1e9;
  state.counters["p99_gap_ms"] = double(ticks.Percentile99()) / 1e6;
  state.counters["ticks"] = double(ticks.GapsNs.size());
}
