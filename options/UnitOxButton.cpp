/*
 * Turns mouse events into the hover, focus and click state of a lamp button and paints that state.
 * A left press takes the focus at once, after the virtual UnfocusGroup has cleared the button's
 * group; Click follows only on release. The setters store a value and request a repaint, and
 * paintEvent reads the stored fields.
 */
#include "UnitOxButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

TOxButton::TOxButton(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void TOxButton::enterEvent(QEnterEvent* event) {
  if (!MouseInside) {
    MouseInside = true;
    update();
  }
  QWidget::enterEvent(event);
}

void TOxButton::leaveEvent(QEvent* event) {
  if (MouseInside) {
    MouseInside = false;
    update();
  }
  QWidget::leaveEvent(event);
}

void TOxButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // UnfocusGroup has to run before the flag is set, because a radio button counts itself among its
  // group and would clear it again. Pressing a focused button changes nothing here, yet its
  // release still emits Click.
  if (!FFocuse) {
    UnfocusGroup();
    FFocuse = true;
    update();
  }
  Pressed = true;  // Qt grabs the mouse for us until the release
}

void TOxButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Letting go outside the button gives no Click, but the focus taken by the press stays.
  const bool click = Pressed && rect().contains(event->position().toPoint());
  Pressed = false;
  if (click) emit Click();
}

void TOxButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click selects nothing and is no click.
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  Pressed = false;
  emit DblClick();
}

TOxRadioButton::TOxRadioButton(QWidget* parent) : TOxButton(parent) {}

void TOxRadioButton::SetLedSize(int value) {
  if (value == FLedSize) return;
  FLedSize = value;
  update();
}

void TOxRadioButton::SetActiveColor(TColor value) {
  if (value == FActiveColor) return;
  FActiveColor = value;
  update();
}

void TOxRadioButton::SetNormalColor(TColor value) {
  if (value == FNormalColor) return;
  FNormalColor = value;
  update();
}

void TOxRadioButton::SetCaption(const QString& value) {
  if (value == FCaption) return;
  FCaption = value;
  update();
}

void TOxRadioButton::SetFont(const QFont& value, TColor color) {
  setFont(value);
  FontColor = color;
  update();
}

// Selects from code and emits no Click. False on the focused button leaves its whole group without
// focus.
void TOxRadioButton::SetFocuse(bool value) {
  if (value == FFocuse) return;
  UnfocusGroup();
  FFocuse = value;
  update();
}

// A group is made of direct children of the same parent with equal GroupIndex, this button
// included.
void TOxRadioButton::UnfocusGroup() {
  // Without a parent the button is a group of its own.
  const QObjectList siblings = parentWidget() ? parentWidget()->children() : QObjectList{this};
  for (QObject* child : siblings) {
    auto* button = qobject_cast<TOxRadioButton*>(child);
    if (button && button->GroupIndex == GroupIndex && button->FFocuse) {
      button->FFocuse = false;
      button->update();
    }
  }
}

void TOxRadioButton::paintEvent(QPaintEvent*) {
  if (!isVisible()) return;
  QPainter painter(this);
  const QPalette& pal = palette();
  const int w = width();
  const int h = height();
  const int l = FLedSize;
  const QColor active = ToQColor(FActiveColor, pal);

  if (FFocuse) {
    // Open on the right where the LED sits; the last point is not drawn.
    const int a = w - l / 2 - 2;
    painter.setPen(active);
    // With w 100 and l 11, a is 93, just left of the middle of the lamp, whose box starts at x 89.
    const QPoint frame[] = {{a, 0}, {0, 0}, {0, h - 1}, {a - 1, h - 1}};
    painter.drawPolyline(frame, 4);
  }

  // The halvings assume the LED fits; a taller one is pinned to the top.
  const int x1 = w - l;
  const int y1 = std::max(0, (h - l) / 2);
  painter.setPen(ToQColor(FNormalColor, pal));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRect(x1, y1, l - 1, l - 1));
  // Below 5 the inner size l - 5 would be negative.
  if (FFocuse && l > 4) {
    painter.setPen(active);
    painter.setBrush(active);
    painter.drawEllipse(QRect(x1 + 2, y1 + 2, l - 5, l - 5));
  }

  const QFontMetrics metrics(font());
  const int th = metrics.height();
  const int t = std::max(0, (h - th) / 2);
  // Leaves 10 pixels before the lamp: with w 100 and l 11 the text ends at x 78.
  const QRect textRect(QPoint(0, t), QPoint(w - l - 10 - 1, t + th - 1));
  painter.setPen(MouseInside && !FFocuse ? active : ToQColor(FontColor, pal));
  painter.setClipRect(textRect);
  painter.drawText(textRect, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, FCaption);
}
