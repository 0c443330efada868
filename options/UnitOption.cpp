#include "UnitOption.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <stdexcept>

#include "OpenInBrowser.h"
#include "Placement.h"
#include "Trailer.h"
#include "UnitGlobe.h"

namespace {

constexpr int FormWidth = 561;
constexpr int FormHeight = 340;
constexpr int BannerHeight = 73;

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

}  // namespace

TFormOption::TFormOption(TScreenSaverFile& package, const TStartupState& startup, QWidget* parent,
                         TErrorReporter errorReporter, TFontRunner fontRunner)
    : QDialog(parent), Package(package), Startup(startup), ErrorReporter(std::move(errorReporter)) {
  CreateControls(std::move(fontRunner));
  FormCreate();
}

void TFormOption::CreateControls(TFontRunner fontRunner) {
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
  Pages = new TSettingsPages(TabSheetOption, std::move(fontRunner));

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
  int top = Pages->OxRadioButton1->y() + TSettingsPages::PageButtonStep;
  const auto place = [&top, this](TOxRadioButton* button, bool present) {
    if (present) {
      button->move(button->x(), top);
      top += TSettingsPages::PageButtonStep;
    } else {
      button->move(button->x(), height());
    }
  };
  place(Pages->OxRadioButton2, Package.MediaItems.HasImage());
  place(Pages->OxRadioButton3, Package.MediaItems.HasVideo());
  place(Pages->OxRadioButton4, Package.MediaItems.HasFlash());
  place(Pages->OxRadioButton5, Package.MusicItems.Count() > 0);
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

  Pages->LoadSettings(package);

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

void TFormOption::StoreSettings(TScreenSaverFile& package) { Pages->StoreSettings(package); }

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

void TFormOption::Image1Click() { LabelWebSiteClick(); }

void TFormOption::LabelWebSiteClick() { OpenInBrowser(WebSiteText); }

void TFormOption::LabelEMailClick() { OpenMail(EMailText); }

void TFormOption::keyPressEvent(QKeyEvent* event) {
  // Escape is Cancel, as people expect of a dialog; Enter stays unbound, so
  // that it never saves by accident (OK takes the mouse).
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
      Button2Click();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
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
