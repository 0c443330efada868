#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Effects.h"
#include "PicShow.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Stands in for the window's event queue: the worker posts, the test thread
// (the view's owner) takes the posts and calls Advance.
class TPump {
 public:
  void Post() {
    std::lock_guard<std::mutex> guard(Lock);
    ++Due;
    Times.push_back(Clock::now());
    Ready.notify_all();
  }
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(Lock);
    if (!Ready.wait_for(lock, timeout, [this] { return Due > 0; })) return false;
    --Due;
    return true;
  }
  int32_t Posts() {
    std::lock_guard<std::mutex> guard(Lock);
    return int32_t(Times.size());
  }
  std::vector<Clock::time_point> PostTimes() {
    std::lock_guard<std::mutex> guard(Lock);
    return Times;
  }

 private:
  std::mutex Lock;
  std::condition_variable Ready;
  int32_t Due = 0;
  std::vector<Clock::time_point> Times;
};

TBitmap32 Solid(int32_t w, int32_t h, TColor c) { return TBitmap32(w, h, c); }

TBitmap32 Pattern(int32_t w, int32_t h, uint32_t seed) {
  TBitmap32 b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.Scanline(y)[x] = 0xFF000000u | ((x * 31 + y * 17 + seed) * 2654435761u >> 8);
  return b;
}

class PicShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    View.SetSize(64, 48);
    View.Delay = 2;
    View.OnFrameDue = [this] { Pump.Post(); };
    View.OnComplete = [this] {
      ++Completes;
      AnimatingAtComplete = View.Animating();
    };
  }

  // Pumps frames until the view stops animating; returns the progress after
  // each frame.
  std::vector<int32_t> RunToEnd() {
    std::vector<int32_t> progress;
    while (View.Animating()) {
      if (!Pump.Wait(5s)) {
        ADD_FAILURE() << "no frame came";
        break;
      }
      View.Advance();
      progress.push_back(View.Progress());
    }
    return progress;
  }

  TPump Pump;
  TPicShow View;
  int32_t Completes = 0;
  bool AnimatingAtComplete = true;
};

TEST_F(PicShowTest, RunsStepByStepAndCompletesOnceWithThePictureAtTopLeft) {
  View.Color = clRed;
  View.Style = 47;
  View.Picture = Pattern(40, 30, 1);
  const auto started = Clock::now();
  View.StartTransition();
  EXPECT_TRUE(View.Animating());

  std::vector<int32_t> expected;
  for (int32_t p = 4; p <= 100; p += 4) expected.push_back(p);
  EXPECT_EQ(RunToEnd(), expected);
  EXPECT_EQ(Completes, 1);
  EXPECT_FALSE(AnimatingAtComplete);

  // Unscaled at the top-left corner, the view's colour around it.
  TBitmap32 wanted = Solid(64, 48, clRed);
  wanted.Draw(0, 0, View.Picture);
  EXPECT_TRUE(View.Frame() == wanted);

  // Frame k is due no sooner than k delays after the start.
  const auto times = Pump.PostTimes();
  ASSERT_EQ(times.size(), 25u);
  for (size_t k = 0; k < times.size(); ++k)
    EXPECT_GE(times[k] - started, std::chrono::milliseconds(View.Delay) * int32_t(k + 1)) << k;

  // Nothing more comes once it has completed.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Pump.Posts(), 25);
  View.Advance();
  EXPECT_EQ(Completes, 1);
}

