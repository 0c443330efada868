#include "FontDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "QtConvert.h"

namespace {

uint8_t StyleFlags(const QFont& font) {
  return static_cast<uint8_t>((font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                              (font.underline() ? fsUnderline : 0) |
                              (font.strikeOut() ? fsStrikeOut : 0));
}

// Qt's font chooser is a dialog of its own, here embedded in ours: Enter
// must reach our dialog's OK, and the chooser's own accept (Enter in its
// lists) or reject (Escape) must end our dialog, not leave it empty behind.
class TFontChooser final : public QFontDialog {
 public:
  explicit TFontChooser(QDialog* owner) : QFontDialog(owner) {
    setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    setWindowFlags(Qt::Widget);
    setSizeGripEnabled(false);
    connect(this, &QDialog::finished, owner, &QDialog::done);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
      event->ignore();
    else
      QFontDialog::keyPressEvent(event);
  }
};

}  // namespace

TFont FromQFont(const QFont& chosen, const QFont& offered, TColor color, const TFont& previous) {
  // The dialog can offer only this desktop's faces (a substitute for a face
  // that is not installed): what the user left as offered keeps what the
  // package stored, byte for byte.
  TFont result = previous;
  if (chosen.family() != offered.family()) result.Name = chosen.family().toStdString();
  if (chosen.pointSize() != offered.pointSize() && chosen.pointSize() > 0)
    result.Size = chosen.pointSize();
  if (StyleFlags(chosen) != StyleFlags(offered)) result.Style = StyleFlags(chosen);
  result.Color = color;
  return result;
}

bool RunFontDialog(QWidget* parent, TFont& font) {
  // Qt's font dialog has the effects underline and strikeout but no colour:
  // it is shown inside a dialog of ours that adds the colour list the
  // platform's font dialog offers.
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Font"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* fontDialog = new TFontChooser(&dialog);
  // The face this desktop really draws the stored font with, by its own
  // style name: the chooser lists neither a face that is not installed nor
  // the style "Normal" of a face whose regular style is named otherwise.
  QFont shown = ToQFont(font);
  shown.setPointSize(std::max(1, font.Size));  // the chooser lists points
  const QFontInfo drawn(shown);
  shown.setFamily(drawn.family());
  shown.setStyleName(drawn.styleName());
  fontDialog->setCurrentFont(shown);
  const QFont offered = fontDialog->currentFont();
  layout->addWidget(fontDialog);

  static const std::pair<const char*, TColor> Colors[] = {
      {"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},    {"Green", RGB(0, 128, 0)},
      {"Olive", RGB(128, 128, 0)},   {"Navy", RGB(0, 0, 128)},      {"Purple", RGB(128, 0, 128)},
      {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)},  {"Silver", RGB(192, 192, 192)},
      {"Red", RGB(255, 0, 0)},       {"Lime", RGB(0, 255, 0)},      {"Yellow", RGB(255, 255, 0)},
      {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
      {"White", RGB(255, 255, 255)},
  };
  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(new QLabel(QStringLiteral("Color:"), &dialog));
  auto* colorList = new QComboBox(&dialog);
  const auto addColor = [&](const QString& name, TColor color) {
    QPixmap swatch(24, 12);
    swatch.fill(ToQColor(color, dialog.palette()));
    colorList->addItem(QIcon(swatch), name, QVariant::fromValue<uint>(color));
  };
  for (const auto& [name, color] : Colors) addColor(QLatin1String(name), color);
  int current = colorList->findData(QVariant::fromValue<uint>(font.Color));
  if (current < 0) {
    // A colour outside the list (also the system's text colour) stays choosable.
    addColor(font.Color == clWindowText ? QStringLiteral("Automatic") : QStringLiteral("Custom"),
             font.Color);
    current = colorList->count() - 1;
  }
  colorList->setCurrentIndex(current);
  colorRow->addWidget(colorList, 1);
  layout->addLayout(colorRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);

  if (dialog.exec() != QDialog::Accepted) return false;
  font = FromQFont(fontDialog->currentFont(), offered, colorList->currentData().toUInt(), font);
  return true;
}
