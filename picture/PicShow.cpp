#include "PicShow.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Effects.h"

TPicShow::TPicShow() = default;

TPicShow::~TPicShow() { StopTransition(); }

void TPicShow::Place(const TBitmap32& picture, TBitmap32& canvas) const {
  // Assigned, not made anew: the canvas keeps its memory from the last
  // transition, and a frame's worth of fresh memory costs more than a copy.
  if (picture.Width() == Width() && picture.Height() == Height()) {
    canvas = picture;
    return;
  }
  canvas.SetSize(Width(), Height(), Color);
  canvas.Draw(0, 0, picture);
}

void TPicShow::SetSize(int32_t width, int32_t height) {
  if (width == Width() && height == Height()) return;
  // Keep what is shown, cut or padded to the new size.
  TBitmap32 shown(width, height, Color);
  if (!FrameImage.Empty()) shown.Draw(0, 0, FrameImage);
  FrameImage = std::move(shown);
  if (IsAnimating) {
    const TBitmap32 start = StartImage;
    Place(start, StartImage);
    Place(Picture, TargetImage);
  }
}

void TPicShow::StartTransition() {
  if (IsAnimating || Picture.Empty()) return;
  // A view that was never sized takes the picture's size.
  if (FrameImage.Empty()) SetSize(Picture.Width(), Picture.Height());
  StartImage = FrameImage;
  Place(Picture, TargetImage);
  RunStyle = Style;
  RunStep = std::clamp(Step, 1, 100);
  CurrentProgress = 0;
  StopRequested = false;
  FramePending = false;
  IsAnimating = true;
  // Style 0 shows the picture in one frame at once; an effect runs one frame
  // per Step, the first a Delay after the start image.
  const int32_t frames = RunStyle == 0 ? 1 : (100 + RunStep - 1) / RunStep;
  const int32_t delay = std::max(0, Delay);
  Worker = std::thread(&TPicShow::WorkerLoop, this, frames, RunStyle == 0 ? 0 : delay, delay,
                       OnFrameDue);
}

void TPicShow::WorkerLoop(int32_t frames, int32_t firstDelay, int32_t delay,
                          std::function<void()> notify) {
  using Clock = std::chrono::steady_clock;
  // Due times follow from the previous due time, not from when the owner got
  // round to drawing, so a late frame does not delay all that follow.
  Clock::time_point due = Clock::now();
  std::unique_lock<std::mutex> lock(Lock);
  for (int32_t k = 0; k < frames; ++k) {
    due += std::chrono::milliseconds(k == 0 ? firstDelay : delay);
    if (Wake.wait_until(lock, due, [this] { return StopRequested; })) return;
    FramePending = true;
    lock.unlock();
    if (notify) notify();
    lock.lock();
    Wake.wait(lock, [this] { return StopRequested || !FramePending; });
    if (StopRequested) return;
  }
}

void TPicShow::JoinWorker() {
  if (Worker.joinable()) Worker.join();
}

void TPicShow::Advance() {
  if (!IsAnimating) return;
  {
    std::lock_guard<std::mutex> guard(Lock);
    if (!FramePending) return;
  }
  CurrentProgress = RunStyle == 0 ? 100 : std::min(100, CurrentProgress + RunStep);
  if (CurrentProgress >= 100)
    FrameImage = TargetImage;
  else
    RenderTransition(StartImage, TargetImage, RunStyle, CurrentProgress, FrameImage);
  {
    std::lock_guard<std::mutex> guard(Lock);
    FramePending = false;
  }
  Wake.notify_all();
  if (CurrentProgress < 100) return;
  // The worker has nothing left to pace and ends at once.
  JoinWorker();
  IsAnimating = false;
  // The start and target images keep their memory for the next transition.
  const std::function<void()> complete = OnComplete;
  if (complete) complete();
}

void TPicShow::StopTransition() {
  if (Worker.joinable()) {
    {
      std::lock_guard<std::mutex> guard(Lock);
      StopRequested = true;
    }
    Wake.notify_all();
    Worker.join();
  }
  FramePending = false;
  IsAnimating = false;
}

void TPicShow::ClearFrame() {
  if (IsAnimating) return;
  FrameImage = TBitmap32(Width(), Height(), Color);
}
