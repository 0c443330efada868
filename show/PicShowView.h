#pragma once
// The transition view on screen: a widget around the picture engine's TPicShow.
// The engine's worker asks for frames; each request becomes a queued call on
// the GUI thread that renders the frame and repaints from the engine's bitmap
// without copying it.

#include <QtWidgets/QWidget>
#include <cstdint>

#include "PicShow.h"

class TPicShowView final : public QWidget {
 public:
  explicit TPicShowView(QWidget* parent);
  ~TPicShowView() override;

  TPicShow Engine;
  // paintEvents so far: the frame-rate trace reads it.
  int64_t PaintCount() const { return Paints; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void AdvanceFrame();
  void ApplySize();
  int64_t Paints = 0;
};
