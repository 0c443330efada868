/*
 * Edits a saver's settings through form controls and gives them back with as little altered as
 * possible. Load turns the JSON into a package object, fills the controls from it, then reads the
 * controls straight back as the baseline. Settings reads them again and copies only what differs
 * from that baseline over the JSON as loaded. File references go beside this path as local paths,
 * compared with those found at load. Changes to the background controls also mark a cached swatch
 * image stale, which is painted again when next asked for.
 */
#include "SettingsEditor.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "FormHelpers.h"
#include "QtConvert.h"
#include "SaverMaker.h"
#include "UnitBackground.h"

namespace {

using json = nlohmann::json;

constexpr int SwatchWidth = 320;
constexpr QSize BannerSize(440, 64);

// The file references and the numbers that go with them: the editor keeps
// them apart from the rest, since their files may be missing or not yet
// embedded while a project is edited.
constexpr std::array<std::string_view, 9> ReferenceKeys = {
    "BackgroundPicture", "BackgroundPictureOffset", "BackgroundPictureSize",
    "BannerImage",       "BannerImageOffset",       "BannerImageSize",
    "ExtraFile",         "ExtraFileOffset",         "ExtraFileSize"};

bool IsReferenceKey(std::string_view name) {
  return std::find(ReferenceKeys.begin(), ReferenceKeys.end(), name) != ReferenceKeys.end();
}

// The package the settings make, their file references left at the defaults.
void FileFromSettings(const json& settings, TScreenSaverFile& file) {
  // Checked first so a wrong shape is refused with the error type Load promises; erasing a key
  // from a JSON array or number would raise the library's own error instead.
  if (!settings.is_object()) throw ESaverPackError("settings: expected an object");
  json plain = settings;
  for (std::string_view key : ReferenceKeys) plain.erase(std::string(key));
  // What the player would read only in part is the build's to report.
  ApplySettings(file, plain, [](const std::string&) {});
}

// A system colour stays a number, since its code stands for whatever the desktop uses. Any other
// colour becomes text: RGB(255, 128, 0) gives "#FF8000", seven characters and the closing zero,
// which fill the buffer exactly.
json ColorJson(TColor color) {
  if (IsSystemColor(color)) return color;
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(color), GetGValue(color),
                GetBValue(color));
  return text;
}

// A value the user set, written as a person would write it in a manifest.
json ManifestValue(const TSettingEntry& setting, const json& value) {
  switch (setting.Type) {
    case stBool:
      return value.get<int>() != 0;
    case stColor:
      return ColorJson(value.get<TColor>());
    case stFont: {
      json font = value;
      font["Color"] = ColorJson(value["Color"].get<TColor>());
      return font;
    }
    default:
      return value;
  }
}

// Every setting but the file references, as the maker lists them.
json SettingsJson(const TScreenSaverFile& file) {
  json all = json::object();
  for (size_t i = 0; i < SettingsTableSize; ++i) {
    const TSettingEntry& setting = SettingsTable[i];
    if (!IsReferenceKey(setting.Name))
      all[setting.Name] = json::parse(SettingJson(file, setting, false).dump());
  }
  return all;
}

}  // namespace

// --- TColorButton -------------------------------------------------------------

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, &TColorButton::Choose);
  SetColor(clBlack);
}

// Chip and caption are drawn on each call, but the signal goes out only for a different colour,
// and last, so a listener reading Color() gets the new value.
void TColorButton::SetColor(TColor color) {
  const bool changed = color != Value;
  Value = color;
  QPixmap chip(28, 14);
  chip.fill(ToQColor(color, palette()));
  setIcon(chip);
  QString text;
  for (const TSystemColor& system : SystemColors)
    if (system.Code == color) text = QString::fromUtf8(system.Help);
  if (text.isEmpty() && !IsSystemColor(color))
    text = QString::fromStdString(ColorJson(color).get<std::string>());
  setText(text.isEmpty() ? QStringLiteral("a colour of the desktop") : text);
  if (changed) emit ColorChanged();
}

