#pragma once
// The options dialog's building blocks: its fonts and texts, and the fields
// it lays out at their places, each the way the platform's own behaves.

#include <QFont>
#include <QLabel>
#include <QSpinBox>
#include <QStringList>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QStackedWidget;

// "MS Sans Serif" at a pixel height, as the desktop's sans-serif font.
QFont DialogFont(int pixelHeight, bool bold = false);

// The platform's mnemonic convention as rich text: "&" underlines the next
// character and is not shown, "&&" shows one "&".
QString MnemonicToHtml(const QString& text);

// A spin field's number: the whole number its text reads as, brought into
// 1..255; a text that reads as no whole number gives 1.
int32_t SpinTextValue(const QString& text);

// A spin field that, like the platform's, lets any digits be typed and
// brings the number into its range when it is read.
class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  using QSpinBox::QSpinBox;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
};

// A label (or picture box) that reports a left click released over it.
class TClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void Click();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A bevel drawn as a single line along its right or bottom edge.
class TBevelLine : public QWidget {
 public:
  TBevelLine(QWidget* parent, QRect geometry, bool rightEdge);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool RightEdge;
};

// The fields of a page, at their places.
QLabel* AddLabel(QWidget* parent, int x, int y, const QString& text);
QCheckBox* AddCheck(QWidget* parent, int x, int y, const QString& text);
QComboBox* AddList(QWidget* parent, QRect geometry, const QStringList& items);
TSpinEdit* AddSpin(QWidget* parent, int x, int y);
QWidget* AddPage(QStackedWidget* notebook, const char* name);

// A list's selection from a setting's value, and back as one byte.
void SetList(QComboBox* list, int value);
uint8_t ListByte(const QComboBox* list);
uint8_t CheckByte(const QCheckBox* check);

// A list's items: the names of the setting's values, in the order of the values.
QStringList ValueNames(const char* setting);
