/*
 * Exercises the options dialog from its construction to its closing. A test fills a package object
 * in memory, or writes a package file or pretend program image into a temporary folder, opens a
 * TFormOption on it and works the controls directly or through QTest. It then checks the widgets,
 * the package fields after a store, and the bytes or fields read back from disk. The fixture
 * shares the package, the startup state, the list of reported errors and a scripted answer for the
 * font chooser. Settings must be in the package before the form is built, because the form loads
 * them as it is constructed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <string>

#include "MediaControls.h"
#include "OpenInBrowser.h"
#include "SaverApp.h"
#include "UnitGlobe.h"
#include "UnitOption.h"

namespace {

using TSetup = std::function<void(TScreenSaverFile&)>;

// Appends one item for each kind in the order given and leaves items already in the list alone, so
// repeated kinds or repeated calls add up.
void AddItems(TItemList& list, std::initializer_list<uint8_t> kinds) {
  for (uint8_t kind : kinds) {
    TItemRecord& item = list.Add();
    item.Kind = kind;
    item.MediaFile = "item";
    item.Location = 0;  // embedded: no file on disk needed
  }
}

// A stand-alone package file written by the package object itself.
void WritePackageFile(const std::string& path, const TSetup& setup) {
  // The fields have to be set before WriteHeader runs, since that call puts them into the file; a
  // value changed afterwards would be missing from it.
  TSingleFile package;
  setup(package);
  package.AttachStream(std::make_unique<TFileStream>(path, TFileStream::fmCreate));
  package.WriteHeader();
}

// A program image with a package behind it: some bytes, the embedded files,
// the header, HeaderOffset and TrailerMagic.
void WriteExecutable(const std::string& path, const QByteArray& embedded, const TSetup& setup) {
  TSingleFile package;
  setup(package);
  auto stream = std::make_unique<TFileStream>(path, TFileStream::fmCreate);
  // The reference is taken before the pointer is moved into the package, because stream is empty
  // after the move. The bytes around the header are then written through the same stream that the
  // package uses.
  TFileStream& file = *stream;
  package.AttachStream(std::move(stream));
  // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
  // and the E of ELF is one. The image is 1 + 25 = 26 bytes long, which is the offset 26 the
  // banner tests use for the first embedded file.
  const std::string image =
      "\x7f"
      "ELF pretend program image";
  file.Write(image.data(), image.size());
  file.Write(embedded.data(), size_t(embedded.size()));
  // Read after the image and the embedded files but before the header, so it is the header's
  // start: 26 plus the size of the embedded bytes. With nothing embedded it is 26.
  const int32_t headerOffset = int32_t(file.Position());
  package.WriteHeader();
  // The offset and the magic take four bytes each and must come last, in this order, directly
  // behind the header.
  file.Write(&headerOffset, 4);
  file.Write(&TrailerMagic, 4);
}

// Gives a small but valid PNG. Its unusual size, 44 by 6, lets the banner tests tell from the
// pixmap's size alone that this picture was decoded.
QByteArray PngBytes() {
  QImage image(44, 6, QImage::Format_RGB32);
  // A QImage made from a size alone has undefined pixels, so it is filled before it is saved.
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Reads the whole file for byte comparisons. A file that can't be opened gives an empty array, so
// a comparison with known content fails.
QByteArray FileBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// The labels hold HTML. Passing it through a text document resolves entities and drops tags, so
// the tests compare what a reader sees: "&amp;" comes back as "&".
QString Plain(const QLabel* label) {
  QTextDocument document;
  document.setHtml(label->text());
  return document.toPlainText();
}

// State common to the dialog tests. A test changes Package, Startup or ChosenFont first and then
// calls Open; every message the form reports is collected in Errors in the order it arrives.
struct TFixture : ::testing::Test {
  // By default both the option page and the banner are on; tests about their absence switch them
  // off before opening.
  TFixture() {
    Startup.TempDir = Temp.path().toStdString();
    Package.ShowOptionPage = 1;
    Package.ShowBanner = 1;
    Package.Title = "Ocean";
  }
  // Builds a form on the fixture's own Package, so storing or closing through the form shows up
  // there. Both callbacks capture this, so the form must not outlive the fixture; as a local of
  // the test body it is destroyed first.
  std::unique_ptr<TFormOption> Open() {
    auto form = std::make_unique<TFormOption>(
        Package, Startup, nullptr, [this](const QString& m) { Errors << m; },
        [this](TFont& font) {
          // Stands in for the font dialog: an empty ChosenFont acts as a cancel and leaves the
          // font alone, a set one acts as a confirmed choice.
          if (!ChosenFont) return false;
          font = *ChosenFont;
          return true;
        });
    return form;
  }
  std::string TempPath(const char* name) { return Temp.filePath(name).toStdString(); }

  // Declared first because the constructor needs its path, and because members are destroyed in
  // reverse order: the folder is removed only after Package is gone.
  QTemporaryDir Temp;
  TStartupState Startup;
  TSingleFile Package;
  QStringList Errors;
  std::optional<TFont> ChosenFont;
};

using FormOption = TFixture;

}  // namespace

// The General button stays at 16. The buttons for kinds that are present follow from 56 in steps
// of 40 without gaps, and the others are moved down to the form's height.
TEST_F(FormOption, PageButtonsCloseUpOverTheKindsThePackageHolds) {
  struct TCase {
    const char* Name;
    std::initializer_list<uint8_t> Media;
    int Music;
    int Tops[4];  // Image, Video, Flash, Music; -1 out of sight
  };
  // In "videos and music" both media kinds count as video, so Video takes 56 and Music moves up to
  // 96, the place Video has when everything is present. The order of the items doesn't matter:
  // "everything" lists Flash first and still has Image on top.
  const TCase cases[] = {
      {"pictures only", {ikImage, ikImage}, 0, {56, -1, -1, -1}},
      {"videos and music", {ikWindowsMedia, ikRealMedia}, 2, {-1, 56, -1, 96}},
      {"empty", {}, 0, {-1, -1, -1, -1}},
      {"everything", {ikFlash, ikRealMedia, ikImage}, 1, {56, 96, 136, 176}},
  };
  for (const TCase& c : cases) {
    // A fresh package for each case, since items would otherwise pile up from one case to the
    // next.
    TSingleFile package;
    package.ShowOptionPage = 1;
    package.ShowBanner = 1;
    AddItems(package.MediaItems, c.Media);
    for (int i = 0; i < c.Music; ++i) AddItems(package.MusicItems, {ikWindowsMedia});
    TFormOption form(package, Startup, nullptr, [](const QString&) {});
    EXPECT_EQ(form.Pages->OxRadioButton1->y(), 16) << c.Name;
    TOxRadioButton* buttons[] = {form.Pages->OxRadioButton2, form.Pages->OxRadioButton3,
                                 form.Pages->OxRadioButton4, form.Pages->OxRadioButton5};
    for (int i = 0; i < 4; ++i) {
      if (c.Tops[i] >= 0) {
        EXPECT_EQ(buttons[i]->y(), c.Tops[i]) << c.Name << " button " << i + 2;
      } else {
        EXPECT_EQ(buttons[i]->y(), form.height()) << c.Name << " button " << i + 2;
        EXPECT_GE(buttons[i]->y(), 244) << c.Name;  // below the tab's visible part
      }
    }
  }
}

TEST_F(FormOption, CreationCaptionTabsAndBanner) {
  {
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), "Ocean Properties");
    EXPECT_EQ(form->size(), QSize(561, 340));
    EXPECT_EQ(form->PageControl1->count(), 2);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetOption);
    EXPECT_EQ(form->PageControl1->pos(), QPoint(0, 70));
    // The form is never shown here, so isVisible would be false for its children in any case;
    // isHidden tells whether the panel itself was hidden.
    EXPECT_FALSE(form->Panel1->isHidden());
    EXPECT_EQ(form->Pages->ActivePage(), "General");
  }
  Package.ShowOptionPage = 0;
  Package.ShowBanner = 0;
  auto form = Open();
  EXPECT_EQ(form->PageControl1->count(), 1);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet4);
  EXPECT_TRUE(form->Panel1->isHidden());
  // Without the banner the form is 73 pixels lower, 267 instead of 340, and the tabs move from y
  // 70 to the top.
  EXPECT_EQ(form->size(), QSize(561, 340 - 73));
  EXPECT_EQ(form->PageControl1->pos(), QPoint(0, 0));
}

TEST_F(FormOption, PageButtonClickShowsItsPage) {
  // Both kinds are needed so that the Image and Video buttons stand in sight and can be clicked.
  AddItems(Package.MediaItems, {ikImage, ikWindowsMedia});
  auto form = Open();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTest::mouseClick(form->Pages->OxRadioButton3, Qt::LeftButton, {}, QPoint(20, 16));
  EXPECT_EQ(form->Pages->ActivePage(), "Video");
  EXPECT_TRUE(form->Pages->OxRadioButton3->Focuse());
  EXPECT_FALSE(form->Pages->OxRadioButton1->Focuse());
  // The other pages keep their controls' states.
  form->Pages->chImageTile->setChecked(true);
  // The tile box was ticked while the Video page was showing; going back to Image proves that
  // changing pages doesn't reload or reset controls.
  QTest::mouseClick(form->Pages->OxRadioButton2, Qt::LeftButton, {}, QPoint(20, 16));
  EXPECT_EQ(form->Pages->ActivePage(), "Image");
  EXPECT_TRUE(form->Pages->chImageTile->isChecked());
  // Enter does not save: the dialog stays open.
  QTest::keyClick(form.get(), Qt::Key_Return);
  EXPECT_TRUE(form->isVisible());
}

// Covers two ways a value can leave the range 1 to 255: a stored one, corrected on loading, and a
// typed one, corrected only on storing.
TEST_F(FormOption, IntervalsAreBroughtIntoRange) {
  Package.ImageInterval = 0;
  Package.MusicInterval = 300;
  auto form = Open();
  EXPECT_EQ(form->Pages->spinImageInterval->value(), 1);
  EXPECT_EQ(form->Pages->spinMusicInterval->value(), 255);
  // The corrected values go back into the package even though nobody touched the fields: 0 becomes
  // 1 and 300 becomes 255.
  form->StoreSettings(Package);
  EXPECT_EQ(Package.ImageInterval, 1);
  EXPECT_EQ(Package.MusicInterval, 255);

  // Typed text: 999 stores 255, an emptied field stores 1.
  form->Pages->spinImageInterval->selectAll();
  QTest::keyClicks(form->Pages->spinImageInterval, "999");
  // The field keeps the text as typed; the limit is applied when StoreSettings reads it.
  EXPECT_EQ(form->Pages->spinImageInterval->cleanText(), "999");
  form->Pages->spinMusicInterval->selectAll();
  QTest::keyClick(form->Pages->spinMusicInterval, Qt::Key_Backspace);
  EXPECT_EQ(form->Pages->spinMusicInterval->cleanText(), "");
  form->StoreSettings(Package);
  EXPECT_EQ(Package.ImageInterval, 255);
  EXPECT_EQ(Package.MusicInterval, 1);
}

TEST(SpinText, WholeNumbersClampedElseOne) {
  // Text that is no whole number gives 1, not the nearest limit. The last case is too large for an
  // int and so counts as no number and gives 1, while 999 is readable and is cut to 255.
  const std::pair<const char*, int> cases[] = {{"42", 42},   {"999", 255},      {"0", 1},
                                               {"-7", 1},    {"", 1},           {"abc", 1},
                                               {" 12 ", 12}, {"99999999999", 1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(SpinTextValue(text), value) << text;
}

TEST_F(FormOption, LoadAndStoreEverySetting) {
  Package.DisableMouse = 1;
  Package.MediaPlayOrder = 1;
  // The list has seven entries, 0 to 6, so 9 matches none of them and the box shows index -1.
  Package.CaptionLocation = 9;  // outside the list: no selection
  Package.MovieDisplaySize = 6;
  Package.FlashDisplaySize = 2;
  Package.FlashAutoFlip = 1;
  Package.MusicRandomOne = 1;
  Package.MusicPlayOrder = 1;
  Package.MusicMute = 1;
  auto form = Open();
  EXPECT_TRUE(form->Pages->chDisableMouse->isChecked());
  EXPECT_EQ(form->Pages->cbMediaPlayOrder->currentIndex(), 1);
  EXPECT_EQ(form->Pages->cbCaptionLocation->currentIndex(), -1);
  ASSERT_EQ(form->Pages->cbCaptionLocation->count(), 7);
  EXPECT_EQ(form->Pages->cbCaptionLocation->itemText(0), "None");
  EXPECT_EQ(form->Pages->cbCaptionLocation->itemText(5), "Bottom Middle");
  EXPECT_EQ(form->Pages->cbMusicPlayOrder->itemText(0), "Repeat");
  EXPECT_EQ(form->Pages->cbMovieDisplaySize->currentText(), "Full Screen");
  EXPECT_EQ(form->Pages->cbFlashDisplaySize->currentText(), "Half Original");
  EXPECT_TRUE(form->Pages->chAutoFlip->isChecked());
  EXPECT_TRUE(form->Pages->chMusicMute->isChecked());
  // Disabled because the package was loaded with MusicRandomOne set.
  EXPECT_FALSE(form->Pages->cbMusicPlayOrder->isEnabled());
  // Play order keeps the state loaded, whatever the box beside it does.
  form->Pages->chMusicRandomOne->setChecked(false);
  EXPECT_FALSE(form->Pages->cbMusicPlayOrder->isEnabled());

  form->Pages->chDisableMouse->setChecked(false);
  form->Pages->chImageRandomPosition->setChecked(true);
  form->Pages->cbMovieDisplaySize->setCurrentIndex(3);
  int changes = 0;
  // Attached after loading, so only the store is counted. Besides the font these differ:
  // DisableMouse 1 to 0, ImageRandomPosition 0 to 1, MovieDisplaySize 6 to 3, CaptionLocation 9 to
  // 255 and MusicRandomOne 1 to 0, six in all. The callback refers to a local, so Package must not
  // change once the test body has ended.
  Package.OnChange = [&changes](TScreenSaverFile&) { ++changes; };
  form->StoreSettings(Package);
  EXPECT_EQ(Package.DisableMouse, 0);
  EXPECT_EQ(Package.ImageRandomPosition, 1);
  EXPECT_EQ(Package.MovieDisplaySize, 3);
  EXPECT_EQ(Package.CaptionLocation, 255);  // index -1 as one byte
  EXPECT_EQ(Package.MusicRandomOne, 0);
  EXPECT_EQ(Package.FlashDisplaySize, 2);
  // The font always counts as a change, then the five values that differ.
  EXPECT_EQ(changes, 6);
}

// Each pass opens a new form on the same Package, so a setting that slipped through in one pass
// would also be seen in the next.
TEST_F(FormOption, CancelAndCloseBoxLeaveTheSettings) {
  Package.ImageTile = 0;
  Package.ImageInterval = 20;
  // Cancel, the close box, and Escape wherever the focus is.
  for (int way = 0; way < 4; ++way) {
    SCOPED_TRACE(way);
    auto form = Open();
    form->show();
    form->Pages->chImageTile->setChecked(true);
    form->Pages->spinImageInterval->setValue(99);
    // The font is changed as well, because it is held in the form and not in a control; leaving
    // must drop it like the other edits.
    ChosenFont = TFont{"Serif", clRed, 0, 20, fsBold};
    form->Pages->sbtnCaptionFontClick();
    if (way == 0)
      form->Button2Click();
    else if (way == 1)
      form->close();
    else if (way == 2)
      QTest::keyClick(form.get(), Qt::Key_Escape);
    else
      QTest::keyClick(form->Pages->chImageTile, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(Package.ImageTile, 0);
    EXPECT_EQ(Package.ImageInterval, 20);
    EXPECT_EQ(Package.CaptionFont, TFont{});
  }
}

TEST_F(FormOption, OkSavesAWritablePackageFile) {
  const std::string path = TempPath("ocean.pkg");
  WritePackageFile(path, [](TScreenSaverFile& p) {
    p.Title = "Ocean";
    p.ImageInterval = 20;
    AddItems(p.MediaItems, {ikImage});
  });
  // Opened with true so that OK can write to it; the check at the end opens with false because it
  // only reads.
  ASSERT_TRUE(Package.OpenPackageFile(path, true));
  auto form = Open();
  form->show();
  form->Pages->chImageTile->setChecked(true);
  form->Pages->spinImageInterval->setValue(42);
  form->Pages->cbCaptionLocation->setCurrentIndex(5);
  const TFont chosen{"Serif", RGB(0, 0, 128), 1, 14, fsItalic | fsUnderline};
  ChosenFont = std::nullopt;  // a cancelled font dialog keeps the font
  form->Pages->sbtnCaptionFontClick();
  EXPECT_EQ(form->Pages->FontDlgFont, TFont{});
  ChosenFont = chosen;
  // The chosen font stays in the form's FontDlgFont and reaches the package only through OK.
  form->Pages->sbtnCaptionFontClick();
  form->Button1Click();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("|").toStdString();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_FALSE(form->isVisible());
  // OK closes the package after writing, so the result is read back through a separate object,
  // which proves the values are in the file and not just in memory.
  EXPECT_FALSE(Package.IsOpen);

  TSingleFile reread;
  ASSERT_TRUE(reread.OpenPackageFile(path, false));
  EXPECT_EQ(reread.Title, "Ocean");
  EXPECT_EQ(reread.ImageTile, 1);
  EXPECT_EQ(reread.ImageInterval, 42);
  EXPECT_EQ(reread.CaptionLocation, 5);
  EXPECT_EQ(reread.CaptionFont, chosen);
  // The item list must survive the rewriting of the settings.
  EXPECT_EQ(reread.MediaItems.Count(), 1);
}

TEST_F(FormOption, OkOnTheExecutablesPackageReportsAndStaysOpen) {
  const std::string path = TempPath("ocean.bin");
  WriteExecutable(path, {}, [](TScreenSaverFile& p) { p.ImageInterval = 20; });
  // Taken before the dialog opens, so that the comparison after two failed saves shows that not
  // one byte of the program was altered.
  const QByteArray before = FileBytes(path);
  ASSERT_TRUE(Package.OpenFromExecutable(path));
  auto form = Open();
  form->show();
  form->Pages->spinImageInterval->setValue(33);
  form->Button1Click();
  // An ASSERT, because the lines below index the first message.
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains(QString::fromStdString(path))) << Errors[0].toStdString();
  EXPECT_TRUE(Errors[0].contains("reading only")) << Errors[0].toStdString();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(Package.IsOpen);
  EXPECT_EQ(Package.ImageInterval, 33);  // the package holds the edited values
  form->Button1Click();                  // a second OK fails the same way
  EXPECT_EQ(Errors.size(), 2);
  EXPECT_EQ(FileBytes(path), before);
  form->Button2Click();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(FormOption, AboutPageLabelsNoteAndLinks) {
  Package.AuthorName = "Tom && Jerry";
  Package.CopyrightNotice = "&Copyright 2026";
  Package.WebSite = "www.example.com/?a=1&b=2";
  Package.EMail = "";
  Package.NoteText = "first line\r\nsecond line\r\nthird line";
  auto form = Open();
  EXPECT_EQ(Plain(form->LabelAuthorName), "Tom & Jerry");
  EXPECT_EQ(Plain(form->LabelCopyright), "Copyright 2026");
  EXPECT_TRUE(form->LabelCopyright->text().contains("<u>C</u>"));
  EXPECT_EQ(Plain(form->LabelEMail), "");
  // The four labels stand within the group box that holds them.
  const auto* group = qobject_cast<const QGroupBox*>(form->LabelAuthorName->parentWidget());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "Information");
  EXPECT_EQ(group->geometry(), QRect(8, 8, 433, 121));
  const QLabel* labels[] = {form->LabelAuthorName, form->LabelCopyright, form->LabelWebSite,
                            form->LabelEMail};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(labels[i]->parentWidget(), group) << i;
    EXPECT_EQ(labels[i]->pos(), QPoint(24, 24 + 24 * i)) << i;
  }
  // Each \r\n must count as one line break; if \r and \n each made one, there would be more than
  // three blocks.
  EXPECT_EQ(form->MemoNote->document()->blockCount(), 3);
  EXPECT_EQ(form->MemoNote->toPlainText(), "first line\nsecond line\nthird line");
  EXPECT_TRUE(form->MemoNote->isReadOnly());
  EXPECT_EQ(form->Image1->toolTip(), "Visit www.example.com/?a=1&b=2");

  std::vector<QUrl> opened;
  // UrlOpener outlives the test, so it is replaced to record addresses instead of starting a
  // browser. It is put back before the ASSERT below, which returns from the test on failure and
  // would otherwise leave a callback referring to a dead local vector.
  const auto saved = UrlOpener;
  UrlOpener = [&opened](const QUrl& url) { opened.push_back(url); };
  form->LabelWebSiteClick();
  form->Image1Click();
  form->LabelEMailClick();  // no address: nothing is opened
  UrlOpener = saved;
  // Three clicks give two addresses: the empty mail address opens nothing, and the banner leads to
  // the same place as the web site label.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].toString(), "http://www.example.com/?a=1&b=2");  // as stored
  EXPECT_EQ(opened[1], opened[0]);
}

TEST_F(FormOption, EmptyWebSiteAndMissingBanner) {
  // A banner file that doesn't exist is passed over without a message, unlike one that exists but
  // can't be decoded.
  Package.BannerImage = TempPath("no-such-banner.png");
  Package.BannerImageOffset = -1;
  {
    auto form = Open();
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(Plain(form->LabelWebSite), "");
    EXPECT_EQ(form->Image1->toolTip(), "Visit ");
    EXPECT_TRUE(form->Image1->pixmap().isNull());
  }
  // A saved package file keeps the offset of a banner that stayed behind in
  // the program: nothing to show, nothing to report.
  const std::string path = TempPath("saved.pkg");
  // The file written here holds only a header, so offset 26 with size 100 points to no picture in
  // it.
  WritePackageFile(path, [](TScreenSaverFile& p) {
    p.BannerImage = "banner.png";
    p.BannerImageOffset = 26;
    p.BannerImageSize = 100;
  });
  TSingleFile saved;
  ASSERT_TRUE(saved.OpenPackageFile(path, false));
  Startup.PackagePath = path;
  TFormOption form(saved, Startup, nullptr, [this](const QString& m) { Errors << m; });
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("|").toStdString();
  EXPECT_TRUE(form.Image1->pixmap().isNull());
}

TEST_F(FormOption, BannerFromDiskAndEmbeddedCopyDeleted) {
  const QByteArray png = PngBytes();
  {
    const std::string onDisk = TempPath("disk-banner.png");
    QFile file(QString::fromStdString(onDisk));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    Package.BannerImage = onDisk;
    auto form = Open();
    EXPECT_EQ(form->Image1->pixmap().size(), QSize(44, 6));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(onDisk)));  // a file on disk stays
  }
  const std::string exe = TempPath("ocean.bin");
  // Must equal the length of the image text in WriteExecutable; the two assertions below check the
  // offset and the bytes before the form relies on them.
  const int32_t offset = 26;  // behind the pretend program image
  WriteExecutable(exe, png, [&](TScreenSaverFile& p) {
    p.ShowBanner = 1;
    p.WebSite = "example.com";
    p.BannerImage = "C:\\Authoring\\banner.png";
    p.BannerImageOffset = offset;
    p.BannerImageSize = int32_t(png.size());
  });
  TSingleFile package;
  ASSERT_TRUE(package.OpenFromExecutable(exe));
  ASSERT_EQ(package.BannerImageOffset, offset);
  ASSERT_EQ(FileBytes(exe).mid(offset, png.size()), png);
  Startup.PackagePath = exe;
  const QDir extracted(QString::fromStdString(Startup.TempDir));
  // The temporary folder already holds the files made above, so the listing is compared with this
  // earlier one instead of being expected empty.
  const QStringList before = extracted.entryList(QDir::Files);
  TFormOption form(package, Startup, nullptr, [this](const QString& m) { Errors << m; });
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("|").toStdString();
  EXPECT_EQ(form.Image1->pixmap().size(), QSize(44, 6));
  EXPECT_EQ(form.Image1->toolTip(), "Visit example.com");
  EXPECT_EQ(extracted.entryList(QDir::Files), before);  // the copy is gone
}

TEST_F(FormOption, NoPrivateTemporaryFolderLeavesTheBannerOutQuietly) {
  // The per-user folder under TMPDIR is taken by a plain file.
  const std::string base = TempPath("blocked-tmp");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(base)));
  // The name is built from the user's id. A plain file in that place keeps a folder of the same
  // name from being created.
  QFile blocker(QString::fromStdString(base + "/saver-" + std::to_string(getuid())));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QByteArray png = PngBytes();
  const std::string exe = TempPath("ocean.bin");
  WriteExecutable(exe, png, [&](TScreenSaverFile& p) {
    p.ShowBanner = 1;
    p.WebSite = "example.com";
    // A distinctive name, so that the checks at the end can't come across an unrelated file.
    p.BannerImage = "options-test-no-temp-banner.png";
    p.BannerImageOffset = 26;
    p.BannerImageSize = int32_t(png.size());
  });
  TSingleFile package;
  // The variable is changed only around StartUp and restored at once, so later code and tests see
  // the old value. qgetenv returns an empty array for an unset variable too, so an empty value is
  // restored by unsetting it.
  const QByteArray savedTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QByteArray::fromStdString(base));
  TUnavailableControls controls;
  const TStartupState startup = StartUp(package, controls, exe);
  if (savedTmp.isEmpty())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", savedTmp);
  EXPECT_EQ(startup.TempDir, "");

  TFormOption form(package, startup, nullptr, [this](const QString& m) { Errors << m; });
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("|").toStdString();
  EXPECT_TRUE(form.Image1->pixmap().isNull());
  EXPECT_EQ(form.Image1->toolTip(), "Visit example.com");
  // Joining an empty folder with the file name would give a path in the root or in the current
  // directory; neither may have received the banner.
  EXPECT_FALSE(PathExists("/options-test-no-temp-banner.png"));
  EXPECT_FALSE(PathExists("options-test-no-temp-banner.png"));
}

TEST_F(FormOption, UndecodableBannerIsReportedAndTheDialogGoesOn) {
  const std::string bad = TempPath("banner.png");
  QFile file(QString::fromStdString(bad));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture at all");
  file.close();
  Package.BannerImage = bad;
  Package.WebSite = "example.com";
  AddItems(Package.MediaItems, {ikFlash});
  auto form = Open();
  // One message naming the file, after which construction has to carry on: the tooltip is set, and
  // the Flash button, the only kind present, takes the first place at 56.
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains(QString::fromStdString(bad)));
  EXPECT_TRUE(form->Image1->pixmap().isNull());
  EXPECT_EQ(form->Image1->toolTip(), "Visit example.com");
  EXPECT_EQ(form->Pages->OxRadioButton4->y(), 56);  // the page buttons are still arranged
}

namespace {

// What WorkFontDialog does once the dialog is up. The last two change one value and then press
// Return; the others leave the offered font as it is.
enum TFontAction { faOk, faEnterOnFamilies, faEnterOnSize, faEscape, faSize14, faSerifFace };

struct TFontRun {
  bool Confirmed = false;
  bool Closed = false;  // the whole font dialog, not the chooser inside it
  QStringList Offered;  // the chooser's face, style and size as it opened
};

// The real font dialog, worked with the keyboard as a user would.
TFontRun WorkFontDialog(TFont& font, TFontAction action) {
  TFontRun run;
  // RunFontDialog blocks until the dialog closes, so the work is queued beforehand and runs inside
  // the dialog's own event loop. Capturing run by reference holds because this function is still
  // waiting there.
  QTimer::singleShot(0, [&run, action] {
    QWidget* dialog = QApplication::activeModalWidget();
    auto* chooser = dialog ? dialog->findChild<QFontDialog*>() : nullptr;
    if (!chooser) return;
    const QFont offered = chooser->currentFont();
    QListView* families = nullptr;
    // The chooser has several lists. The one for faces is recognised by its current row, which
    // shows the offered family.
    for (QListView* list : chooser->findChildren<QListView*>())
      if (list->currentIndex().data().toString() == offered.family()) families = list;
    QLineEdit* size = nullptr;
    // The size field is likewise found by its content, such as "10", so this has to happen before
    // anything is typed. All the texts are kept for the check of the offered style.
    for (QLineEdit* edit : chooser->findChildren<QLineEdit*>()) {
      run.Offered << edit->text();
      if (edit->text() == QString::number(offered.pointSize())) size = edit;
    }
    if (families && size) {
      switch (action) {
        case faOk:
          // There can be more than one button box, the dialog's and the chooser's own, so only a
          // visible one is clicked.
          for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            if (box->isVisible()) box->button(QDialogButtonBox::Ok)->click();
          break;
        case faEnterOnFamilies:
          QTest::keyClick(families, Qt::Key_Return);
          break;
        case faEnterOnSize:
          // Key_Enter is the keypad's key, while the other cases use Key_Return; both have to
          // confirm.
          QTest::keyClick(size, Qt::Key_Enter);
          break;
        case faEscape:
          QTest::keyClick(families, Qt::Key_Escape);
          break;
        case faSize14:
          // Selecting first makes the typed 14 replace the old size instead of being added to it.
          size->selectAll();
          QTest::keyClicks(size, "14");
          QTest::keyClick(size, Qt::Key_Return);
          break;
        case faSerifFace: {
          // Looks for an exact name from the first row on and stops at one hit. If the face isn't
          // installed the selection stays, and the case fails on its expected font.
          const QModelIndexList serif = families->model()->match(
              families->model()->index(0, 0), Qt::DisplayRole, "DejaVu Serif", 1, Qt::MatchExactly);
          if (!serif.isEmpty()) families->setCurrentIndex(serif[0]);
          QTest::keyClick(families, Qt::Key_Return);
          break;
        }
      }
    }
    // Key clicks and button clicks are handled before they return, so the dialog's state can be
    // read straight away.
    run.Closed = !dialog->isVisible();
    // Left open, it would hold the test up.
    if (!run.Closed) static_cast<QDialog*>(dialog)->reject();
  });
  run.Confirmed = RunFontDialog(nullptr, font);
  return run;
}

}  // namespace

TEST(Fonts, TheFontDialogKeepsAnUnchangedChoiceAndEndsOnEnterAndEscape) {
  // "Arial" is not installed here: the dialog offers a substitute.
  const TFont arial{"Arial", RGB(255, 0, 0), 0, 10, fsBold};
  const TFont serif{"DejaVu Serif", RGB(0, 0, 128), 1, 14, fsItalic | fsUnderline};
  struct TCase {
    const char* Name;
    TFont Stored;
    TFontAction Action;
    bool Confirmed;
    TFont Expected;
  };
  // An unchanged choice must return the stored font exactly, "Arial" and not the substitute.
  // Changing one value must leave the rest: the new size keeps the name Arial, and the new face
  // keeps size 10, the colour and the bold style.
  const TCase cases[] = {
      {"OK", arial, faOk, true, arial},
      {"Enter in the face list", arial, faEnterOnFamilies, true, arial},
      {"Enter in the size field", TFont{}, faEnterOnSize, true, TFont{}},
      {"Enter on an installed face", serif, faEnterOnFamilies, true, serif},
      {"Escape", serif, faEscape, false, serif},
      {"a new size only", arial, faSize14, true, TFont{"Arial", RGB(255, 0, 0), 0, 14, fsBold}},
      {"a new face only", arial, faSerifFace, true,
       TFont{"DejaVu Serif", RGB(255, 0, 0), 0, 10, fsBold}},
  };
  for (const TCase& c : cases) {
    // A copy, because RunFontDialog writes into its argument and the stored style is needed again
    // below.
    TFont font = c.Stored;
    const TFontRun run = WorkFontDialog(font, c.Action);
    EXPECT_TRUE(run.Closed) << c.Name;
    EXPECT_EQ(run.Confirmed, c.Confirmed) << c.Name;
    EXPECT_EQ(font, c.Expected) << c.Name << ": " << font.Name << " " << font.Size << " "
                                << int(font.Style) << " " << font.Color << " " << int(font.Charset);
    // The stored style is the one offered, whatever the face calls it.
    const std::string offered = run.Offered.join("|").toStdString();
    if (c.Stored.Style & fsBold) {
      EXPECT_TRUE(run.Offered.contains("Bold")) << c.Name << ": " << offered;
    }
    if (c.Stored.Style & fsItalic) {
      EXPECT_TRUE(run.Offered.contains("Italic")) << c.Name << ": " << offered;
    }
  }
}

TEST(Mnemonics, AmpersandsFollowThePlatformConvention) {
  // In "a&&&b" the first two ampersands make one visible "&" and the third marks the b. One at the
  // end has no letter to mark and is dropped. Markup in the text is shown literally, not applied.
  const std::pair<const char*, const char*> cases[] = {
      {"Plain", "Plain"}, {"A&&B", "A&B"},  {"&File", "File"},
      {"End&", "End"},    {"a&&&b", "a&b"}, {"<b>x</b>", "<b>x</b>"},
  };
  for (const auto& [text, shown] : cases) {
    QTextDocument document;
    document.setHtml(MnemonicToHtml(text));
    EXPECT_EQ(document.toPlainText(), shown) << text;
  }
  // The plain text has lost the underline, so the HTML itself is checked for the escaped ampersand
  // and the marked letter.
  EXPECT_TRUE(MnemonicToHtml("a&&&b").contains("&amp;<u>b</u>"));
}