// The pick is stored as a fixed RGB value, so confirming the dialog on a system colour turns it
// into a plain one. A cancelled dialog returns an invalid colour and changes nothing.
void TColorButton::Choose() {
  const QColor chosen = QColorDialog::getColor(ToQColor(Value, palette()), this);
  if (chosen.isValid()) SetColor(RGB(chosen.red(), chosen.green(), chosen.blue()));
}

// --- TFileField ---------------------------------------------------------------

TFileField::TFileField(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  PathEdit = new QLineEdit(this);
  PathEdit->setReadOnly(true);
  PathEdit->setPlaceholderText(QStringLiteral("none"));
  ChooseButton = new QPushButton(QStringLiteral("Choose..."), this);
  NoneButton = new QPushButton(QStringLiteral("None"), this);
  row->addWidget(PathEdit, 1);
  row->addWidget(ChooseButton);
  row->addWidget(NoneButton);
  connect(ChooseButton, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Choose a picture"), QFileInfo(Value).absolutePath(),
        QStringLiteral("Pictures (*.jpg *.jpeg *.jpe *.png *.gif *.bmp *.webp);;All files (*)"));
    if (!chosen.isEmpty()) SetPath(chosen);
  });
  connect(NoneButton, &QPushButton::clicked, this, [this] { SetPath({}); });
}

// An empty path means no picture. Setting the path already held refreshes the controls without a
// signal, so listeners hear of real changes only.
void TFileField::SetPath(const QString& path) {
  const bool changed = path != Value;
  Value = path;
  PathEdit->setText(path);
  NoneButton->setEnabled(!path.isEmpty());
  if (changed) emit PathChanged();
}

// --- TBackgroundSwatch ----------------------------------------------------------

TBackgroundSwatch::TBackgroundSwatch(QWidget* parent, TPainter painter)
    : QWidget(parent), Painter(std::move(painter)) {}

void TBackgroundSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), Painter());
}

// --- TSettingsEditor ------------------------------------------------------------

TSettingsEditor::TSettingsEditor(QWidget* parent, TSettingsPages::TFontRunner fontRunner)
    : QWidget(parent) {
  Pages = new TSettingsPages(nullptr, std::move(fontRunner));
  const QScreen* screen = QGuiApplication::primaryScreen();
  SwatchArea = screen ? screen->size() : QSize(1920, 1080);
  CreateControls();
  // Creates Package and Baseline from the defaults, so Settings has both to work with before a
  // project is loaded.
  Load(json::object(), QString());
}

