#include "FormHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>

#include "SettingsTable.h"

QFont DialogFont(int pixelHeight, bool bold) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  // The dialog was laid out for a narrow face; the desktop's own sans-serif
  // is often wider, so its condensed face keeps labels clear of the fields.
  font.setStretch(QFont::SemiCondensed);
  return font;
}

QString MnemonicToHtml(const QString& text) {
  QString html;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      if (text[i] == u'&') {
        html += QStringLiteral("&amp;");
      } else {
        html += QStringLiteral("<u>") + QString(text[i]).toHtmlEscaped() + QStringLiteral("</u>");
      }
    } else if (text[i] != u'&') {
      html += QString(text[i]).toHtmlEscaped();
    }
  }
  // Keep runs of blanks as typed, as a plain label would.
  return QStringLiteral("<span style=\"white-space:pre\">") + html + QStringLiteral("</span>");
}

int32_t SpinTextValue(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok) return 1;
  return std::clamp(value, 1, 255);
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
  // Any digits may be typed; the range applies when the number is read.
  for (const QChar c : input)
    if (!c.isDigit()) return QValidator::Invalid;
  return input.size() > 10 ? QValidator::Invalid : QValidator::Acceptable;
}

int TSpinEdit::valueFromText(const QString& text) const {
  return std::clamp(SpinTextValue(text), minimum(), maximum());
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Click();
}

TBevelLine::TBevelLine(QWidget* parent, QRect geometry, bool rightEdge)
    : QWidget(parent), RightEdge(rightEdge) {
  setGeometry(geometry);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevelLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect line =
      RightEdge ? QRect(width() - 1, 0, 1, height()) : QRect(0, height() - 1, width(), 1);
  painter.fillRect(line, QColor(0x80, 0x80, 0x80));
}

QLabel* AddLabel(QWidget* parent, int x, int y, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->move(x, y);
  label->adjustSize();
  // A label is painted on its parent's surface: the fields lie above it.
  label->lower();
  return label;
}

// A check box carries no text: its text is a label beside it, and a click on
// that label does not toggle the box.
QCheckBox* AddCheck(QWidget* parent, int x, int y, const QString& text) {
  auto* check = new QCheckBox(parent);
  check->setGeometry(x, y, 13, 13);
  AddLabel(parent, x + 24, y, text);
  return check;
}

QComboBox* AddList(QWidget* parent, QRect geometry, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->setEditable(false);
  list->addItems(items);
  list->setGeometry(geometry);
  return list;
}

TSpinEdit* AddSpin(QWidget* parent, int x, int y) {
  auto* spin = new TSpinEdit(parent);
  spin->setRange(1, 255);
  spin->setValue(15);
  spin->setGeometry(x, y, 121, 22);
  return spin;
}

QWidget* AddPage(QStackedWidget* notebook, const char* name) {
  auto* page = new QWidget(notebook);
  page->setObjectName(QLatin1String(name));
  notebook->addWidget(page);
  return page;
}

void SetList(QComboBox* list, int value) {
  list->setCurrentIndex(value < list->count() ? value : -1);
}

// A list without a selection stores 255: index -1 passed as one byte.
uint8_t ListByte(const QComboBox* list) { return static_cast<uint8_t>(list->currentIndex()); }

uint8_t CheckByte(const QCheckBox* check) { return check->isChecked() ? 1 : 0; }

// A list's items: the names of the setting's values, in the order of the values.
QStringList ValueNames(const char* setting) {
  QStringList names;
  for (const char* name : FindSetting(setting)->Values) names << QLatin1String(name);
  return names;
}
