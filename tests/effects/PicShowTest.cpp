#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Effects.h"
#include "PicShow.h"

namespace {

using namespace std::chrono_literals;
using TTime = TFramePacer::TTime;

TBitmap32 Solid(int32_t w, int32_t h, TColor c) { return TBitmap32(w, h, c); }

TBitmap32 Pattern(int32_t w, int32_t h, uint32_t seed) {
  TBitmap32 b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.Scanline(y)[x] = 0xFF000000u | ((x * 31 + y * 17 + seed) * 2654435761u >> 8);
  return b;
}

// The view on a clock of the test's own: a frame is drawn at each deadline
// the engine names, or, for a view too slow for its screen, as soon as the
// drawing of the one before lets it.
class PicShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    View.Clock = [this] { return Now; };
    View.SetSize(64, 48);
    View.OnStart = [this] { ++Starts; };
    View.OnComplete = [this] {
      ++Completes;
      AnimatingAtComplete = View.Animating();
    };
  }

  // Draws frames until the view stops animating, each taking drawTime;
  // returns the progress after each frame.
  std::vector<double> RunToEnd(TTime::duration drawTime = 0s) {
    std::vector<double> progress;
    while (View.Animating() && progress.size() < 10000) {
      // A frame already overdue is drawn at once.
      Now = std::max(Now, View.NextFrameDue());
      LastFrame = Now;
      View.Advance();
      progress.push_back(View.Progress());
      Now += drawTime;
    }
    return progress;
  }

  TTime Now = TTime(100s);
  TTime LastFrame;
  TPicShow View;
  int32_t Starts = 0;
  int32_t Completes = 0;
  bool AnimatingAtComplete = true;
};

// A transition lasts a second at any rate, one frame per refresh; a view
// that makes only every third refresh draws a third of the frames over the
// same second. The last frame is the picture, and it completes once.
TEST_F(PicShowTest, FramesFollowTheScreenAndTheTransitionLastsASecond) {
  struct TCase {
    double Rate;
    int32_t Every;  // refreshes each frame takes to draw
  };
  const TCase cases[] = {{25, 1}, {60, 1}, {120, 1}, {144, 1},
                         {25, 3}, {60, 3}, {120, 3}, {144, 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Rate << " Hz, a frame every " << c.Every << " refreshes");
    View.RefreshRate = c.Rate;
    View.Color = clRed;
    View.Style = 47;
    View.Picture = Pattern(40, 30, uint32_t(c.Rate));
    Completes = 0;
    const TTime started = Now;
    View.StartTransition();
    ASSERT_TRUE(View.Animating());
    const auto period = std::chrono::duration<double>(1 / c.Rate);
    // A frame that takes a little over two refreshes to draw misses two.
    const auto drawTime = std::chrono::duration_cast<TTime::duration>(period * (c.Every - 0.9));
    const std::vector<double> progress = RunToEnd(c.Every > 1 ? drawTime : 0s);
    const double seconds = std::chrono::duration<double>(LastFrame - started).count();

    EXPECT_EQ(Completes, 1);
    EXPECT_FALSE(AnimatingAtComplete);
    const int32_t frames = int32_t(progress.size());
    const int32_t wanted = int32_t(c.Rate) / c.Every;
    EXPECT_GE(frames, wanted - 1);
    EXPECT_LE(frames, wanted + 1);
    for (size_t k = 1; k < progress.size(); ++k) EXPECT_GT(progress[k], progress[k - 1]) << k;
    EXPECT_EQ(progress.back(), 1.0);
    // On time within 5 %; a slow view at most the refreshes it skips late.
    EXPECT_NEAR(seconds, 1.0, c.Every == 1 ? 0.05 : 0.05 + (c.Every - 1) / c.Rate);
    EXPECT_GE(seconds, 1.0);

    TBitmap32 wantedFrame = Solid(64, 48, clRed);
    wantedFrame.Draw(0, 0, View.Picture);
    EXPECT_TRUE(View.Frame() == wantedFrame);
    // Nothing more once it has completed.
    Now += 1s;
    View.Advance();
    EXPECT_EQ(Completes, 1);
  }
  EXPECT_EQ(Starts, 8);
}

TEST_F(PicShowTest, AFrameShowsTheProgressOfItsMoment) {
  View.Style = 1;
  View.Picture = Pattern(64, 48, 1);
  View.StartTransition();
  RunToEnd();
  const TBitmap32 shown = View.Frame();

  // The next transition starts from the shown image; a frame drawn late
  // shows the later moment, not the one it was due for.
  View.Style = 103;
  View.Picture = Pattern(64, 48, 2);
  const TTime started = Now;
  View.StartTransition();
  Now = started + 250ms;
  View.Advance();
  EXPECT_DOUBLE_EQ(View.Progress(), 0.25);
  TBitmap32 wanted;
  RenderTransition(shown, View.Picture, 103, 0.25, wanted);
  EXPECT_TRUE(View.Frame() == wanted);
  // The next refresh, not the one after the deadline the frame was due for.
  EXPECT_NEAR(std::chrono::duration<double>(View.NextFrameDue() - started).count(), 16 / 60.0,
              1e-6);
  RunToEnd();
  EXPECT_EQ(Completes, 2);
}

TEST_F(PicShowTest, StepAndDelayGiveTheLength) {
  View.Style = 5;
  View.Step = 50;
  View.Delay = 30;
  View.Picture = Pattern(64, 48, 3);
  const TTime started = Now;
  View.StartTransition();
  RunToEnd();
  EXPECT_EQ(Now - started, 60ms);
}