void TSettingsEditor::CreateControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Tabs = new QTabWidget(this);
  outer->addWidget(Tabs);

  auto* show = new QWidget;
  auto* showLayout = new QVBoxLayout(show);
  showLayout->addWidget(Pages, 0, Qt::AlignLeft | Qt::AlignTop);
  showLayout->addStretch(1);
  Tabs->addTab(show, QStringLiteral("Show"));
  connect(Pages, &TSettingsPages::Changed, this, &TSettingsEditor::UserChanged);

  auto* background = new QWidget;
  auto* backgroundForm = new QFormLayout(background);
  backgroundForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  cbBackgroundStyle = new QComboBox;
  cbBackgroundStyle->addItems(ValueNames("BackgroundStyle"));
  BackgroundColor = new TColorButton;
  GradientStartColor = new TColorButton;
  GradientEndColor = new TColorButton;
  cbGradientDirection = new QComboBox;
  cbGradientDirection->addItems(ValueNames("GradientDirection"));
  BackgroundPicture = new TFileField;
  BackgroundPicture->setMinimumWidth(SwatchWidth + 120);
  cbBackgroundPictureMode = new QComboBox;
  cbBackgroundPictureMode->addItems(ValueNames("BackgroundPictureMode"));
  // SwatchImage reads the controls of each tab, some of them made further down. The call is only
  // stored here and first runs when the swatch is painted or the image is asked for.
  Swatch = new TBackgroundSwatch(background, [this]() -> const QImage& { return SwatchImage(); });
  backgroundForm->addRow(QStringLiteral("Background:"), cbBackgroundStyle);
  backgroundForm->addRow(QStringLiteral("Colour:"), BackgroundColor);
  backgroundForm->addRow(QStringLiteral("Gradient from:"), GradientStartColor);
  backgroundForm->addRow(QStringLiteral("Gradient to:"), GradientEndColor);
  backgroundForm->addRow(QStringLiteral("Gradient direction:"), cbGradientDirection);
  backgroundForm->addRow(QStringLiteral("Picture:"), BackgroundPicture);
  backgroundForm->addRow(QStringLiteral("Picture placed:"), cbBackgroundPictureMode);
  backgroundForm->addRow(QStringLiteral("On the screen:"), Swatch);
  Tabs->addTab(background, QStringLiteral("Background"));
  // Connected after the lists are filled: the first item added to an empty combo box becomes
  // current and signals a change, and BackgroundChanged would then reach for controls not made
  // yet.
  for (QComboBox* list : {cbBackgroundStyle, cbGradientDirection, cbBackgroundPictureMode})
    connect(list, &QComboBox::currentIndexChanged, this, &TSettingsEditor::BackgroundChanged);
  for (TColorButton* button : {BackgroundColor, GradientStartColor, GradientEndColor})
    connect(button, &TColorButton::ColorChanged, this, &TSettingsEditor::BackgroundChanged);
  connect(BackgroundPicture, &TFileField::PathChanged, this, &TSettingsEditor::BackgroundChanged);

  auto* about = new QWidget;
  auto* aboutForm = new QFormLayout(about);
  EditTitle = new QLineEdit;
  BannerImage = new TFileField;
  // The banner as the dialog shows it: stretched over its box.
  BannerPreview = new QLabel;
  BannerPreview->setFixedSize(BannerSize);
  BannerPreview->setScaledContents(true);
  BannerPreview->hide();
  chShowBanner = new QCheckBox(QStringLiteral("Show the banner in the options dialog"));
  EditAuthorName = new QLineEdit;
  EditCopyright = new QLineEdit;
  EditWebSite = new QLineEdit;
  EditEMail = new QLineEdit;
  MemoNote = new QPlainTextEdit;
  aboutForm->addRow(QStringLiteral("Title:"), EditTitle);
  aboutForm->addRow(QStringLiteral("Banner:"), BannerImage);
  aboutForm->addRow(QString(), BannerPreview);
  aboutForm->addRow(QString(), chShowBanner);
  aboutForm->addRow(QStringLiteral("Author name:"), EditAuthorName);
  aboutForm->addRow(QStringLiteral("Copyright:"), EditCopyright);
  aboutForm->addRow(QStringLiteral("Web site:"), EditWebSite);
  aboutForm->addRow(QStringLiteral("EMail:"), EditEMail);
  aboutForm->addRow(QStringLiteral("Note:"), MemoNote);
  Tabs->addTab(about, QStringLiteral("Title and About"));
  for (QLineEdit* edit : {EditTitle, EditAuthorName, EditCopyright, EditWebSite, EditEMail})
    connect(edit, &QLineEdit::textChanged, this, &TSettingsEditor::UserChanged);
  connect(MemoNote, &QPlainTextEdit::textChanged, this, &TSettingsEditor::UserChanged);
  connect(chShowBanner, &QCheckBox::toggled, this, &TSettingsEditor::UserChanged);
  // A path that is empty or cannot be read as a picture gives a null image, which hides the
  // preview. UserChanged still runs, since the path itself is the setting.
  connect(BannerImage, &TFileField::PathChanged, this, [this] {
    const QImage banner(BannerImage->Path());
    BannerPreview->setPixmap(QPixmap::fromImage(banner));
    BannerPreview->setVisible(!banner.isNull());
    UserChanged();
  });

  SetSwatchSize(SwatchArea);
}

