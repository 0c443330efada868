#include "PicShowView.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include "Bitmap32.h"

TPicShowView::TPicShowView(QWidget* parent) : QWidget(parent) {
  // Every pixel comes from the engine's frame: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  Engine.OnFrameDue = [this] {
    QMetaObject::invokeMethod(
        this, [this] { AdvanceFrame(); }, Qt::QueuedConnection);
  };
}

TPicShowView::~TPicShowView() {
  // The worker must be gone before the widget it posts to.
  Engine.StopTransition();
  Engine.OnFrameDue = nullptr;
}

void TPicShowView::AdvanceFrame() {
  // A request may still be queued behind a stop.
  if (!Engine.Animating()) return;
  Engine.Advance();
  if (!Engine.Animating()) ApplySize();
  update();
}

void TPicShowView::paintEvent(QPaintEvent* event) {
  ++Paints;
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
