#include "UnitOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <stdexcept>

#include "OpenInBrowser.h"
#include "Placement.h"
#include "SettingsTable.h"
#include "Trailer.h"
#include "UnitGlobe.h"

namespace {

constexpr int FormWidth = 561;
constexpr int FormHeight = 340;
constexpr int BannerHeight = 73;
constexpr int PageButtonStep = 40;
const char* const PageNames[] = {"General", "Image", "Video", "Flash", "Music"};

// A bevel drawn as a single line along its right or bottom edge.
class TBevelLine : public QWidget {
 public:
  TBevelLine(QWidget* parent, QRect geometry, bool rightEdge)
      : QWidget(parent), RightEdge(rightEdge) {
    setGeometry(geometry);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect line =
        RightEdge ? QRect(width() - 1, 0, 1, height()) : QRect(0, height() - 1, width(), 1);
    painter.fillRect(line, QColor(0x80, 0x80, 0x80));
  }

 private:
  bool RightEdge;
};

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

// Deletes an extracted copy once its picture was read, also after a failure.
struct TTempFileGuard {
  std::string Path;
  ~TTempFileGuard() {
    if (!Path.empty()) DeleteFileQuietly(Path);
  }
};

QImage LoadPicture(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  QImage image = reader.read();
  if (image.isNull())
    throw std::runtime_error("Cannot load the banner picture \"" + path +
                             "\": " + reader.errorString().toStdString());
  return image;
}

// A stand-alone package file (as Save writes it) carries no embedded data:
// its stored offsets name places in the program it was saved from. A file
// that cannot be read is left to the extraction to report.
bool CarriesEmbeddedData(const std::string& path) {
  try {
    TFileStream file(path, TFileStream::fmOpenRead);
    return ReadTrailer(file).has_value();
  } catch (const EFileError&) {
    return true;
  }
}

// A list's items: the names of the setting's values, in the order of the values.
QStringList ValueNames(const char* setting) {
  QStringList names;
  for (const char* name : FindSetting(setting)->Values) names << QLatin1String(name);
  return names;
}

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

TFormOption::TFormOption(TScreenSaverFile& package, const TStartupState& startup, QWidget* parent,
                         TErrorReporter errorReporter, TFontRunner fontRunner)
    : QDialog(parent),
      Package(package),
      Startup(startup),
      ErrorReporter(std::move(errorReporter)),
      FontRunner(std::move(fontRunner)) {
  if (!FontRunner) FontRunner = [this](TFont& font) { return RunFontDialog(this, font); };
  CreateControls();
  FormCreate();
}

void TFormOption::CreateControls() {
  setObjectName(QStringLiteral("FormOption"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFont(DialogFont(11));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  setFixedSize(FormWidth, FormHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  const auto addLumButton = [this](QRect geometry, const QString& caption) {
    auto* button = new TLumButton(this);
    button->setGeometry(geometry);
    button->SetCaption(caption);
    button->Color = LumButtonColor;
    return button;
  };
  LumButton1 = addLumButton({472, 8, 81, 25}, QStringLiteral("OK"));
  LumButton2 = addLumButton({472, 40, 81, 25}, QStringLiteral("Cancel"));
  connect(LumButton1, &TLumButton::Click, this, &TFormOption::Button1Click);
  connect(LumButton2, &TLumButton::Click, this, &TFormOption::Button2Click);

  Panel1 = new QWidget(this);
  Panel1->setGeometry(0, 0, 457, BannerHeight);
  Image1 = new TClickLabel(Panel1);
  Image1->setGeometry(9, 1, 440, 64);
  Image1->setScaledContents(true);  // stretched to the whole box
  Image1->setCursor(Qt::PointingHandCursor);
  connect(Image1, &TClickLabel::Click, this, &TFormOption::Image1Click);

  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(0, 70, 457, 272);
  PageControl1->tabBar()->setAttribute(Qt::WA_Hover);  // tabs highlight under the pointer
  TabSheetOption = new QWidget;
  TabSheet4 = new QWidget;
  PageControl1->addTab(TabSheetOption, QStringLiteral("Option"));
  PageControl1->addTab(TabSheet4, QStringLiteral("About"));

  // The tab "Option": the page buttons on a shaded column, the notebook beside.
  auto* shape1 = new QWidget(TabSheetOption);
  shape1->setGeometry(0, 0, 137, 244);
  QPalette shade = shape1->palette();
  shade.setColor(QPalette::Window, ToQColor(LumButtonColor, shade));
  shape1->setPalette(shade);
  shape1->setAutoFillBackground(true);
  new TBevelLine(TabSheetOption, {1, 0, 123, 244}, true);

  TOxRadioButton* pageButtons[5];
  for (int i = 0; i < 5; ++i) {
    auto* button = new TOxRadioButton(TabSheetOption);
    button->setGeometry(8, 16 + PageButtonStep * i, 120, 33);
    button->SetCaption(QLatin1String(PageNames[i]));
    button->Tag = i;
    button->GroupIndex = 1;
    button->SetLedSize(11);
    button->SetActiveColor(clRed);
    button->SetNormalColor(clBackground);
    button->SetFont(DialogFont(13, true), clWindowText);
    connect(button, &TOxButton::Click, this, [this, button] { OxRadioButton1Click(button); });
    pageButtons[i] = button;
  }
  OxRadioButton1 = pageButtons[0];
  OxRadioButton2 = pageButtons[1];
  OxRadioButton3 = pageButtons[2];
  OxRadioButton4 = pageButtons[3];
  OxRadioButton5 = pageButtons[4];
  OxRadioButton1->SetFocuse(true);

  Notebook1 = new QStackedWidget(TabSheetOption);
  Notebook1->setGeometry(147, 0, 302, 244);

  QWidget* page = AddPage(Notebook1, "General");
  chDisableMouse =
      AddCheck(page, 24, 24, QStringLiteral("Disable mouse move/click to restore screen"));
  chDisableKeyPress = AddCheck(page, 24, 48, QStringLiteral("Disable key press to restore screen"));
  new TBevelLine(page, {15, 64, 266, 17}, false);
  cbMediaPlayOrder = AddList(page, {120, 96, 145, 21}, ValueNames("MediaPlayOrder"));
  AddLabel(page, 24, 96, QStringLiteral("Media play order:"));
  new TBevelLine(page, {15, 120, 266, 17}, false);
  cbCaptionLocation = AddList(page, {120, 152, 145, 21}, ValueNames("CaptionLocation"));
  AddLabel(page, 24, 152, QStringLiteral("Caption location:"));
  LumButton4 = new TLumButton(page);
  LumButton4->setGeometry(21, 184, 244, 25);
  LumButton4->SetCaption(QStringLiteral("Caption Font..."));
  connect(LumButton4, &TLumButton::Click, this, &TFormOption::sbtnCaptionFontClick);

  page = AddPage(Notebook1, "Image");
  spinImageInterval = AddSpin(page, 160, 24);
  AddLabel(page, 24, 24, QStringLiteral("Display interval time (sec):"));
  new TBevelLine(page, {15, 56, 266, 17}, false);
  chImageEnlargeFit = AddCheck(page, 24, 88, QStringLiteral("Enlarge fit to current screen size"));
  chImageTile = AddCheck(page, 24, 120, QStringLiteral("Tile to current screen area"));
  chImageRandomPosition =
      AddCheck(page, 24, 152, QStringLiteral("Display random position on screen"));

  page = AddPage(Notebook1, "Video");
  cbMovieDisplaySize = AddList(page, {96, 24, 145, 21}, ValueNames("MovieDisplaySize"));
  AddLabel(page, 24, 24, QStringLiteral("Display size:"));
  chMovieRandomPosition =
      AddCheck(page, 24, 64, QStringLiteral("Display random position on screen"));
  new TBevelLine(page, {8, 80, 273, 17}, false);
  chMovieMute = AddCheck(page, 24, 112, QStringLiteral("Mute sound"));

  page = AddPage(Notebook1, "Flash");
  cbFlashDisplaySize = AddList(page, {96, 24, 145, 21}, ValueNames("FlashDisplaySize"));
  AddLabel(page, 24, 24, QStringLiteral("Display size:"));
  chFlashRandomPosition =
      AddCheck(page, 24, 64, QStringLiteral("Display random position on screen"));
  new TBevelLine(page, {8, 80, 273, 17}, false);
  chFlashAllowMouse = AddCheck(page, 24, 112, QStringLiteral("Allow mouse click"));
  chAutoFlip = AddCheck(page, 24, 144, QStringLiteral("auto filp to next flash animation"));

  page = AddPage(Notebook1, "Music");
  chMusicRandomOne = AddCheck(page, 24, 24, QStringLiteral("Select one music randomly"));
  cbMusicPlayOrder = AddList(page, {96, 56, 145, 21}, ValueNames("MusicPlayOrder"));
  AddLabel(page, 24, 56, QStringLiteral("Play order:"));
  new TBevelLine(page, {8, 80, 273, 17}, false);
  spinMusicInterval = AddSpin(page, 152, 112);
  AddLabel(page, 24, 112, QStringLiteral("Play interval time (sec):"));
  chMusicMute = AddCheck(page, 24, 152, QStringLiteral("Mute sound"));
  Notebook1->setCurrentIndex(0);

  // The tab "About".
  auto* groupBox1 = new QGroupBox(QStringLiteral("Information"), TabSheet4);
  groupBox1->setGeometry(8, 8, 433, 121);
  // The caption sits on the frame line, leaving the labels clear of both.
  groupBox1->setStyleSheet(
      QStringLiteral("QGroupBox { border: 1px solid #a0a0a0; margin-top: 6px; }"
                     "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 2px; }"));
  const auto addInfoLabel = [this](QLabel* label, int y, const QString& text) {
    // A style sheet on the group box stops the form's font from reaching it.
    if (!label->testAttribute(Qt::WA_SetFont)) label->setFont(font());
    label->setTextFormat(Qt::RichText);
    label->setText(MnemonicToHtml(text));
    label->move(24, y);
    label->adjustSize();
    return label;
  };
  LabelAuthorName = addInfoLabel(new QLabel(groupBox1), 24, QStringLiteral("Author name"));
  LabelCopyright = addInfoLabel(new QLabel(groupBox1), 48, QStringLiteral("Copyright"));
  LabelWebSite = new TClickLabel(groupBox1);
  LabelEMail = new TClickLabel(groupBox1);
  for (TClickLabel* link : {LabelWebSite, LabelEMail}) {
    QFont linkFont = font();
    linkFont.setUnderline(true);
    link->setFont(linkFont);
    QPalette blue = link->palette();
    blue.setColor(QPalette::WindowText, ToQColor(clBlue, blue));
    link->setPalette(blue);
    link->setCursor(Qt::PointingHandCursor);
  }
  addInfoLabel(LabelWebSite, 72, QStringLiteral("Web site"));
  addInfoLabel(LabelEMail, 96, QStringLiteral("EMail"));
  connect(LabelWebSite, &TClickLabel::Click, this, &TFormOption::LabelWebSiteClick);
  connect(LabelEMail, &TClickLabel::Click, this, &TFormOption::LabelEMailClick);

  MemoNote = new QTextEdit(TabSheet4);
  MemoNote->setGeometry(8, 136, 433, 105);
  MemoNote->setReadOnly(true);
  MemoNote->setAcceptRichText(false);
  MemoNote->setLineWrapMode(QTextEdit::WidgetWidth);
  MemoNote->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette memo = MemoNote->palette();
  memo.setColor(QPalette::Base, TabSheet4->palette().color(QPalette::Window));
  MemoNote->setPalette(memo);
}

void TFormOption::FormCreate() {
  PageControl1->setCurrentIndex(0);
  setWindowTitle(DecodeHeaderText(Package.Title) + QStringLiteral(" Properties"));
  if (!Package.ShowOptionPage) {
    PageControl1->removeTab(PageControl1->indexOf(TabSheetOption));
    TabSheetOption->hide();
  }
  if (!Package.ShowBanner) {
    Panel1->hide();
    setFixedSize(width(), height() - BannerHeight);
    PageControl1->move(0, 0);
  }
  LoadSettings(Package);
  ArrangePageButtons();
}

void TFormOption::ArrangePageButtons() {
  // A page with nothing to set up loses its button: it goes below the visible
  // part of the tab, and the others close up at 40-pixel steps.
  int top = OxRadioButton1->y() + PageButtonStep;
  const auto place = [&top, this](TOxRadioButton* button, bool present) {
    if (present) {
      button->move(button->x(), top);
      top += PageButtonStep;
    } else {
      button->move(button->x(), height());
    }
  };
  place(OxRadioButton2, Package.MediaItems.HasImage());
  place(OxRadioButton3, Package.MediaItems.HasVideo());
  place(OxRadioButton4, Package.MediaItems.HasFlash());
  place(OxRadioButton5, Package.MusicItems.Count() > 0);
}

void TFormOption::LoadSettings(TScreenSaverFile& package) {
  const auto setInfo = [](QLabel* label, const std::string& text) {
    label->setText(MnemonicToHtml(DecodeHeaderText(text)));
    label->adjustSize();
  };
  setInfo(LabelAuthorName, package.AuthorName);
  setInfo(LabelCopyright, package.CopyrightNotice);
  setInfo(LabelWebSite, package.WebSite);
  setInfo(LabelEMail, package.EMail);
  WebSiteText = package.WebSite;
  EMailText = package.EMail;

  FontDlgFont = package.CaptionFont;

  chDisableMouse->setChecked(package.DisableMouse);
  SetList(cbMediaPlayOrder, package.MediaPlayOrder);
  SetList(cbCaptionLocation, package.CaptionLocation);
  chDisableKeyPress->setChecked(package.DisableKeyPress);
  spinImageInterval->setValue(std::clamp(package.ImageInterval, 1, 255));
  chImageEnlargeFit->setChecked(package.ImageEnlargeFit);
  chImageTile->setChecked(package.ImageTile);
  chImageRandomPosition->setChecked(package.ImageRandomPosition);
  SetList(cbMovieDisplaySize, package.MovieDisplaySize);
  chMovieRandomPosition->setChecked(package.MovieRandomPosition);
  chMovieMute->setChecked(package.MovieMute);
  SetList(cbFlashDisplaySize, package.FlashDisplaySize);
  chFlashRandomPosition->setChecked(package.FlashRandomPosition);
  chFlashAllowMouse->setChecked(package.FlashAllowMouse);
  chAutoFlip->setChecked(package.FlashAutoFlip);
  chMusicRandomOne->setChecked(package.MusicRandomOne);
  SetList(cbMusicPlayOrder, package.MusicPlayOrder);
  cbMusicPlayOrder->setEnabled(!package.MusicRandomOne);
  chMusicMute->setChecked(package.MusicMute);
  spinMusicInterval->setValue(std::clamp(package.MusicInterval, 1, 255));

  QString note = DecodeHeaderText(package.NoteText);
  note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  MemoNote->setPlainText(note);
  LoadBanner(package);
  Image1->setToolTip(QStringLiteral("Visit ") + DecodeHeaderText(WebSiteText));
}

void TFormOption::LoadBanner(TScreenSaverFile& package) {
  // A banner that cannot be shown costs the banner only: the error is
  // reported and the dialog goes on with its hint and its page buttons.
  try {
    QImage picture;
    if (package.BannerImageOffset != -1) {
      if (!CarriesEmbeddedData(Startup.PackagePath)) return;
      // Without a private temporary folder the banner cannot be copied out:
      // the panel stays empty, as for a banner that is not there.
      if (Startup.TempDir.empty()) return;
      TTempFileGuard copy;
      copy.Path = TempFilePath(Startup.TempDir, package.BannerImage);
      std::string resultPath;
      TScreenSaverFile::ExtractToFile(Startup.PackagePath, copy.Path, package.BannerImageOffset,
                                      package.BannerImageSize, resultPath);
      if (resultPath.empty())
        throw std::runtime_error("Cannot copy the banner picture out of \"" + Startup.PackagePath +
                                 "\": the package ends before it");
      picture = LoadPicture(resultPath);
    } else if (const std::string path = NativePath(package.BannerImage); PathExists(path)) {
      picture = LoadPicture(path);
    }
    if (!picture.isNull()) Image1->setPixmap(QPixmap::fromImage(picture));
  } catch (const std::exception& error) {
    ReportError(QString::fromStdString(error.what()));
  }
}

void TFormOption::StoreSettings(TScreenSaverFile& package) {
  package.SetCaptionFont(FontDlgFont);
  package.SetDisableMouse(CheckByte(chDisableMouse));
  package.SetMediaPlayOrder(ListByte(cbMediaPlayOrder));
  package.SetCaptionLocation(ListByte(cbCaptionLocation));
  package.SetDisableKeyPress(CheckByte(chDisableKeyPress));
  package.SetImageInterval(SpinTextValue(spinImageInterval->cleanText()));
  package.SetImageEnlargeFit(CheckByte(chImageEnlargeFit));
  package.SetImageTile(CheckByte(chImageTile));
  package.SetImageRandomPosition(CheckByte(chImageRandomPosition));
  package.SetMovieDisplaySize(ListByte(cbMovieDisplaySize));
  package.SetMovieRandomPosition(CheckByte(chMovieRandomPosition));
  package.SetMovieMute(CheckByte(chMovieMute));
  package.SetFlashDisplaySize(ListByte(cbFlashDisplaySize));
  package.SetFlashRandomPosition(CheckByte(chFlashRandomPosition));
  package.SetFlashAllowMouse(CheckByte(chFlashAllowMouse));
  package.SetFlashAutoFlip(CheckByte(chAutoFlip));
  package.SetMusicRandomOne(CheckByte(chMusicRandomOne));
  package.SetMusicPlayOrder(ListByte(cbMusicPlayOrder));
  package.SetMusicMute(CheckByte(chMusicMute));
  package.SetMusicInterval(SpinTextValue(spinMusicInterval->cleanText()));
}

void TFormOption::OxRadioButton1Click(TOxButton* sender) {
  if (sender->Tag < 0 || sender->Tag >= int(std::size(PageNames))) return;
  const QString name = QLatin1String(PageNames[sender->Tag]);
  for (int i = 0; i < Notebook1->count(); ++i)
    if (Notebook1->widget(i)->objectName() == name) Notebook1->setCurrentIndex(i);
}

QString TFormOption::ActivePage() const { return Notebook1->currentWidget()->objectName(); }

void TFormOption::Button1Click() {
  StoreSettings(Package);
  try {
    Package.Save();
  } catch (const std::exception& error) {
    // The package behind the running program is open for reading only: the
    // dialog stays open with the edited values, and Cancel still leaves.
    ReportError(QStringLiteral("The settings were not saved.\n\n") +
                QString::fromStdString(error.what()));
    return;
  }
  Package.Close();
  accept();
}

void TFormOption::Button2Click() { reject(); }

void TFormOption::sbtnCaptionFontClick() {
  TFont chosen = FontDlgFont;
  if (FontRunner(chosen)) FontDlgFont = chosen;
}

void TFormOption::Image1Click() { LabelWebSiteClick(); }

void TFormOption::LabelWebSiteClick() { OpenInBrowser(WebSiteText); }

void TFormOption::LabelEMailClick() { OpenMail(EMailText); }

void TFormOption::keyPressEvent(QKeyEvent* event) {
  // The dialog binds no keys of its own: Enter and Escape do nothing.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TFormOption::ReportError(const QString& message) {
  if (ErrorReporter) return ErrorReporter(message);
  const QString caption = Package.Title.empty() ? QGuiApplication::applicationDisplayName()
                                                : DecodeHeaderText(Package.Title);
  QMessageBox::critical(this, caption, message);
}
