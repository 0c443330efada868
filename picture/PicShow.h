#pragma once
// The transition view's engine: changes from the image it shows to a new
// picture through one of 127 numbered effects. A worker thread paces the
// frames; the owner thread renders and shows them. No Qt here: the window
// wraps this and turns OnFrameDue into a call of Advance on its own thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "Bitmap32.h"

class TPicShow {
 public:
  TPicShow();
  ~TPicShow();  // stops a running transition (no OnComplete)
  TPicShow(const TPicShow&) = delete;
  TPicShow& operator=(const TPicShow&) = delete;

  // The view's own size (the screen); frames have this size.
  void SetSize(int32_t width, int32_t height);
  int32_t Width() const { return FrameImage.Width(); }
  int32_t Height() const { return FrameImage.Height(); }

  TBitmap32 Picture;   // the next picture, assigned before each start
  uint8_t Style = 0;   // 0 shows the picture whole in one frame; 1..127 effects
  int32_t Step = 4;    // progress points (of 100) per frame
  int32_t Delay = 40;  // milliseconds per frame at least
  TColor Color = clBlack;

  // Raised on the owner thread, once for each transition that ran to its end,
  // after the last frame, with Animating() already false. Never after a stop.
  std::function<void()> OnComplete;
  // Raised on the worker thread when a frame is due; the owner must then call
  // Advance() on its own thread (the worker waits for that before pacing on,
  // so the handler must only post, never wait for the owner). Read at start.
  std::function<void()> OnFrameDue;

  // Nothing while animating or when Picture is empty; else takes the shown
  // image as the start image and returns at once.
  void StartTransition();
  // Ends a running transition and returns after the worker has finished.
  void StopTransition();
  // Only when not animating: drops the shown image (the view shows Color).
  void ClearFrame();
  bool Animating() const { return IsAnimating; }

  // Owner thread: renders the due frame; after the last one shows Picture
  // unscaled at the top-left, ends the transition and raises OnComplete.
  void Advance();

  // What the view shows now.
  const TBitmap32& Frame() const { return FrameImage; }
  int32_t Progress() const { return CurrentProgress; }

 private:
  // The worker's whole knowledge: how many frames, when, and whom to tell.
  void WorkerLoop(int32_t frames, int32_t firstDelay, int32_t delay, std::function<void()> notify);
  void JoinWorker();
  // picture at the top-left of a view-size canvas of Color.
  void Place(const TBitmap32& picture, TBitmap32& canvas) const;

  TBitmap32 FrameImage;   // shown image, view size
  TBitmap32 StartImage;   // snapshot at StartTransition
  TBitmap32 TargetImage;  // Picture placed on a view-size canvas
  int32_t CurrentProgress = 0;
  bool IsAnimating = false;
  uint8_t RunStyle = 0;  // Style and Step as they were at the start
  int32_t RunStep = 4;

  std::thread Worker;
  std::mutex Lock;
  std::condition_variable Wake;
  bool StopRequested = false;
  bool FramePending = false;
};