// Takes a reference as plain text or as an object with a "File" text; any other form counts as no
// file. Relative paths are joined to BaseDir and tidied: "../pics/sea.jpg" under /work/show
// becomes /work/pics/sea.jpg. Settings later compares the field's path with this absolute form.
QString TSettingsEditor::LocalPath(const json& reference) const {
  std::string path;
  if (reference.is_string()) path = reference.get<std::string>();
  if (reference.is_object() && reference.value("File", json()).is_string())
    path = reference["File"].get<std::string>();
  if (path.empty()) return {};
  return QDir::cleanPath(QDir(BaseDir).absoluteFilePath(QString::fromStdString(path)));
}

void TSettingsEditor::Load(const json& settings, const QString& baseDir) {
  auto file = std::make_unique<TSingleFile>();
  FileFromSettings(settings, *file);  // before anything changes: a refused load keeps the last
  const TSingleFile& loaded = *file;
  // Filling the controls fires their signals; until this is cleared at the end, UserChanged
  // swallows them.
  Loading = true;
  Loaded = settings;
  BaseDir = baseDir;
  Pages->LoadSettings(loaded);
  SetList(cbBackgroundStyle, loaded.BackgroundStyle);
  BackgroundColor->SetColor(loaded.BackgroundColor);
  GradientStartColor->SetColor(loaded.GradientStartColor);
  GradientEndColor->SetColor(loaded.GradientEndColor);
  SetList(cbGradientDirection, loaded.GradientDirection);
  SetList(cbBackgroundPictureMode, loaded.BackgroundPictureMode);
  LoadedBackgroundPicture = LocalPath(settings.value("BackgroundPicture", json()));
  LoadedBannerImage = LocalPath(settings.value("BannerImage", json()));
  BackgroundPicture->SetPath(LoadedBackgroundPicture);
  BannerImage->SetPath(LoadedBannerImage);
  EditTitle->setText(DecodeHeaderText(loaded.Title));
  chShowBanner->setChecked(loaded.ShowBanner);
  EditAuthorName->setText(DecodeHeaderText(loaded.AuthorName));
  EditCopyright->setText(DecodeHeaderText(loaded.CopyrightNotice));
  EditWebSite->setText(DecodeHeaderText(loaded.WebSite));
  EditEMail->setText(DecodeHeaderText(loaded.EMail));
  // The text control breaks lines with a bare newline, so notes stored with \r\n are brought to
  // that form first.
  QString note = DecodeHeaderText(loaded.NoteText);
  note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  MemoNote->setPlainText(note);

  // The baseline comes from the controls and not from the loaded package, because a control may
  // hold a value in another form, as the note's line ends show. Comparing control with control
  // keeps such a difference from counting as a change.
  StoreControls(*file);
  Baseline = SettingsJson(*file);
  Package = std::move(file);
  // Called outright because controls whose values stayed the same sent no signal. Loading is still
  // set, so the swatch and the enabled states are renewed without Changed being emitted.
  BackgroundChanged();
  Loading = false;
}

// Serves Load for the baseline, Settings for the comparison and SwatchImage for painting, and
// writes only to the file passed in. The banner's path is not stored here; Settings handles it by
// itself.
void TSettingsEditor::StoreControls(TScreenSaverFile& file) const {
  Pages->StoreSettings(file);
  file.BackgroundStyle = ListByte(cbBackgroundStyle);
  file.BackgroundColor = BackgroundColor->Color();
  file.GradientStartColor = GradientStartColor->Color();
  file.GradientEndColor = GradientEndColor->Color();
  file.GradientDirection = ListByte(cbGradientDirection);
  file.BackgroundPictureMode = ListByte(cbBackgroundPictureMode);
  // A path on this disk: the swatch paints the picture the build will embed.
  file.BackgroundPicture = BackgroundPicture->Path().toStdString();
  file.BackgroundPictureOffset = -1;
  file.Title = EditTitle->text().toStdString();
  file.ShowBanner = CheckByte(chShowBanner);
  file.AuthorName = EditAuthorName->text().toStdString();
  file.CopyrightNotice = EditCopyright->text().toStdString();
  file.WebSite = EditWebSite->text().toStdString();
  file.EMail = EditEMail->text().toStdString();
  file.NoteText = MemoNote->toPlainText().toStdString();
}

