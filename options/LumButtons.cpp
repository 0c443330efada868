/*
 * Draws a push button from two small values, a fill state and a frame state, and drives them from
 * the mouse. Mouse events and changes of style, picture or caption look both up through
 * UpdateState and ask for a repaint. Painting replaces them while the button is checked, then
 * places picture and caption and draws from the background up to the frame. Buttons under one
 * parent that share a Group above 0 act as radio buttons.
 */
#include "LumButtons.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "UnitOxButton.h"

// The cast drops the fraction, and the cap keeps a bright channel from wrapping past 255:
// LumButtonColor's 201, 211, 235 times LighterFactor gives 231, 242, 255.
TColor ShadeColor(TColor color, float factor) {
  const auto shade = [factor](uint8_t c) {
    const double scaled = static_cast<double>(c) * static_cast<double>(factor);
    return static_cast<uint8_t>(std::min(255.0, scaled));
  };
  return RGB(shade(GetRValue(color)), shade(GetGValue(color)), shade(GetBValue(color)));
}

// The guard keeps both indexes inside the tables, whose order follows the numeric values of
// TButtonStyle and TMouseEventKind; renumbering either enum means reordering the tables.
void UpdateStateFor(uint8_t style, uint8_t event, uint8_t& fillState, uint8_t& frameState) {
  if (style > bsFlat3D || event > meUp) return;
  static constexpr uint8_t Fill[4] = {fsLighter, fsPlain, fsDarker, fsLighter};
  // Frame per style (rows) and event (columns): enter, leave, down, up.
  static constexpr uint8_t Frame[3][4] = {
      {frRaised, frRaised, frSunken, frRaised},  // bsNormal
      {frBox, frBox, frBox, frBox},              // bsFlat
      {frRaised, frBox, frSunken, frRaised},     // bsFlat3D
  };
  fillState = Fill[event];
  frameState = Frame[style][event];
}

void CalcLayoutFor(int w, int h, QSize picture, int captionHeight, bool hasCaption,
                   uint8_t frameState, QRect& graphicRect, QRect& captionRect, QRect& innerRect) {
  innerRect = QRect(QPoint(1, 1), QPoint(w - 2, h - 2));
  const int iw = w - 2;
  const int ih = h - 2;
  const int pw = picture.width();
  const int ph = picture.height();
  const int th = captionHeight;
  // Content larger than the button starts at its inner edge and is clipped
  // on the far side instead of being pushed out on both.
  const auto half = [](int room) { return std::max(0, room) / 2; };
  const bool hasPicture = !picture.isEmpty();
  // Picture and caption are centred as one block, the caption directly below. In a 40 x 40 button
  // with a 16 x 16 picture and a caption 13 high, the free height is 38 - 13 - 16 = 9, so the
  // picture lands at (12, 5) and the caption's top at 21.
  if (hasPicture && hasCaption) {
    graphicRect = QRect(half(iw - pw) + 1, half(ih - th - ph) + 1, pw, ph);
    captionRect = QRect(0, graphicRect.top() + ph, iw, th);
  } else if (hasPicture) {
    graphicRect = QRect(half(iw - pw) + 1, half(ih - ph) + 1, pw, ph);
  } else if (hasCaption) {
    captionRect = QRect(1, half(ih - th) + 1, iw, th);
  }
  // Raised content sits one pixel up and left, so it seems to sink when the frame turns sunken.
  if (frameState == frRaised) {
    graphicRect.translate(-1, -1);
    captionRect.translate(-1, -1);
  }
}

TLumButton::TLumButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  resize(40, 40);
}

void TLumButton::SetButtonStyle(uint8_t value) {
  if (value == FButtonStyle) return;
  FButtonStyle = value;
  ResetState();
}

void TLumButton::SetGraphic(const QImage& value) {
  FGraphic = value;
  ResetState();
}

void TLumButton::SetCaption(const QString& value) {
  if (value == FCaption) return;
  FCaption = value;
  ResetState();
}

void TLumButton::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  ResetState();
}

void TLumButton::SetChecked(bool value) {
  if (value == FChecked) return;
  // FChecked is still false here, so UncheckGroup passes over this button and unchecks only its
  // mates.
  if (value && Group > 0) UncheckGroup();
  // An ungrouped button is reset too, or it would keep its pressed look
  // until the pointer next moves over it.
  if (!value) UpdateState(meLeave);
  FChecked = value;
  update();
}

void TLumButton::UpdateState(uint8_t event) {
  UpdateStateFor(FButtonStyle, event, FillState, FrameState);
}

void TLumButton::ResetState() {
  UpdateState(meLeave);
  update();
}

void TLumButton::UncheckGroup() {
  if (!parentWidget()) return;  // a button without a parent has no group mates
  for (QObject* child : parentWidget()->children()) {
    auto* button = qobject_cast<TLumButton*>(child);
    // The nested call passes false and so does not reach UncheckGroup again.
    if (button && button->Group == Group && button->FChecked) button->SetChecked(false);
  }
}

