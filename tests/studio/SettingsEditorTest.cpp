// The studio's settings editor: a manifest's settings in, the same back
// unless the user changed something, and then exactly the keys changed; the
// swatch is what the player's painter paints.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>

#include "SaverMaker.h"
#include "SettingsEditor.h"
#include "UnitBackground.h"

namespace {

using json = nlohmann::json;

// Compares what the editor gives back with JSON worked out apart from it. ManySettings builds one
// large manifest from the settings table; the round-trip test loads it and expects it back, and
// the editing test uses it as the base on which each control's edit is laid. Other tests check
// that a refused load leaves the editor as it was, and that ApplySettings accepts what it returns.
// For the swatch, Painted renders the expected image straight from settings, without the editor.
// The tests build widgets, so main must create the QApplication before any of them runs.
bool IsReference(const std::string& name) {
  for (const char* reference : {"BackgroundPicture", "BannerImage", "ExtraFile"})
    for (const char* part : {"", "Offset", "Size"})
      if (name == std::string(reference) + part) return true;
  return false;
}

// Every setting a manifest may give, each away from its default and in the
// forms people write: colours as "#RRGGBB" and as system colours, yes/no as
// true and as 1, a partial font, intervals outside the dialog's range, a
// note with Windows line ends, and each kind of file reference.
json ManySettings() {
  json settings = json::object();
  int i = 0;
  for (size_t n = 0; n < SettingsTableSize; ++n) {
    const TSettingEntry& s = SettingsTable[n];
    const std::string name = s.Name;
    // Counted before the skip below, so odd or even follows an entry's place in the table. The
    // round-trip test expects "#12AB34" in GradientStartColor and clBackground in
    // GradientEndColor, so the first must stand at an odd place and the second at an even one. An
    // entry inserted before them swaps the two.
    ++i;
    // References and their Offset and Size keys, such as BannerImageOffset, are set by hand after
    // the loop, since text or numbers made from the type alone would name no file.
    if (IsReference(name)) continue;
    switch (s.Type) {
      case stMagic:
      case stVersion:
      case stStyleCount:
        break;
      case stBool:
        // In this JSON library true and 1 are not equal, so the round trip fails if the editor
        // turns one form into the other.
        settings[name] = i % 2 ? json(true) : json(1);
        break;
      case stByte:
        // The largest value allowed; the lists that the round-trip test finds at index 2 get it
        // from here.
        settings[name] = s.Max;
        break;
      case stInt:
        settings[name] = s.Max == 255 ? 0 : -7;
        break;
      case stColor:
        settings[name] = i % 2 ? json("#12AB34") : json(clBackground);
        break;
      case stString:
        // A plain text field keeps only \n between lines, so the \r shows whether an untouched
        // note comes back from the loaded text or from the control.
        settings[name] =
            name == "NoteText" ? "First line\r\nsecond, caf\xC3\xA9" : "Text of " + name;
        break;
      case stFont:
        // Only two of the font's keys, so a round trip that filled in colour, charset or style
        // would fail.
        settings[name] = {{"Name", "Serif"}, {"Size", 9}};
        break;
      case stStyles:
        settings[name] = {5, 0, 127};
        break;
    }
  }
  // A relative path, which the editor shows joined to the folder given to Load but must return as
  // written, along with the extra Name.
  settings["BackgroundPicture"] = {
      {"File", "pictures/back.png"}, {"embed", true}, {"Name", "b.png"}};
  settings["BannerImage"] = "/usr/share/saver/banner.png";
  // Goes with the banner: the "no banner" edit expects this key to vanish.
  settings["BannerImageOffset"] = -1;
  settings["ExtraFile"] = {{"File", "extra.bin"}, {"embed", true}};
  return settings;
}

TEST(SettingsEditor, RoundTripKeepsEveryKeyAndValue) {
  const json many = ManySettings();
  // One editor loads all three in turn, the empty object last, so anything left over from an
  // earlier load would show up in its result.
  const json cases[] = {many, MadeSaverDefaults(), json::object()};
  TSettingsEditor editor;
  QSignalSpy changed(&editor, &TSettingsEditor::Changed);
  for (const json& settings : cases) {
    editor.Load(settings, QStringLiteral("/projects/mountains"));
    // Compares the whole object, so an added default fails as surely as a lost key.
    EXPECT_EQ(editor.Settings(), settings);
  }
  EXPECT_EQ(changed.count(), 0);  // loading is no change of the user's
  // What the controls show is what was loaded.
  editor.Load(many, QStringLiteral("/projects/mountains"));
  EXPECT_EQ(editor.EditTitle->text(), "Text of Title");
  EXPECT_EQ(editor.MemoNote->toPlainText(), QString::fromUtf8("First line\nsecond, caf\xC3\xA9"));
  EXPECT_EQ(editor.GradientStartColor->Color(), RGB(0x12, 0xAB, 0x34));
  EXPECT_EQ(editor.GradientEndColor->Color(), clBackground);
  EXPECT_EQ(editor.GradientEndColor->text(), "the desktop's colour");
  EXPECT_EQ(editor.BackgroundPicture->Path(), "/projects/mountains/pictures/back.png");
  EXPECT_EQ(editor.BannerImage->Path(), "/usr/share/saver/banner.png");
  // ManySettings gives whole numbers as 0 or -7, so the field shows the nearest value it can hold,
  // while the round trip above still returned the number loaded.
  EXPECT_EQ(editor.Pages->spinImageInterval->value(), 1);
  EXPECT_EQ(editor.cbBackgroundStyle->currentIndex(), 2);
  EXPECT_EQ(editor.cbBackgroundPictureMode->currentIndex(), 2);
}

TEST(SettingsEditor, RefusedSettingsKeepWhatWasLoaded) {
  TSettingsEditor editor;
  editor.Load({{"Title", "Kept"}}, QString());
  // A value of the wrong type here and an unknown name below must both throw before anything
  // loaded is replaced.
  EXPECT_THROW(editor.Load({{"ImageInterval", "ten"}}, QString()), ESaverPackError);
  EXPECT_THROW(editor.Load({{"NoSuchSetting", 1}}, QString()), ESaverPackError);
  EXPECT_EQ(editor.Settings(), json({{"Title", "Kept"}}));
  // Checked apart from Settings(), because the controls could have been overwritten even where the
  // stored JSON was kept.
  EXPECT_EQ(editor.EditTitle->text(), "Kept");
}

TEST(SettingsEditor, EditingAControlChangesExactlyItsKey) {
  QTemporaryDir dir;
  const QString picture = dir.filePath(QStringLiteral("sky.png"));
  QImage(4, 4, QImage::Format_RGB32).save(picture);
  struct TCase {
    const char* Name;
    // A std::function rather than a plain function pointer, because the background picture case
    // captures the path.
    std::function<void(TSettingsEditor&)> Edit;
    json Patch;  // the keys that change; null: the key goes
  };
  TFont chosen;
  // Each edit must move its control away from what the base shows: Qt's check boxes, spin fields
  // and lists signal only a real change, and the test wants at least one. BackgroundStyle, for
  // example, goes from 2 to 1.
  const TCase cases[] = {
      {"check box",
       [](TSettingsEditor& e) { e.Pages->chImageTile->setChecked(false); },
       {{"ImageTile", false}}},
      {"spin field",
       [](TSettingsEditor& e) { e.Pages->spinMusicInterval->setValue(77); },
       {{"MusicInterval", 77}}},
      {"list",
       [](TSettingsEditor& e) { e.Pages->cbMovieDisplaySize->setCurrentIndex(2); },
       {{"MovieDisplaySize", 2}}},
      {"caption font",
       [](TSettingsEditor& e) { e.Pages->sbtnCaptionFontClick(); },
       {{"CaptionFont",
         {{"Name", "Serif"},
          {"Color", "#FF0000"},
          {"Charset", DEFAULT_CHARSET},
          {"Size", 20},
          {"Style", 1}}}}},
      {"background style",
       [](TSettingsEditor& e) { e.cbBackgroundStyle->setCurrentIndex(1); },
       {{"BackgroundStyle", 1}}},
      {"gradient colour",
       [](TSettingsEditor& e) { e.GradientStartColor->SetColor(RGB(255, 128, 0)); },
       {{"GradientStartColor", "#FF8000"}}},
      {"gradient direction",
       [](TSettingsEditor& e) { e.cbGradientDirection->setCurrentIndex(0); },
       {{"GradientDirection", 0}}},
      {"picture mode",
       [](TSettingsEditor& e) { e.cbBackgroundPictureMode->setCurrentIndex(1); },
       {{"BackgroundPictureMode", 1}}},
      {"background picture",
       [&picture](TSettingsEditor& e) { e.BackgroundPicture->SetPath(picture); },
       {{"BackgroundPicture", {{"File", picture.toStdString()}, {"embed", true}}}}},
      {"no banner",
       [](TSettingsEditor& e) { e.BannerImage->SetPath({}); },
       {{"BannerImage", ""}, {"BannerImageOffset", nullptr}}},
      {"show banner",
       [](TSettingsEditor& e) { e.chShowBanner->setChecked(false); },
       {{"ShowBanner", false}}},
      {"title",
       [](TSettingsEditor& e) { e.EditTitle->setText(QStringLiteral("Sea")); },
       {{"Title", "Sea"}}},
      {"web site",
       [](TSettingsEditor& e) { e.EditWebSite->setText(QStringLiteral("example.org")); },
       {{"WebSite", "example.org"}}},
      {"note",
       [](TSettingsEditor& e) { e.MemoNote->setPlainText(QStringLiteral("one\ntwo")); },
       {{"NoteText", "one\ntwo"}}},
  };
  const json base = ManySettings();
  for (const TCase& c : cases) {
    // Takes the place of the font dialog: it alters the font it is handed and returns true for a
    // choice made. Name is left alone, so the expected "Serif" comes from the base, and the
    // two-key font grows to five keys.
    TSettingsEditor editor(nullptr, [](TFont& font) {
      font.Size = 20;
      font.Style = 1;
      font.Color = RGB(255, 0, 0);
      return true;
    });
    editor.Load(base, dir.path());
    // Created after Load, so it counts only what the edit causes.
    QSignalSpy changed(&editor, &TSettingsEditor::Changed);
    c.Edit(editor);
    EXPECT_GE(changed.count(), 1) << c.Name;
    json expected = base;
    // A patch value replaces the old one whole and is not merged into it. BackgroundPicture thus
    // loses its Name "b.png" when a new picture is set, and the null for BannerImageOffset removes
    // the -1.
    for (const auto& [key, value] : c.Patch.items()) {
      if (value.is_null())
        expected.erase(key);
      else
        expected[key] = value;
    }
    const json result = editor.Settings();
    // The diff names just the keys that differ, which is far easier to read than two full
    // manifests.
    EXPECT_EQ(result, expected) << c.Name << "\n" << json::diff(expected, result).dump();
  }
}

// The settings the maker takes back give the package the editor was shown.
TEST(SettingsEditor, ChangedSettingsAreWhatTheMakerTakes) {
  TSettingsEditor editor;
  editor.Load(MadeSaverDefaults(), QString());
  editor.Pages->chDisableMouse->setChecked(true);
  editor.cbBackgroundStyle->setCurrentIndex(1);
  editor.GradientEndColor->SetColor(RGB(1, 2, 3));
  editor.EditAuthorName->setText(QString::fromUtf8("Ren\xC3\xA9"));
  TSingleFile file;
  // Reads the editor's JSON into a fresh package, so the checks below see the values as the
  // package stores them: a ticked box as 1, the name as UTF-8.
  ApplySettings(file, editor.Settings());
  EXPECT_EQ(file.DisableMouse, 1);
  EXPECT_EQ(file.BackgroundStyle, 1);
  EXPECT_EQ(file.GradientEndColor, RGB(1, 2, 3));
  EXPECT_EQ(file.AuthorName, "Ren\xC3\xA9");
  EXPECT_EQ(file.CaptionLocation, 5);  // from the defaults, untouched
}

QImage Painted(const json& settings, QSize size) {
  TSingleFile file;
  // Settings not given keep what a new TSingleFile holds, so a step needs to list only what
  // affects its picture.
  ApplySettings(file, settings);
  const TBitmap32 bitmap =
      PaintBackground(file, {}, {}, size.width(), size.height(),
                      [](TColor color) { return ResolveColor(color, QApplication::palette()); });
  // This QImage only borrows the bitmap's pixels, at four bytes each; copy() takes its own before
  // the local bitmap is destroyed on return.
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), size.width(), size.height(),
                size.width() * 4, QImage::Format_RGB32)
      .copy();
}