// A control put back to its loaded value equals Baseline again, so its key returns in the original
// form. If only the title is edited, "Title" is the one key replaced.
json TSettingsEditor::Settings() const {
  json result = Loaded;
  // The controls go over the package as loaded: what they do not show stays.
  StoreControls(*Package);
  const json now = SettingsJson(*Package);
  // Both lists come from SettingsJson over the same table, so each name exists in Baseline;
  // looking up a missing key in a const JSON object would be undefined.
  for (const auto& [name, value] : now.items())
    if (value != Baseline[name]) result[name] = ManifestValue(*FindSetting(name), value);

  // An unchanged path leaves the entry as loaded, relative form and numbers included. A new one
  // for "BannerImage" also drops "BannerImageOffset" and "BannerImageSize".
  const auto reference = [&result](const char* name, const QString& path, const QString& loaded) {
    if (path == loaded) return;
    result[name] = path.isEmpty() ? json("") : json{{"File", path.toStdString()}, {"embed", true}};
    // The embedding sets them, and a path on disk has no offset of its own.
    for (const char* number : {"Offset", "Size"}) result.erase(std::string(name) + number);
  };
  reference("BackgroundPicture", BackgroundPicture->Path(), LoadedBackgroundPicture);
  reference("BannerImage", BannerImage->Path(), LoadedBannerImage);
  return result;
}

void TSettingsEditor::UserChanged() {
  if (!Loading) emit Changed();
}

void TSettingsEditor::BackgroundChanged() {
  EnableBackgroundControls();
  SwatchDirty = true;
  Swatch->update();
  UserChanged();
}

// Style 0 opens the colour, 1 the gradient's controls and 2 the picture's; with another index, or
// none chosen, all of them are greyed.
void TSettingsEditor::EnableBackgroundControls() {
  const int style = cbBackgroundStyle->currentIndex();
  BackgroundColor->setEnabled(style == 0);
  for (QWidget* control :
       std::initializer_list<QWidget*>{GradientStartColor, GradientEndColor, cbGradientDirection})
    control->setEnabled(style == 1);
  BackgroundPicture->setEnabled(style == 2);
  cbBackgroundPictureMode->setEnabled(style == 2);
}

// Multiplying before the integer division matters: 320 * 1080 / 1920 is 180, where 1080 / 1920
// alone would be 0. An empty size is replaced first, as a width of 0 would divide by zero, and a
// very wide screen still gets a height of 1.
void TSettingsEditor::SetSwatchSize(QSize size) {
  SwatchArea = size.isEmpty() ? QSize(1920, 1080) : size;
  Swatch->setFixedSize(SwatchWidth,
                       std::max(1, SwatchWidth * SwatchArea.height() / SwatchArea.width()));
  SwatchDirty = true;
  Swatch->update();
}

// Paints at the full size of the show window and leaves the scaling to the swatch, so a picture is
// placed as on the real screen. The returned reference is to SwatchCache, whose content is
// replaced by the next painting.
const QImage& TSettingsEditor::SwatchImage() {
  if (!SwatchDirty) return SwatchCache;
  TSingleFile file;
  StoreControls(file);
  const int32_t w = SwatchArea.width(), h = SwatchArea.height();
  TBitmap32 bitmap;
  try {
    // System colours resolve as the show window resolves them.
    const QPalette desktop = palette();
    bitmap = PaintBackground(file, {}, {}, w, h,
                             [&desktop](TColor color) { return ResolveColor(color, desktop); });
  } catch (...) {
    // As in the show: a picture that cannot be read leaves the plain black ground.
    bitmap = TBitmap32(w, h, clBlack);
  }
  // This QImage constructor only borrows the pixels, and bitmap is gone when the method returns;
  // copy() gives the cache pixels of its own. A row is w * 4 bytes, four for each pixel.
  SwatchCache =
      QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), w, h, w * 4, QImage::Format_RGB32)
          .copy();
  SwatchDirty = false;
  return SwatchCache;
}
