#pragma once
// The five setting pages of the options dialog (General, Image, Video,
// Flash, Music) with their column of page buttons: one widget, so that the
// dialog and the studio show the very same controls.

#include <QWidget>
#include <functional>

#include "FormHelpers.h"
#include "LumButtons.h"
#include "UnitOxButton.h"
#include "UnitScreenSaverFile.h"

class QCheckBox;
class QComboBox;
class QStackedWidget;

class TSettingsPages : public QWidget {
  Q_OBJECT
 public:
  using TFontRunner = std::function<bool(TFont& font)>;

  // fontRunner runs FontDlg; by default RunFontDialog.
  explicit TSettingsPages(QWidget* parent = nullptr, TFontRunner fontRunner = {});

  void LoadSettings(const TScreenSaverFile& package);
  void StoreSettings(TScreenSaverFile& package) const;

  // Handlers.
  void OxRadioButton1Click(TOxButton* sender);
  void sbtnCaptionFontClick();

  // The notebook page on show, by name.
  QString ActivePage() const;

  // Controls.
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

  // FontDlg's font.
  TFont FontDlgFont;

  // The y of the page buttons' rows: each 40 pixels below the one before.
  static constexpr int PageButtonStep = 40;

 signals:
  // A control was changed by the user (LoadSettings does not count).
  void Changed();

 private:
  void CreateControls();
  void WatchControls();

  TFontRunner FontRunner;
  bool Loading = false;
};
