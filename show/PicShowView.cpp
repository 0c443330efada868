#include "PicShowView.h"

#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <chrono>

#include "Bitmap32.h"

TPicShowView::TPicShowView(QWidget* parent, TFramePresenter presenter) : QWidget(parent) {
  // Every pixel comes from the engine's frame: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A coarse timer may wake a few milliseconds late, a whole refresh.
  FrameTimer.setTimerType(Qt::PreciseTimer);
  FrameTimer.setSingleShot(true);
  connect(&FrameTimer, &QTimer::timeout, this, [this] { AdvanceFrame(); });
  Engine.OnStart = [this] { ScheduleFrame(); };
  if (presenter == TFramePresenter::fpGl) {
    Gl = new TGlFrameView(Engine, this);
    Gl->setGeometry(rect());
  }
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
  PresentChanges();
}

QRegion TPicShowView::Covered() const {
  // Widgets stacked over the view: its later siblings and its own children.
  QRegion covered;
  auto take = [&](const QObject* child, QPoint offset) {
    const auto* widget = qobject_cast<const QWidget*>(child);
    if (widget && widget->isVisible() && !widget->isWindow())
      covered += widget->geometry().translated(offset);
  };
  if (const QWidget* parent = parentWidget()) {
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(this) + 1; i > 0 && i < siblings.size(); ++i)
      take(siblings[i], -pos());
  }
  for (const QObject* child : children()) take(child, QPoint(0, 0));
  return covered & rect();
}

void TPicShowView::PresentChanges() {
  Engine.TakeChangedArea(Changed);
  if (Gl) {
    // GL takes whole rows; whatever lies over the view is composed by Qt.
    for (const TRect& r : Changed) Gl->AddChangedRows(r.Top, r.Bottom);
    return Gl->update();
  }
  if (Engine.Width() != width() || Engine.Height() != height()) return update();
  if (Changed.empty()) return;
  // The engine gives the area in bands, as a region holds it.
  std::vector<QRect> bands;
  for (const TRect& r : Changed) bands.emplace_back(r.Left, r.Top, r.Width(), r.Height());
  QRegion area;
  area.setRects(bands.data(), int(bands.size()));
  // The frame is drawn in whole rows, over whatever covers the view there:
  // that is drawn again too.
  const QRect bounds = area.boundingRect();
  update(area | (Covered() & QRect(0, bounds.top(), width(), bounds.height())));
}

uint32_t* TPicShowView::PresentedPixels(const QRegion& area) {
  // The frame is drawn in whole rows: their pixels outside the paint still
  // show the frame (the area of a change holds every changed pixel), except
  // under a widget over the view, which would not be drawn again there.
  const QRect bounds = area.boundingRect();
  if (Engine.Width() != width() || Engine.Height() != height() ||
      !((Covered() & QRect(0, bounds.top(), width(), bounds.height())) - area).isEmpty())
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
  // A repaint asked of the view (a picture shown at once, the frame
  // cleared) may bring a frame the presenter has not had.
  if (Gl) {
    Gl->InvalidateFrame();
    return Gl->update();
  }
  ++Paints;
  if (Engine.Animating()) {
    // The window's own image takes the frame without a copy in between;
    // where it cannot, the engine's frame catches up and is copied.
    if (uint32_t* pixels = PresentedPixels(event->region())) {
      const QRect bounds = event->region().boundingRect() & rect();
      Engine.RenderFrameInto(
          TFrameBand(pixels, width(), height()).Rows(bounds.top(), bounds.bottom() + 1));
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
  for (const QRect& part : event->region()) painter.drawImage(part, image, part);
}

void TPicShowView::resizeEvent(QResizeEvent*) {
  if (Gl) Gl->setGeometry(rect());
  // A running transition keeps its size: stopping it would lose its
  // completion, and with it the show's next item.
  if (!Engine.Animating()) ApplySize();
}

void TPicShowView::ApplySize() {
  if (Engine.Width() != width() || Engine.Height() != height()) Engine.SetSize(width(), height());
}
