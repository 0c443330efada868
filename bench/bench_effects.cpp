// Time per frame of every transition effect at 1080p and 2160p, on one core
// and in two bands side by side, next to a plain copy of one frame measured
// in the same run; and the share of the screen a frame of each sends on.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Effects.h"

namespace {

// Two busy pictures so no effect gets an easy ride on flat colour.
const TBitmap32& Picture(int32_t height, int32_t which) {
  static std::map<std::pair<int32_t, int32_t>, TBitmap32> pictures;
  TBitmap32& b = pictures[{height, which}];
  if (b.Empty()) {
    const int32_t width = height * 16 / 9;
    b.SetSize(width, height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        b.Scanline(y)[x] =
            0xFF000000u | ((uint32_t(x) * 2654435761u ^ uint32_t(y + which) * 40503u) >> 8);
  }
  return b;
}

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Pixels inside any of the rectangles, overlaps counted once.
double UnionPixels(const std::vector<TRect>& rects) {
  std::set<int32_t> edges;
  for (const TRect& r : rects) edges.insert({r.Top, r.Bottom});
  double pixels = 0;
  for (auto y = edges.begin(); y != edges.end() && std::next(y) != edges.end(); ++y) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (const TRect& r : rects)
      if (r.Top <= *y && r.Bottom > *y) spans.emplace_back(r.Left, r.Right);
    std::sort(spans.begin(), spans.end());
    int32_t reached = INT32_MIN, covered = 0;
    for (const auto& [left, right] : spans) {
      covered += std::max(0, right - std::max(left, reached));
      reached = std::max(reached, right);
    }
    pixels += double(covered) * (*std::next(y) - *y);
  }
  return pixels;
}

// The mean share of the frame that the changed areas of a one-second
// transition at 60 Hz cover.
double AreaShare(uint8_t style, int32_t width, int32_t height) {
  std::vector<TRect> area;
  double pixels = 0;
  for (int32_t frame = 1; frame <= 60; ++frame) {
    ChangedArea(style, width, height, (frame - 1) / 60.0, frame / 60.0, area);
    pixels += UnionPixels(area);
  }
  return pixels / 60 / (double(width) * height);
}

// The frames of a one-second transition at 60 Hz, drawn in as many bands
// side by side as slices says; the worst frame is reported next to the mean,
// against the 16.7 ms a 60 Hz refresh leaves. Counters go only on the
// effects, so the report is console, not CSV.
void Effect(benchmark::State& state, uint8_t style, int32_t height, int32_t slices) {
  const TBitmap32& start = Picture(height, 0);
  const TBitmap32& target = Picture(height, 1);
  TBitmap32 out(start.Width(), start.Height());
  // The first call also builds any lookup table the effect keeps per size.
  RenderTransition(start, target, style, 0.5, out);
  int32_t frame = 0;
  double worst = 0, worstCpu = 0;
  for (auto _ : state) {
    frame = frame % 59 + 1;
    const auto began = std::chrono::steady_clock::now();
    const double cpuBegan = ProcessCpuMs();
    RenderTransition(start, target, style, frame / 60.0, TFrameBand(out), slices);
    worstCpu = std::max(worstCpu, ProcessCpuMs() - cpuBegan);
    worst = std::max(
        worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                   .count());
    benchmark::DoNotOptimize(out.Bits());
    benchmark::ClobberMemory();
  }
  // On a loaded machine the wall time of a frame is mostly waiting for a
  // core; the processor time all threads spent on it is its cost.
  state.counters["worst_ms"] = worst;
  state.counters["worst_cpu_ms"] = worstCpu;
  state.counters["area_share"] = AreaShare(style, start.Width(), start.Height());
}

void CopyFrame(benchmark::State& state, int32_t height) {
  const TBitmap32& start = Picture(height, 0);
  TBitmap32 out(start.Width(), start.Height());
  for (auto _ : state) {
    std::memcpy(out.Bits(), start.Bits(),
                size_t(start.Width()) * start.Height() * sizeof(uint32_t));
    benchmark::DoNotOptimize(out.Bits());
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int32_t height : {1080, 2160}) {
    benchmark::RegisterBenchmark(("CopyFrame/" + std::to_string(height)).c_str(), CopyFrame, height)
        ->Unit(benchmark::kMicrosecond);
    for (int32_t slices : {1, 2})
      for (int32_t style = 1; style <= EffectCount; ++style)
        benchmark::RegisterBenchmark(("Effect/" + std::to_string(style) + "/" +
                                      std::to_string(height) + "/slices:" + std::to_string(slices))
                                         .c_str(),
                                     Effect, uint8_t(style), height, slices)
            ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
