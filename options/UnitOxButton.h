#pragma once
// The page selector of the options dialog: a button with a round lamp (the
// LED) at its right end and a right-aligned caption. It never takes the
// keyboard focus and paints no background of its own, so whatever lies
// beneath it shows through.

#include <QColor>
#include <QString>
#include <QWidget>

#include "QtConvert.h"
#include "Types.h"

class TOxButton : public QWidget {
  Q_OBJECT
 public:
  explicit TOxButton(QWidget* parent = nullptr);

  const QString& Caption() const { return FCaption; }
  bool Focuse() const { return FFocuse; }
  TColor NormalColor() const { return FNormalColor; }
  TColor ActiveColor() const { return FActiveColor; }

  bool MouseInside = false;
  int Tag = 0;
  // Text colour of Font (a Qt font carries no colour of its own).
  TColor FontColor = clWindowText;

  // Does nothing here; a radio button clears the rest of its group.
  virtual void UnfocusGroup() {}

 signals:
  void Click();
  void DblClick();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  QString FCaption;
  bool FFocuse = false;
  TColor FNormalColor = clBlack;
  TColor FActiveColor = clRed;

 private:
  bool Pressed = false;  // a press began on us: its release may be a click
};

class TOxRadioButton : public TOxButton {
  Q_OBJECT
 public:
  explicit TOxRadioButton(QWidget* parent = nullptr);

  int LedSize() const { return FLedSize; }
  int GroupIndex = 0;

  void SetLedSize(int value);
  void SetActiveColor(TColor value);
  void SetNormalColor(TColor value);
  void SetCaption(const QString& value);
  // Copies the font's attributes and always repaints.
  void SetFont(const QFont& value, TColor color);
  void SetFocuse(bool value);

  void UnfocusGroup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int FLedSize = 11;
};
