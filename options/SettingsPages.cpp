/*
 * Builds five pages of settings, with a column of buttons that picks the page, and carries values
 * between the controls and a package. The constructor creates the controls and then connects them;
 * LoadSettings fills them from a package, a later edit emits Changed, which carries no values, and
 * StoreSettings writes the controls' state back. The caption font has no field of its own, so
 * FontDlgFont holds it in between. Loading keeps LoadSettings from reporting its own changes as
 * edits.
 */
#include "SettingsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QStackedWidget>
#include <algorithm>
#include <iterator>

#include "FontDialog.h"
#include "QtConvert.h"

namespace {

// The notebook's left edge at 147 plus its width of 302 gives 449.
constexpr int PagesWidth = 449;
constexpr int PagesHeight = 244;
// These serve as button captions and as page names: a button's Tag is an index here, and the
// AddPage calls must use the same strings for a click to find its page.
const char* const PageNames[] = {"General", "Image", "Video", "Flash", "Music"};

}  // namespace

TSettingsPages::TSettingsPages(QWidget* parent, TFontRunner fontRunner)
    : QWidget(parent), FontRunner(std::move(fontRunner)) {
  if (!FontRunner) FontRunner = [this](TFont& font) { return RunFontDialog(this, font); };
  CreateControls();
  // WatchControls connects only controls that already exist, so it has to follow CreateControls.
  // The starting values set there emit no Changed.
  WatchControls();
}

// The font is set before any label is added because AddLabel fits a label to its text once, at
// creation, using the inherited font. Siblings created later lie above earlier ones, which puts
// the shaded column under the bevel and the page buttons.
void TSettingsPages::CreateControls() {
  setObjectName(QStringLiteral("SettingsPages"));
  // The dialog's own font and palette wherever the pages are shown; the
  // ground is the tab's, as in the dialog.
  setFont(DialogFont(11));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setFixedSize(PagesWidth, PagesHeight);

  // The page buttons on a shaded column, the notebook beside.
  auto* shape1 = new QWidget(this);
  shape1->setGeometry(0, 0, 137, PagesHeight);
  QPalette shade = shape1->palette();
  shade.setColor(QPalette::Window, ToQColor(LumButtonColor, shade));
  shape1->setPalette(shade);
  // A plain child widget does not paint its palette's ground unless told to.
  shape1->setAutoFillBackground(true);
  new TBevelLine(this, {1, 0, 123, PagesHeight}, true);

  TOxRadioButton* pageButtons[5];
  for (int i = 0; i < 5; ++i) {
    auto* button = new TOxRadioButton(this);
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

  Notebook1 = new QStackedWidget(this);
  Notebook1->setGeometry(147, 0, 302, PagesHeight);

  QWidget* page = AddPage(Notebook1, "General");
  chDisableMouse =
      AddCheck(page, 24, 24, QStringLiteral("Disable mouse move/click to restore screen"));
  chDisableKeyPress = AddCheck(page, 24, 48, QStringLiteral("Disable key press to restore screen"));
  // Only the bottom edge is drawn: a bevel at y 64 and 17 high shows as a line at y 80.
  new TBevelLine(page, {15, 64, 266, 17}, false);
  // ValueNames lists the names in value order, so an item's index is the stored value. The setting
  // name must exist in the settings table.
  cbMediaPlayOrder = AddList(page, {120, 96, 145, 21}, ValueNames("MediaPlayOrder"));
  AddLabel(page, 24, 96, QStringLiteral("Media play order:"));
  new TBevelLine(page, {15, 120, 266, 17}, false);
  cbCaptionLocation = AddList(page, {120, 152, 145, 21}, ValueNames("CaptionLocation"));
  AddLabel(page, 24, 152, QStringLiteral("Caption location:"));
  LumButton4 = new TLumButton(page);
  LumButton4->setGeometry(21, 184, 244, 25);
  LumButton4->SetCaption(QStringLiteral("Caption Font..."));
  connect(LumButton4, &TLumButton::Click, this, &TSettingsPages::sbtnCaptionFontClick);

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
}

// findChildren also searches the notebook's pages, so a new check box, list or spin field is
// watched without a line here, but LoadSettings and StoreSettings each need one.
void TSettingsPages::WatchControls() {
  const auto changed = [this] {
    if (!Loading) emit Changed();
  };
  for (QCheckBox* check : findChildren<QCheckBox*>())
    connect(check, &QCheckBox::toggled, this, changed);
  for (QComboBox* list : findChildren<QComboBox*>())
    connect(list, &QComboBox::currentIndexChanged, this, changed);
  for (TSpinEdit* spin : findChildren<TSpinEdit*>())
    connect(spin, &QSpinBox::valueChanged, this, changed);
}

void TSettingsPages::LoadSettings(const TScreenSaverFile& package) {
  // Setting a control can fire its change signal, which the handler from WatchControls ignores
  // while this is true.
  Loading = true;
  FontDlgFont = package.CaptionFont;
  chDisableMouse->setChecked(package.DisableMouse);
  // A value past the end of the list clears the selection, and StoreSettings then writes 255
  // rather than the value loaded.
  SetList(cbMediaPlayOrder, package.MediaPlayOrder);
  SetList(cbCaptionLocation, package.CaptionLocation);
  chDisableKeyPress->setChecked(package.DisableKeyPress);
  // Brings the stored number into the field's range: 0 shows as 1 and 300 as 255.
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
  // A disabled list keeps its selection, so StoreSettings still writes the play order.
  cbMusicPlayOrder->setEnabled(!package.MusicRandomOne);
  chMusicMute->setChecked(package.MusicMute);
  spinMusicInterval->setValue(std::clamp(package.MusicInterval, 1, 255));
  Loading = false;
}

// Spin fields are read from their text, not from value(): "300" gives 255, an empty field gives 1,
// and 9999999999 also gives 1, because it does not fit an int.
void TSettingsPages::StoreSettings(TScreenSaverFile& package) const {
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

// Serves all five page buttons. The page is looked up by name, so the order of the AddPage calls
// need not match that of the buttons; a name without a page leaves the current one showing.
void TSettingsPages::OxRadioButton1Click(TOxButton* sender) {
  if (sender->Tag < 0 || sender->Tag >= int(std::size(PageNames))) return;
  const QString name = QLatin1String(PageNames[sender->Tag]);
  for (int i = 0; i < Notebook1->count(); ++i)
    if (Notebook1->widget(i)->objectName() == name) Notebook1->setCurrentIndex(i);
}

QString TSettingsPages::ActivePage() const { return Notebook1->currentWidget()->objectName(); }

void TSettingsPages::sbtnCaptionFontClick() {
  // The dialog edits a copy, so cancelling leaves FontDlgFont as it was.
  TFont chosen = FontDlgFont;
  if (!FontRunner(chosen)) return;
  const bool changed = chosen != FontDlgFont;
  FontDlgFont = chosen;
  // Emitted after the font is stored, so a slot that calls StoreSettings gets the new one.
  // Confirming an unchanged font emits nothing.
  if (changed) emit Changed();
}