TEST(SettingsEditor, SwatchIsWhatThePlayerPaints) {
  QTemporaryDir dir;
  const QString picture = dir.filePath(QStringLiteral("pattern.png"));
  QImage pattern(40, 30, QImage::Format_RGB32);
  // Both ramps stay below 256 (39 * 6 = 234, 29 * 8 = 232) and blue alternates like a chessboard,
  // so a shifted, flipped or differently scaled picture does not match. Pixel (3, 2) is (18, 16,
  // 255).
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) pattern.setPixel(x, y, qRgb(x * 6, y * 8, (x + y) % 2 ? 255 : 0));
  ASSERT_TRUE(pattern.save(picture));

  TSettingsEditor editor;
  editor.SetSwatchSize({160, 90});
  // Multiplied crosswise to compare the proportions without the rounding of a whole-number
  // division.
  EXPECT_EQ(editor.Swatch->width() * 90, editor.Swatch->height() * 160);  // the screen's shape
  editor.Load(json::object(), QString());
  // Each step changes the controls one by one; the swatch follows each.
  struct TStep {
    const char* Name;
    std::function<void()> Edit;
    // The full settings for this step's picture, not just the change. The edits pile up on one
    // editor, so the order of steps matters: "picture tiled" relies on the style and file set by
    // the step before.
    json Settings;
  };
  const TStep steps[] = {
      {"plain",
       [&] { editor.BackgroundColor->SetColor(RGB(10, 200, 30)); },
       {{"BackgroundStyle", 0}, {"BackgroundColor", "#0AC81E"}}},
      {"system colour",
       [&] { editor.BackgroundColor->SetColor(clBackground); },
       {{"BackgroundStyle", 0}, {"BackgroundColor", clBackground}}},
      {"gradient",
       [&] {
         editor.cbBackgroundStyle->setCurrentIndex(1);
         editor.GradientStartColor->SetColor(RGB(255, 0, 0));
         editor.GradientEndColor->SetColor(RGB(0, 0, 255));
       },
       {{"BackgroundStyle", 1},
        {"GradientStartColor", "#FF0000"},
        {"GradientEndColor", "#0000FF"}}},
      {"gradient bottom up",
       [&] { editor.cbGradientDirection->setCurrentIndex(3); },
       {{"BackgroundStyle", 1},
        {"GradientStartColor", "#FF0000"},
        {"GradientEndColor", "#0000FF"},
        {"GradientDirection", 3}}},
      {"picture fitted",
       [&] {
         editor.cbBackgroundStyle->setCurrentIndex(2);
         editor.BackgroundPicture->SetPath(picture);
       },
       {{"BackgroundStyle", 2}, {"BackgroundPicture", picture.toStdString()}}},
      {"picture tiled",
       [&] { editor.cbBackgroundPictureMode->setCurrentIndex(2); },
       {{"BackgroundStyle", 2},
        {"BackgroundPicture", picture.toStdString()},
        {"BackgroundPictureMode", 2}}},
  };
  QImage previous = editor.SwatchImage();
  for (const TStep& step : steps) {
    step.Edit();
    // Read straight after the edit with no event loop run between, so the swatch must be up to
    // date at once.
    const QImage swatch = editor.SwatchImage();
    EXPECT_EQ(swatch.size(), QSize(160, 90)) << step.Name;
    EXPECT_EQ(swatch, Painted(step.Settings, {160, 90})) << step.Name;
    // Catches a swatch that stands still; a new step must therefore change the picture visibly.
    EXPECT_NE(swatch, previous) << step.Name;
    previous = swatch;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this variable while QApplication is constructed, so it has to be set first. A
  // platform already chosen is kept; otherwise no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
