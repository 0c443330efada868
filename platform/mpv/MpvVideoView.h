#pragma once
// The picture of a media control: an ordinary child widget of the show into
// which the engine renders each frame in memory. Being no window of its own,
// it works alike on X11, Wayland and a virtual display, lets the caption lie
// over it and leaves every key, click and move to the show's input watch.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "MpvEngine.h"

class TMpvVideoView final : public QWidget {
 public:
  // Raises EControlUnavailable when the engine cannot render to memory.
  TMpvVideoView(TMpvEngine& engine, QWidget* parent);
  ~TMpvVideoView() override;

  // A frame has been rendered and is what the view paints.
  bool HasFrame() const { return FrameReady; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static void Wakeup(void* view);
  void TakeFrame();
  void Render();

  struct TFree {
    void operator()(uchar* bits) const { std::free(bits); }
  };

  const TMpvApi& Api;
  mpv_render_context* Context = nullptr;
  std::atomic<bool> UpdatePosted{false};
  std::unique_ptr<uchar, TFree> Bits;  // aligned for the engine's fast paths
  QImage Frame;                        // over Bits, in device pixels
  const char* PixelFormat = "bgra";
  bool FrameReady = false;
};
