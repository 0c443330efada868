#include "PicShowView.h"

#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <chrono>

#include "Bitmap32.h"

TPicShowView::TPicShowView(QWidget* parent) : QWidget(parent) {
  // Every pixel comes from the engine's frame: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A coarse timer may wake a few milliseconds late, a whole refresh.
  FrameTimer.setTimerType(Qt::PreciseTimer);
  FrameTimer.setSingleShot(true);
  connect(&FrameTimer, &QTimer::timeout, this, [this] { AdvanceFrame(); });
  Engine.OnStart = [this] { ScheduleFrame(); };
}

TPicShowView::~TPicShowView() {
  Engine.OnStart = nullptr;
  Engine.StopTransition();
}

double TPicShowView::ScreenRate() const {
  const QScreen* shownOn = screen();
  return shownOn ? shownOn->refreshRate() : 60;
}

void TPicShowView::ScheduleFrame() {
  Engine.RefreshRate = ScreenRate();
  const auto wait = Engine.NextFrameDue() - Engine.Clock();
  // Whole milliseconds, rounded up: a frame a little late shows its own
  // moment, one early would land before the screen's refresh.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  FrameTimer.start(int(std::max<int64_t>(0, ms)));
}

void TPicShowView::AdvanceFrame() {
  // A stop may have come since the timer was set.
  if (!Engine.Animating()) return;
  // The frame is drawn when the window paints, straight into its image.
  Engine.Advance(false);
  if (Engine.Animating())
    ScheduleFrame();
  else
    ApplySize();
  update();
}

uint32_t* TPicShowView::PresentedPixels(const QRegion& area) {
  // Only a paint of the whole view: pixels outside a partial paint belong to
  // what the window shows over the view (the caption) and are not repainted.
  if (area != QRegion(rect()) || Engine.Width() != width() || Engine.Height() != height())
    return nullptr;
  QBackingStore* store = backingStore();
  QPaintDevice* device = store ? store->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  // The frame's layout: opaque 0xFFRRGGBB words, rows of the view's width
  // one after another, one pixel a device pixel.
  const QPoint at = mapTo(window(), QPoint(0, 0));
  const bool sameLayout = (image->format() == QImage::Format_RGB32 ||
                           image->format() == QImage::Format_ARGB32_Premultiplied) &&
                          image->devicePixelRatio() == 1 && at.x() == 0 &&
                          image->width() == width() &&
                          image->bytesPerLine() == qsizetype(width()) * 4 && at.y() >= 0 &&
                          at.y() + height() <= image->height();
  return sameLayout ? reinterpret_cast<uint32_t*>(image->scanLine(at.y())) : nullptr;
}

void TPicShowView::paintEvent(QPaintEvent* event) {
  ++Paints;
  if (Engine.Animating()) {
    // The window's own image takes the frame without a copy in between;
    // where it cannot, the engine's frame catches up and is copied.
    if (uint32_t* pixels = PresentedPixels(event->region())) {
      Engine.RenderFrameInto(TFrameBand(pixels, width(), height()));
      return;
    }
    Engine.CatchUpFrame();
  }
  QPainter painter(this);
  const TBitmap32& frame = Engine.Frame();
  const QRect area = event->rect();
  if (frame.Empty()) {
    painter.fillRect(
        area, QColor(GetRValue(Engine.Color), GetGValue(Engine.Color), GetBValue(Engine.Color)));
    return;
  }
  const QImage image(reinterpret_cast<const uchar*>(frame.Bits()), frame.Width(), frame.Height(),
                     qsizetype(frame.Width()) * 4, QImage::Format_RGB32);
  painter.drawImage(area, image, area);
}

void TPicShowView::resizeEvent(QResizeEvent*) {
  // A running transition keeps its size: stopping it would lose its
  // completion, and with it the show's next item.
  if (!Engine.Animating()) ApplySize();
}

void TPicShowView::ApplySize() {
  if (Engine.Width() != width() || Engine.Height() != height()) Engine.SetSize(width(), height());
}
