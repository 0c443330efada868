#include "MpvVideoView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <cstring>

#include "MediaControls.h"

TMpvVideoView::TMpvVideoView(TMpvEngine& engine, QWidget* parent)
    : QWidget(parent), Api(engine.Api()) {
  // Every pixel is painted here, black until the first frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  engine.Initialize();
  // Rendering in memory, measured against OpenGL into the widget: under a
  // virtual display without a graphics card it takes under half the
  // processor time and keeps every frame where software OpenGL drops two in
  // three, and it needs no graphics context on any desktop.
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
      {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (Api.mpv_render_context_create(&Context, engine.Handle(), params) < 0)
    throw EControlUnavailable("The media engine cannot draw pictures here");
  Api.mpv_render_context_set_update_callback(Context, &TMpvVideoView::Wakeup, this);
}

TMpvVideoView::~TMpvVideoView() {
  Api.mpv_render_context_set_update_callback(Context, nullptr, nullptr);
  Api.mpv_render_context_free(Context);
}

void TMpvVideoView::Wakeup(void* view) {
  // One of the engine's threads: hand over to the event loop, once.
  auto* self = static_cast<TMpvVideoView*>(view);
  if (!self->UpdatePosted.exchange(true))
    QMetaObject::invokeMethod(self, &TMpvVideoView::TakeFrame, Qt::QueuedConnection);
}

void TMpvVideoView::TakeFrame() {
  UpdatePosted = false;
  if (!(Api.mpv_render_context_update(Context) & MPV_RENDER_UPDATE_FRAME)) return;
  // Each frame is taken when it is due, also while the view is hidden, so the
  // engine never waits for us and the first frame is ready when it shows.
  Render();
  update();
}

void TMpvVideoView::Render() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  int skip = pixels.isEmpty();
  int block = 0;
  if (!skip && Frame.size() != pixels) {
    const qsizetype stride = (qsizetype(pixels.width()) * 4 + 63) / 64 * 64;
    Frame = QImage();
    Bits.reset(static_cast<uchar*>(std::aligned_alloc(64, size_t(stride) * pixels.height())));
    if (!Bits) return;
    Frame = QImage(Bits.get(), pixels.width(), pixels.height(), stride, QImage::Format_RGB32);
    Frame.setDevicePixelRatio(ratio);
    FrameReady = false;
  }
  int size[2] = {pixels.width(), pixels.height()};
  size_t stride = skip ? 0 : size_t(Frame.bytesPerLine());
  for (;;) {
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(PixelFormat)},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, Bits.get()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (Api.mpv_render_context_render(Context, params) >= 0) break;
    if (skip || std::strcmp(PixelFormat, "bgra") != 0) return;
    // "bgra" gives the opaque alpha an RGB32 image promises; an engine
    // without it writes undefined alpha, which the opaque window ignores.
    PixelFormat = "bgr0";
  }
  if (!skip) FrameReady = true;
}

void TMpvVideoView::resizeEvent(QResizeEvent*) {
  // The frame on show, drawn again at the new size.
  if (FrameReady) Render();
}

void TMpvVideoView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (FrameReady)
    painter.drawImage(QPointF(0, 0), Frame);
  else
    painter.fillRect(event->rect(), Qt::black);
}
