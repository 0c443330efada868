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
#include "SettingsPages.h"
#include "StartupState.h"
#include "UnitOxButton.h"
#include "UnitScreenSaverFile.h"

class QTabWidget;
class QTextEdit;

class TFormOption : public QDialog {
  Q_OBJECT
 public:
  using TErrorReporter = std::function<void(const QString& message)>;
  using TFontRunner = TSettingsPages::TFontRunner;

  // errorReporter shows an error that escapes a handler; by default the
  // standard error box. fontRunner runs FontDlg; by default RunFontDialog.
  TFormOption(TScreenSaverFile& package, const TStartupState& startup, QWidget* parent = nullptr,
              TErrorReporter errorReporter = {}, TFontRunner fontRunner = {});

  void LoadSettings(TScreenSaverFile& package);
  void StoreSettings(TScreenSaverFile& package);

  // Handlers.
  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Image1Click();
  void LabelWebSiteClick();
  void LabelEMailClick();

  // Controls.
  TLumButton* LumButton1;
  TLumButton* LumButton2;
  QWidget* Panel1;
  TClickLabel* Image1;
  QTabWidget* PageControl1;
  QWidget* TabSheetOption;
  QWidget* TabSheet4;
  // The five setting pages, the tab "Option"'s content.
  TSettingsPages* Pages;

  QLabel* LabelAuthorName;
  QLabel* LabelCopyright;
  TClickLabel* LabelWebSite;
  TClickLabel* LabelEMail;
  QTextEdit* MemoNote;

  // The link texts as stored: the labels show them with the mnemonic
  // convention applied, the links pass them on unchanged.
  std::string WebSiteText;
  std::string EMailText;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls(TFontRunner fontRunner);
  void LoadBanner(TScreenSaverFile& package);
  void ArrangePageButtons();
  void ReportError(const QString& message);

  TScreenSaverFile& Package;
  const TStartupState& Startup;
  TErrorReporter ErrorReporter;
};
