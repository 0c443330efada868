#include "PicShow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Effects.h"
#include "SlicePool.h"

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
  CurrentProgress = 0;
  TakenProgress = 0;
  IsAnimating = true;
  // Style 0 shows the picture in one frame, due at once; an effect lasts what
  // its frames of Step points, Delay ms apart, would last.
  const int32_t frames = (100 + std::clamp(Step, 1, 100) - 1) / std::clamp(Step, 1, 100);
  const auto length = RunStyle == 0 ? std::chrono::milliseconds(0)
                                    : std::chrono::milliseconds(frames * std::max(0, Delay));
  Pacer.Start(Clock(), length, RefreshRate);
  if (OnStart) OnStart();
}

TFramePacer::TTime TPicShow::NextFrameDue() {
  // The view may have moved to a screen of another rate on the way.
  Pacer.SetRefreshRate(RefreshRate);
  return Pacer.NextDeadline(Clock());
}

void TPicShow::Advance(bool render) {
  if (!IsAnimating) return;
  const TFramePacer::TTime now = Clock();
  if (Pacer.FinishedAt(now)) return Finish();
  CurrentProgress = Pacer.ProgressAt(now);
  FrameBehind = true;
  if (render) CatchUpFrame();
}

void TPicShow::RenderFrameInto(const TFrameBand& out) {
  if (out.Width() != Width() || out.Height() != Height()) return;
  Render(out);
}

void TPicShow::CatchUpFrame() {
  if (!FrameBehind) return;
  Render(TFrameBand(FrameImage));
  FrameBehind = false;
}

void TPicShow::TakeChangedArea(std::vector<TRect>& out) {
  ChangedArea(RunStyle, Width(), Height(), TakenProgress, CurrentProgress, out);
  TakenProgress = CurrentProgress;
}

void TPicShow::Render(const TFrameBand& out) {
  using namespace std::chrono;
  const int32_t rows = out.Bottom() - out.Top();
  if (rows <= 0) return;
  const auto began = steady_clock::now();
  // Shared among threads, a frame is cut finer than one band a thread: a
  // thread the system keeps waiting then holds up only a small band, and
  // the others take the rest.
  RenderTransition(StartImage, TargetImage, RunStyle, CurrentProgress, out,
                   Slices == 1 ? 1 : Slices * 4);
  // What one core would take for the whole frame, against half a refresh:
  // the other half is for presenting it.
  const double oneCore =
      duration<double>(steady_clock::now() - began).count() * Slices * Height() / rows;
  const double budget = duration<double>(Pacer.Period()).count() / 2;
  Slices = std::clamp(int32_t(std::ceil(oneCore / budget)), 1, TSlicePool::Shared().Threads());
}

void TPicShow::Finish() {
  CurrentProgress = 1;
  FrameBehind = false;
  // The last frame is the picture itself, whatever the effect makes of 100.
  FrameImage = TargetImage;
  IsAnimating = false;
  // The start and target images keep their memory for the next transition.
  const std::function<void()> complete = OnComplete;
  if (complete) complete();
}

void TPicShow::StopTransition() {
  if (!IsAnimating) return;
  CatchUpFrame();
  IsAnimating = false;
}

void TPicShow::ClearFrame() {
  if (IsAnimating) return;
  FrameImage = TBitmap32(Width(), Height(), Color);
}
