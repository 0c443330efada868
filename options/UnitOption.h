#pragma once
// The options dialog: the show settings of the open package in ordinary
// controls, five setting pages chosen by a column of page buttons, and the
// About page. Only OK copies the controls into the package and saves it.

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <functional>
#include <string>

#include "FontDialog.h"
#include "FormHelpers.h"
#include "LumButtons.h"
#include "QtConvert.h"
#include "StartupState.h"
#include "UnitOxButton.h"
#include "UnitScreenSaverFile.h"

class QCheckBox;
class QComboBox;
class QStackedWidget;
class QTabWidget;
class QTextEdit;

class TFormOption : public QDialog {
  Q_OBJECT
 public:
  using TErrorReporter = std::function<void(const QString& message)>;
  using TFontRunner = std::function<bool(TFont& font)>;

  // errorReporter shows an error that escapes a handler; by default the
  // standard error box. fontRunner runs FontDlg; by default RunFontDialog.
  TFormOption(TScreenSaverFile& package, const TStartupState& startup, QWidget* parent = nullptr,
              TErrorReporter errorReporter = {}, TFontRunner fontRunner = {});

  void LoadSettings(TScreenSaverFile& package);
  void StoreSettings(TScreenSaverFile& package);

  // Handlers.
  void FormCreate();
  void OxRadioButton1Click(TOxButton* sender);
  void Button1Click();
  void Button2Click();
  void sbtnCaptionFontClick();
  void Image1Click();
  void LabelWebSiteClick();
  void LabelEMailClick();

  // The notebook page on show, by name.
  QString ActivePage() const;

  // Controls.
  TLumButton* LumButton1;
  TLumButton* LumButton2;
  QWidget* Panel1;
  TClickLabel* Image1;
  QTabWidget* PageControl1;
  QWidget* TabSheetOption;
  QWidget* TabSheet4;
  TOxRadioButton* OxRadioButton1;
  TOxRadioButton* OxRadioButton2;
  TOxRadioButton* OxRadioButton3;
  TOxRadioButton* OxRadioButton4;
  TOxRadioButton* OxRadioButton5;
  QStackedWidget* Notebook1;

  QCheckBox* chDisableMouse;
  QCheckBox* chDisableKeyPress;
  QComboBox* cbMediaPlayOrder;
  QComboBox* cbCaptionLocation;
  TLumButton* LumButton4;
  TSpinEdit* spinImageInterval;
  QCheckBox* chImageEnlargeFit;
  QCheckBox* chImageTile;
  QCheckBox* chImageRandomPosition;
  QComboBox* cbMovieDisplaySize;
  QCheckBox* chMovieRandomPosition;
  QCheckBox* chMovieMute;
  QComboBox* cbFlashDisplaySize;
  QCheckBox* chFlashRandomPosition;
  QCheckBox* chFlashAllowMouse;
  QCheckBox* chAutoFlip;
  QCheckBox* chMusicRandomOne;
  QComboBox* cbMusicPlayOrder;
  TSpinEdit* spinMusicInterval;
  QCheckBox* chMusicMute;

  QLabel* LabelAuthorName;
  QLabel* LabelCopyright;
  TClickLabel* LabelWebSite;
  TClickLabel* LabelEMail;
  QTextEdit* MemoNote;

  // FontDlg's font.
  TFont FontDlgFont;
  // The link texts as stored: the labels show them with the mnemonic
  // convention applied, the links pass them on unchanged.
  std::string WebSiteText;
  std::string EMailText;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void LoadBanner(TScreenSaverFile& package);
  void ArrangePageButtons();
  void ReportError(const QString& message);

  TScreenSaverFile& Package;
  const TStartupState& Startup;
  TErrorReporter ErrorReporter;
  TFontRunner FontRunner;
};
