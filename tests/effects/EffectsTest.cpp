#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Effects.h"
#include "effects/EffectKit.h"

namespace {

// Two pictures that differ everywhere and carry detail in every region, so
// a misplaced row, column or block shows up in a comparison.
TBitmap32 MakeStart(int32_t w, int32_t h) {
  TBitmap32 b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.Scanline(y)[x] = 0xFF000000u | uint32_t(x * 255 / std::max(1, w - 1)) << 16 |
                         uint32_t(y * 255 / std::max(1, h - 1)) << 8 |
                         uint32_t((x * 7 + y * 13) % 64);
  return b;
}

TBitmap32 MakeTarget(int32_t w, int32_t h) {
  TBitmap32 b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t ring =
          uint32_t((x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2)) / 40 % 2;
      b.Scanline(y)[x] = 0xFF000000u | (ring ? 0xE0u : 0x30u) << 16 |
                         uint32_t(200 - y * 150 / std::max(1, h)) << 8 | uint32_t(128 + x % 96);
    }
  return b;
}

std::string Label(const TEffect& e) { return std::to_string(e.Number) + " " + e.Name; }

TEST(EffectTable, NumbersRunOneTo127WithDistinctNames) {
  std::set<std::string> names;
  for (int32_t i = 0; i < EffectCount; ++i) {
    const TEffect& e = EffectTable()[i];
    EXPECT_EQ(e.Number, i + 1);
    ASSERT_NE(e.Name, nullptr);
    EXPECT_NE(std::string(e.Name), "");
    EXPECT_TRUE(names.insert(e.Name).second) << "duplicate name " << e.Name;
    EXPECT_NE(e.Kernel, nullptr);
  }
}

TEST(EffectTable, StylesAboveTheTableWrapRound) {
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {1, 1}, {5, 5}, {127, 127}, {128, 1}, {129, 2}, {200, 73}, {254, 127}, {255, 1}};
  for (const auto& [style, number] : cases)
    EXPECT_EQ(EffectForStyle(uint8_t(style)).Number, number) << "style " << style;
}

TEST(EffectTable, StyleZeroRendersTheTargetWhole) {
  const TBitmap32 start = MakeStart(40, 30), target = MakeTarget(40, 30);
  for (double progress : {0.0, 0.04, 0.5}) {
    TBitmap32 out;
    RenderTransition(start, target, 0, progress, out);
    EXPECT_TRUE(out == target) << "progress " << progress;
  }
}

// A frame full of a colour neither picture has: unwritten pixels show.
TBitmap32 Unwritten(int32_t w, int32_t h) { return TBitmap32(w, h, RGB(1, 2, 3)); }

// Every kernel on sizes from a typical thumbnail down to a single pixel:
// the start at 0, exactly the target at 1, every pixel written in between.
TEST(Effects, ShowStartAtZeroAndExactlyTheTargetAtOne) {
  const std::vector<std::pair<int32_t, int32_t>> sizes = {{192, 108}, {37, 23}, {5, 61}, {1, 1}};
  for (const auto& [w, h] : sizes) {
    const TBitmap32 start = MakeStart(w, h), target = MakeTarget(w, h);
    for (int32_t i = 0; i < EffectCount; ++i) {
      const TEffect& e = EffectTable()[i];
      SCOPED_TRACE(Label(e) + " at " + std::to_string(w) + "x" + std::to_string(h));
      TBitmap32 out = Unwritten(w, h);
      e.Kernel(start, target, 0, TFrameBand(out));
      EXPECT_TRUE(out == start) << "progress 0";
      out = Unwritten(w, h);
      e.Kernel(start, target, 1, TFrameBand(out));
      EXPECT_TRUE(out == target) << "progress 1";
      for (double progress : {0.01, 0.33, 0.5, 0.99}) {
        out = Unwritten(w, h);
        e.Kernel(start, target, progress, TFrameBand(out));
        bool untouched = false;
        for (int32_t y = 0; y < h && !untouched; ++y)
          for (int32_t x = 0; x < w && !untouched; ++x)
            untouched = out.PixelAt(x, y) == ColorToPixel(RGB(1, 2, 3));
        EXPECT_FALSE(untouched) << "pixel left unwritten at progress " << progress;
      }
    }
  }
}

