#pragma once
// The transition view on screen: a widget around the picture engine's TPicShow.
// While a transition runs, a timer wakes the view at each refresh of its
// screen, and the engine draws the frame of that moment straight into the
// image the window presents; only the part the effect changed is repainted
// and sent to the screen. Between transitions nothing runs. Where the
// display has a graphics card, a GL presenter over the view (GlFrameView.h)
// takes the frames instead, swapped in step with the display.

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <vector>

#include "GlFrameView.h"
#include "PicShow.h"

class TPicShowView final : public QWidget {
 public:
  // The presenter is the window's for good: chosen before it is shown.
  explicit TPicShowView(QWidget* parent, TFramePresenter presenter = TFramePresenter::fpPlain);
  ~TPicShowView() override;

  TPicShow Engine;
  TFramePresenter Presenter() const {
    return Gl ? TFramePresenter::fpGl : TFramePresenter::fpPlain;
  }
  // Frames painted so far: the frame-rate trace reads it.
  int64_t PaintCount() const { return Gl ? Gl->Presents() : Paints; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void AdvanceFrame();
  // Repaints what the last frame changed.
  void PresentChanges();
  // What other widgets show over the view, in its own coordinates.
  QRegion Covered() const;
  void ScheduleFrame();
  void ApplySize();
  double ScreenRate() const;
  // The window's image under the view, when the frame can be drawn straight
  // into it for a paint of area; else nullptr.
  uint32_t* PresentedPixels(const QRegion& area);
  QTimer FrameTimer;
  std::vector<TRect> Changed;
  int64_t Paints = 0;
  TGlFrameView* Gl = nullptr;
};
