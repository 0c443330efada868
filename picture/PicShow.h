#pragma once
// The transition view's engine: changes from the image it shows to a new
// picture through one of 127 numbered effects. No Qt and no timer here: the
// window wraps this, and at each frame deadline the engine names calls
// Advance on its own thread. A transition lasts ceil(100 / Step) * Delay ms
// whatever the screen's rate; each frame shows the progress of its moment.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "Bitmap32.h"
#include "FramePacer.h"

class TPicShow {
 public:
  using TClock = std::function<TFramePacer::TTime()>;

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
  int32_t Step = 4;    // progress points (of 100) per frame of 25 a second
  int32_t Delay = 40;  // milliseconds per such frame: with Step, the length
  TColor Color = clBlack;
  // Refreshes a second of the screen the view is on; frames follow them.
  double RefreshRate = 60;
  // Where the time comes from; a test gives a clock of its own.
  TClock Clock = [] { return std::chrono::steady_clock::now(); };

  // Raised on the owner thread, once for each transition that ran to its end,
  // after the last frame, with Animating() already false. Never after a stop.
  std::function<void()> OnComplete;
  // Raised on the owner thread when a transition starts: from then on the
  // owner calls Advance at NextFrameDue() until Animating() is false.
  std::function<void()> OnStart;

  // Nothing while animating or when Picture is empty; else takes the shown
  // image as the start image and returns at once.
  void StartTransition();
  // Ends a running transition where it stands (Frame() shows the frame of
  // that moment); no OnComplete comes for it.
  void StopTransition();
  // Only when not animating: drops the shown image (the view shows Color).
  void ClearFrame();
  bool Animating() const { return IsAnimating; }

  // Owner thread: takes the progress of this moment and renders that frame;
  // at the end shows Picture unscaled at the top-left, ends the transition
  // and raises OnComplete. An owner that draws the frame itself, straight
  // into the image it presents, passes render = false and then calls
  // RenderFrameInto.
  void Advance(bool render = true);
  // Draws the frame of the current progress into out, pixels of the view's
  // size elsewhere; Frame() keeps an older frame until CatchUpFrame. The
  // frame is cut into bands drawn on all cores when one core cannot draw it
  // well within a refresh.
  void RenderFrameInto(const TFrameBand& out);
  // Brings Frame() up to the current progress after frames drawn elsewhere.
  void CatchUpFrame();
  // Where the frame of the current progress (the picture, once ended)
  // differs from the frame of the last call, or from the start image for
  // the first call of a transition: bands of rectangles as ChangedArea gives
  // them. An owner that presents only these keeps the screen exact.
  void TakeChangedArea(std::vector<TRect>& out);
  // When the next frame is due: the screen's next refresh, or the end.
  TFramePacer::TTime NextFrameDue();

  // What the view shows now.
  const TBitmap32& Frame() const { return FrameImage; }
  // The progress of the frame shown, 0..1.
  double Progress() const { return CurrentProgress; }

 private:
  // picture at the top-left of a view-size canvas of Color.
  void Place(const TBitmap32& picture, TBitmap32& canvas) const;
  void Finish();
  void Render(const TFrameBand& out);

  TBitmap32 FrameImage;   // shown image, view size
  TBitmap32 StartImage;   // snapshot at StartTransition
  TBitmap32 TargetImage;  // Picture placed on a view-size canvas
  TFramePacer Pacer;
  double CurrentProgress = 0;
  double TakenProgress = 0;  // the progress of the last TakeChangedArea
  bool IsAnimating = false;
  uint8_t RunStyle = 0;      // Style as it was at the start
  bool FrameBehind = false;  // Frame() older than the current progress
  int32_t Slices = 1;        // threads a frame is drawn on
};