TEST(Effects, EveryEffectGivesItsOwnFrameHalfway) {
  const TBitmap32 start = MakeStart(192, 108), target = MakeTarget(192, 108);
  std::map<std::vector<uint32_t>, int32_t> seen;
  for (int32_t i = 0; i < EffectCount; ++i) {
    const TEffect& e = EffectTable()[i];
    TBitmap32 out;
    RenderTransition(start, target, uint8_t(e.Number), 0.5, out);
    EXPECT_FALSE(out == start) << Label(e) << " still shows the start halfway";
    EXPECT_FALSE(out == target) << Label(e) << " already shows the target halfway";
    std::vector<uint32_t> pixels(out.Bits(), out.Bits() + size_t(out.Width()) * out.Height());
    const auto [it, fresh] = seen.emplace(std::move(pixels), e.Number);
    EXPECT_TRUE(fresh) << Label(e) << " gives the same frame as effect " << it->second;
  }
}

// A frame drawn in bands, each on its own and some on threads of the pool,
// is the frame drawn whole: no kernel reads what another band writes or
// writes outside its own band. Band edges fall inside cells, blocks and
// the rows a stretch repeats.
TEST(Effects, AFrameDrawnInBandsIsTheFrameDrawnWhole) {
  const int32_t w = 97, h = 61;
  const TBitmap32 start = MakeStart(w, h), target = MakeTarget(w, h);
  for (int32_t style = 0; style <= EffectCount; ++style) {
    for (double progress : {0.3, 0.5, 0.8}) {
      SCOPED_TRACE(testing::Message() << "style " << style << " at " << progress);
      TBitmap32 whole;
      RenderTransition(start, target, uint8_t(style), progress, whole);
      TBitmap32 banded = Unwritten(w, h);
      for (const auto& [top, bottom] : {std::pair{0, 7}, {7, 8}, {8, 33}, {33, 61}})
        RenderTransition(start, target, uint8_t(style), progress,
                         TFrameBand(banded).Rows(top, bottom));
      EXPECT_TRUE(banded == whole) << "bands one after another";
      banded = Unwritten(w, h);
      RenderTransition(start, target, uint8_t(style), progress, TFrameBand(banded), 5);
      EXPECT_TRUE(banded == whole) << "five bands side by side";
    }
  }
}

// A view that sends the screen only the changed area of each frame shows
// exactly the frame, frame by frame: small steps as at a fast refresh,
// large ones as after missed refreshes, and the step to the end. Sizes odd
// and even, wide and narrow, put edges between pixels and cells in parts.
TEST(ChangedArea, PresentingOnlyItShowsEveryFrameWhole) {
  std::vector<double> steps;
  for (double p = 0, step = 0.004; p < 1; p += step, step = step < 0.06 ? step * 1.7 : 0.004)
    steps.push_back(p);
  steps.push_back(1);
  for (const auto& [w, h] : {std::pair{97, 61}, {320, 180}, {123, 250}}) {
    const TBitmap32 start = MakeStart(w, h), target = MakeTarget(w, h);
    for (int32_t style = 0; style <= EffectCount; ++style) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " style " << style);
      // The screen starts with the frame at 0, the start image for an effect.
      TBitmap32 screen, frame;
      RenderTransition(start, target, uint8_t(style), 0, screen);
      std::vector<TRect> area;
      double shown = 0;
      for (const double progress : steps) {
        RenderTransition(start, target, uint8_t(style), progress, frame);
        ChangedArea(uint8_t(style), w, h, shown, progress, area);
        for (size_t i = 0; i < area.size(); ++i) {
          const TRect& r = area[i];
          ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= w && r.Bottom <= h);
          ASSERT_TRUE(r.Right > r.Left && r.Bottom > r.Top);
          if (i > 0) {
            const TRect& before = area[i - 1];
            const bool sameBand = r.Top == before.Top && r.Bottom == before.Bottom;
            ASSERT_TRUE(sameBand ? r.Left > before.Right : r.Top >= before.Bottom)
                << "not in bands at rectangle " << i;
          }
          for (int32_t y = r.Top; y < r.Bottom; ++y)
            std::memcpy(screen.Scanline(y) + r.Left, frame.Scanline(y) + r.Left,
                        size_t(r.Width()) * 4);
        }
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(screen.Scanline(y)[x], frame.Scanline(y)[x])
                << "pixel " << x << "," << y << " from " << shown << " to " << progress;
        shown = progress;
      }
      ChangedArea(uint8_t(style), w, h, 1, 1, area);
      EXPECT_TRUE(area.empty()) << "the same progress changes something";
    }
  }
}

}  // namespace