TEST_F(PicShowTest, ASmallerPictureAfterAWholeOneKeepsNoneOfItsPixels) {
  // The start and target images are reused from one transition to the next:
  // the second target must be the colour around the new picture throughout.
  View.Style = 1;
  View.Picture = Pattern(64, 48, 1);
  View.StartTransition();
  RunToEnd();
  const TBitmap32 shown = View.Frame();

  View.Color = clBlue;
  View.Style = 47;
  View.Picture = Pattern(40, 30, 2);
  const TTime started = Now;
  View.StartTransition();
  TBitmap32 target = Solid(64, 48, clBlue);
  target.Draw(0, 0, View.Picture);
  Now = started + 500ms;
  View.Advance();
  TBitmap32 wanted;
  RenderTransition(shown, target, 47, 0.5, wanted);
  EXPECT_TRUE(View.Frame() == wanted);
  RunToEnd();
  EXPECT_TRUE(View.Frame() == target);
}

TEST_F(PicShowTest, StyleZeroShowsThePictureInOneFrameAtOnce) {
  View.Style = 0;
  View.Picture = Pattern(64, 48, 3);
  const TTime started = Now;
  View.StartTransition();
  EXPECT_EQ(View.NextFrameDue(), started);
  EXPECT_EQ(RunToEnd(), std::vector<double>{1.0});
  EXPECT_EQ(Completes, 1);
  EXPECT_TRUE(View.Frame() == View.Picture);
}

// The window's way: each frame drawn in whole rows straight into the image
// it keeps (rows of the changed area only), and only the changed area sent
// on to the screen. The screen shows every frame exactly, ends on the
// picture, and each transition completes once, back to back, at the
// screen's pace and at a third of it.
TEST_F(PicShowTest, AnOwnerSendingOnlyTheChangedAreaShowsEveryFrame) {
  const int32_t w = 64, h = 48;
  TBitmap32 kept = View.Frame(), screen = View.Frame();
  std::vector<TRect> area;
  auto send = [&](const TBitmap32& from) {
    for (const TRect& r : area)
      for (int32_t y = r.Top; y < r.Bottom; ++y)
        std::copy_n(from.Scanline(y) + r.Left, r.Width(), screen.Scanline(y) + r.Left);
  };
  int32_t transitions = 0;
  for (const int32_t every : {1, 3})
    for (const uint8_t style : {1, 7, 53, 99, 103, 127, 0}) {
      SCOPED_TRACE(testing::Message() << "style " << int32_t(style) << " every " << every);
      View.Style = style;
      View.Picture = Pattern(w, h, style + 10 * every);
      View.StartTransition();
      ++transitions;
      while (View.Animating()) {
        Now = View.NextFrameDue() + (every - 1) * 17ms;
        View.Advance(false);
        View.TakeChangedArea(area);
        int32_t top = h, bottom = 0;
        for (const TRect& r : area) top = std::min(top, r.Top), bottom = std::max(bottom, r.Bottom);
        if (View.Animating()) {
          View.RenderFrameInto(TFrameBand(kept).Rows(top, bottom));
          send(kept);
          View.CatchUpFrame();
        } else {
          send(View.Frame());
          kept = View.Frame();
        }
        ASSERT_TRUE(screen == View.Frame()) << "at " << View.Progress();
      }
      EXPECT_TRUE(screen == View.Picture);
      EXPECT_EQ(Completes, transitions);
    }
}

TEST_F(PicShowTest, AStopMidwayRaisesNothingAndKeepsTheFrame) {
  View.Style = 99;
  View.Picture = Pattern(64, 48, 4);
  View.StartTransition();
  for (int32_t i = 0; i < 20; ++i) {
    Now = View.NextFrameDue();
    View.Advance();
  }
  const TBitmap32 before = View.Frame();
  EXPECT_FALSE(before == View.Picture);
  View.StopTransition();
  EXPECT_FALSE(View.Animating());
  // A frame that was due before the stop arrives after it.
  Now += 2s;
  View.Advance();
  EXPECT_EQ(Completes, 0);
  EXPECT_TRUE(View.Frame() == before);
}

TEST_F(PicShowTest, StartIsIgnoredWhileAnimatingOrWithoutPicture) {
  View.StartTransition();  // no picture yet
  EXPECT_FALSE(View.Animating());
  EXPECT_EQ(Starts, 0);

  View.Style = 3;
  View.Picture = Pattern(64, 48, 5);
  const TBitmap32 first = View.Picture;
  View.StartTransition();
  View.Picture = Pattern(64, 48, 6);
  View.Style = 0;
  View.StartTransition();  // ignored: the first transition runs on unchanged
  EXPECT_EQ(RunToEnd().size(), 60u);
  EXPECT_EQ(Completes, 1);
  EXPECT_EQ(Starts, 1);
  EXPECT_TRUE(View.Frame() == first);
}

TEST_F(PicShowTest, ClearFrameOnlyWhenNotAnimating) {
  View.Color = clBlue;
  View.Style = 5;
  View.Picture = Pattern(64, 48, 7);
  View.StartTransition();
  Now = View.NextFrameDue();
  View.Advance();
  const TBitmap32 frame = View.Frame();
  View.ClearFrame();
  EXPECT_TRUE(View.Frame() == frame);
  RunToEnd();
  EXPECT_TRUE(View.Frame() == View.Picture);
  View.ClearFrame();
  EXPECT_TRUE(View.Frame() == Solid(64, 48, clBlue));
}

}  // namespace