TEST_F(PicShowTest, NextTransitionStartsFromTheShownImage) {
  View.Style = 1;
  View.Picture = Pattern(64, 48, 1);
  View.StartTransition();
  RunToEnd();
  const TBitmap32 shown = View.Frame();

  View.Style = 103;
  View.Step = 10;
  View.Picture = Pattern(64, 48, 2);
  View.StartTransition();
  ASSERT_TRUE(Pump.Wait(5s));
  View.Advance();
  TBitmap32 wanted;
  RenderTransition(shown, View.Picture, 103, 10, wanted);
  EXPECT_TRUE(View.Frame() == wanted);
  EXPECT_EQ(RunToEnd().size(), 9u);  // 20 .. 100
  EXPECT_EQ(Completes, 2);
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
  View.Step = 50;
  View.Picture = Pattern(40, 30, 2);
  View.StartTransition();
  TBitmap32 target = Solid(64, 48, clBlue);
  target.Draw(0, 0, View.Picture);
  ASSERT_TRUE(Pump.Wait(5s));
  View.Advance();
  TBitmap32 wanted;
  RenderTransition(shown, target, 47, 50, wanted);
  EXPECT_TRUE(View.Frame() == wanted);
  RunToEnd();
  EXPECT_TRUE(View.Frame() == target);
}

TEST_F(PicShowTest, StyleZeroShowsThePictureInOneFrame) {
  View.Style = 0;
  View.Picture = Pattern(64, 48, 3);
  View.StartTransition();
  EXPECT_EQ(RunToEnd(), std::vector<int32_t>{100});
  EXPECT_EQ(Completes, 1);
  EXPECT_TRUE(View.Frame() == View.Picture);
}

TEST_F(PicShowTest, StopEndsTheWorkerAndNoCompletionFollows) {
  // The worker holds its own copy of the frame handler; once the worker has
  // ended, only the test's reference to the token is left.
  auto token = std::make_shared<int>(0);
  View.OnFrameDue = [this, token] { Pump.Post(); };
  View.Style = 99;
  View.Picture = Pattern(64, 48, 4);
  View.StartTransition();
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(Pump.Wait(5s));
    View.Advance();
  }
  // Leave a frame due but not drawn, as a queued event would be.
  ASSERT_TRUE(Pump.Wait(5s));
  const TBitmap32 before = View.Frame();
  View.StopTransition();
  EXPECT_FALSE(View.Animating());
  View.OnFrameDue = nullptr;
  EXPECT_EQ(token.use_count(), 1);

  const int32_t posts = Pump.Posts();
  View.Advance();  // the stale event arrives after the stop
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(Pump.Posts(), posts);
  EXPECT_EQ(Completes, 0);
  EXPECT_TRUE(View.Frame() == before);
}

TEST_F(PicShowTest, StartIsIgnoredWhileAnimatingOrWithoutPicture) {
  View.StartTransition();  // no picture yet
  EXPECT_FALSE(View.Animating());
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(Pump.Posts(), 0);

  View.Style = 3;
  View.Picture = Pattern(64, 48, 5);
  const TBitmap32 first = View.Picture;
  View.StartTransition();
  View.Picture = Pattern(64, 48, 6);
  View.Style = 0;
  View.StartTransition();  // ignored: the first transition runs on unchanged
  EXPECT_EQ(RunToEnd().size(), 25u);
  EXPECT_EQ(Completes, 1);
  EXPECT_TRUE(View.Frame() == first);
}

TEST_F(PicShowTest, ClearFrameOnlyWhenNotAnimating) {
  View.Color = clBlue;
  View.Style = 5;
  View.Picture = Pattern(64, 48, 7);
  View.StartTransition();
  ASSERT_TRUE(Pump.Wait(5s));
  View.Advance();
  const TBitmap32 frame = View.Frame();
  View.ClearFrame();
  EXPECT_TRUE(View.Frame() == frame);
  RunToEnd();
  EXPECT_TRUE(View.Frame() == View.Picture);
  View.ClearFrame();
  EXPECT_TRUE(View.Frame() == Solid(64, 48, clBlue));
}

TEST_F(PicShowTest, DestroyingARunningViewStopsItQuietly) {
  int32_t completes = 0;
  {
    TPicShow view;
    view.SetSize(32, 32);
    view.Delay = 1;
    view.OnFrameDue = [this] { Pump.Post(); };
    view.OnComplete = [&completes] { ++completes; };
    view.Style = 9;
    view.Picture = Pattern(32, 32, 8);
    view.StartTransition();
    ASSERT_TRUE(Pump.Wait(5s));
  }
  EXPECT_EQ(completes, 0);
}

}  // namespace