// What a style keeps per frame size is built by preparing it, so that its
// first frame builds nothing: each style at a size of its own, which no
// other test has used.
TEST(Effects, APreparedStyleBuildsNothingAtItsFirstFrame) {
  int32_t preparedSome = 0;
  for (int32_t style = 1; style <= EffectCount; ++style) {
    const int32_t w = 300 + style, h = 7;
    SCOPED_TRACE(Label(EffectForStyle(uint8_t(style))));
    const int64_t before = fx::ThresholdMapsBuilt();
    PrepareTransition(uint8_t(style), w, h);
    const int64_t prepared = fx::ThresholdMapsBuilt();
    preparedSome += prepared > before;
    const TBitmap32 start = MakeStart(w, h), target = MakeTarget(w, h);
    TBitmap32 out;
    RenderTransition(start, target, uint8_t(style), 0.5, out);
    EXPECT_EQ(fx::ThresholdMapsBuilt(), prepared);
  }
  EXPECT_GT(preparedSome, 0) << "no effect built a map when prepared";
}
namespace {

// Rows are composed from spans with fractional ends: black start, white
// target, so each output byte shows the target's share of its pixel.
std::vector<int32_t> Compose(const std::vector<fx::TSpan>& list, int32_t w) {
  const std::vector<uint32_t> start(size_t(w), 0xFF000000u), target(size_t(w), 0xFFFFFFFFu);
  std::vector<uint32_t> out(size_t(w), 0);
  fx::TRowSpans spans;
  for (const fx::TSpan& s : list) spans.AddRamp(s.A, s.B, s.Alpha, s.AlphaEnd);
  fx::ComposeRow(start.data(), target.data(), out.data(), w, spans);
  std::vector<int32_t> shares;
  for (uint32_t p : out) shares.push_back(int32_t(p & 0xFF));
  return shares;
}

TEST(ComposeRow, PartlyCoveredPixelsBlendAndMeetingSpansLeaveNoSeam) {
  struct TCase {
    const char* What;
    std::vector<fx::TSpan> Spans;
    std::vector<int32_t> Shares;
  };
  const std::vector<TCase> cases = {
      {"whole pixels", {{1, 3, 256, 256}}, {0, 255, 255, 0, 0}},
      {"half pixels at both ends", {{0.5f, 2.5f, 256, 256}}, {127, 255, 127, 0, 0}},
      // Different opacities keep the two spans apart.
      {"two spans meeting inside a pixel",
       {{0, 2.25f, 256, 256}, {2.25f, 5, 255, 255}},
       {255, 255, 254, 254, 254}},
      {"a span inside one pixel", {{1.25f, 1.75f, 256, 256}}, {0, 127, 0, 0, 0}},
      {"half opacity", {{0, 5, 128, 128}}, {127, 127, 127, 127, 127}},
      {"ramp from nothing to full", {{0, 5, 0, 256}}, {25, 76, 127, 178, 229}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Compose(c.Spans, 5), c.Shares) << c.What;
}

}  // namespace
