// Time per frame of every transition effect at 1080p and 2160p, next to a
// plain copy of one frame measured in the same run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>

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

void Effect(benchmark::State& state, uint8_t style, int32_t height) {
  const TBitmap32& start = Picture(height, 0);
  const TBitmap32& target = Picture(height, 1);
  TBitmap32 out(start.Width(), start.Height());
  // Frames 4..96 as a transition shows them; the first call also builds any
  // lookup table the effect keeps per size.
  RenderTransition(start, target, style, 50, out);
  int32_t progress = 0;
  for (auto _ : state) {
    progress = progress >= 96 ? 4 : progress + 4;
    RenderTransition(start, target, style, progress, out);
    benchmark::DoNotOptimize(out.Bits());
    benchmark::ClobberMemory();
  }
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
    for (int32_t style = 1; style <= EffectCount; ++style)
      benchmark::RegisterBenchmark(
          ("Effect/" + std::to_string(style) + "/" + std::to_string(height)).c_str(), Effect,
          uint8_t(style), height)
          ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