void TLumButton::paintEvent(QPaintEvent*) {
  // The checked look overrides what the last mouse event set. It must be stored before CalcLayout,
  // which reads FrameState to decide whether the content is shifted.
  if (FChecked) {
    FillState = Group > 0 ? fsLighter : fsDarker;
    FrameState = FButtonStyle == bsFlat ? frBox : frSunken;
  }
  QPainter painter(this);
  CalcLayout();
  PaintBackground(painter);
  if (!FGraphic.isNull()) PaintGraphic(painter);
  if (!FCaption.isEmpty()) PaintCaption(painter);
  PaintFrame(painter);
}

void TLumButton::CalcLayout() {
  const int th = QFontMetrics(font()).height();
  CalcLayoutFor(width(), height(), FGraphic.size(), th, !FCaption.isEmpty(), FrameState,
                GraphicRect, CaptionRect, InnerRect);
}

void TLumButton::PaintBackground(QPainter& painter) {
  // System colours are shaded as the desktop resolves them.
  const QColor resolved = ToQColor(Color, palette());
  TColor color = RGB(resolved.red(), resolved.green(), resolved.blue());
  if (isEnabled() && FillState == fsLighter) color = ShadeColor(color, LighterFactor);
  if (isEnabled() && FillState == fsDarker) color = ShadeColor(color, DarkerFactor);
  painter.fillRect(rect(), ToQColor(color, palette()));
}

void TLumButton::PaintFrame(QPainter& painter) {
  const int w = width();
  const int h = height();
  // p colours the left and top edges, q the right and bottom: raised is white then black, sunken
  // black then white, and a box stays black all round.
  QColor p = Qt::black;
  QColor q = Qt::black;
  if (FrameState == frRaised) p = Qt::white;
  if (FrameState == frSunken) q = Qt::white;
  // One path (0,h-1) -> (0,0) -> (w-1,0) -> (w-1,h-1) -> (0,h-1), each
  // segment without its end point.
  painter.fillRect(QRect(0, 1, 1, h - 1), p);
  painter.fillRect(QRect(0, 0, w - 1, 1), p);
  painter.fillRect(QRect(w - 1, 0, 1, h - 1), q);
  painter.fillRect(QRect(1, h - 1, w - 1, 1), q);
}

void TLumButton::PaintGraphic(QPainter& painter) {
  // In this format each pixel is one 32-bit QRgb, which the scan line cast below relies on. Only
  // the local image is altered; FGraphic keeps its pixels.
  QImage image = FGraphic.convertToFormat(QImage::Format_ARGB32);
  if (FTransparent && image.height() > 0) {
    // The bottom-left pixel names the transparent colour, as for the
    // platform's button glyphs.
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
    }
  }
  painter.drawImage(GraphicRect.topLeft(), image);
}

void TLumButton::PaintCaption(QPainter& painter) {
  // The matching restore drops the clip set below, which would otherwise cut PaintFrame down to
  // the caption's area.
  painter.save();
  painter.setFont(font());
  const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
  if (isEnabled()) {
    painter.setClipRect(CaptionRect);
    painter.setPen(ToQColor(FontColor, palette()));
    painter.drawText(CaptionRect, flags, FCaption);
  } else {
    // A disabled caption looks engraved: white one pixel down and right, then grey on top. Each
    // pass needs its own clip, as the shadow reaches one pixel past CaptionRect.
    const QRect shadow = CaptionRect.translated(1, 1);
    painter.setClipRect(shadow);
    painter.setPen(Qt::white);
    painter.drawText(shadow, flags, FCaption);
    painter.setClipRect(CaptionRect);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawText(CaptionRect, flags, FCaption);
  }
  painter.restore();
}

void TLumButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (!isEnabled()) return;
  UpdateState(meEnter);
  update();
}

void TLumButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!isEnabled()) return;
  UpdateState(meLeave);
  update();
}

void TLumButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  Pressed = true;  // Qt grabs the mouse for us until the release
  emit MouseDown(event);
  // A grouped button is checked on the press, not on the click, and pressing it again leaves it
  // checked.
  if (Group > 0) SetChecked(true);
  UpdateState(meDown);
  update();
}

void TLumButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Dragging off the button before letting go cancels the click. Pressed is cleared before Click
  // is emitted, so a slot that opens a dialog leaves no press pending.
  const bool click = Pressed && rect().contains(event->position().toPoint());
  Pressed = false;
  if (click) emit Click();
  emit MouseUp(event);
  UpdateState(meUp);
  update();
}

void TLumButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is no click and shows no pressed look.
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // With this cleared, the release that follows emits MouseUp but no second Click.
  Pressed = false;
  emit DblClick();
}
