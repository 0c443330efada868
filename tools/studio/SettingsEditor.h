#pragma once
// The saver's settings in the studio: the options dialog's own five pages,
// the background with a swatch the player's painter draws, the dialog's
// banner and the About texts. It edits a manifest's "settings" and gives
// back only what the user changed; every other key keeps its value and form.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <nlohmann/json.hpp>

#include "Bitmap32.h"
#include "SettingsPages.h"
#include "UnitScreenSaverFile.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

// A button showing a colour; a click offers the colour dialog.
class TColorButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TColorButton(QWidget* parent = nullptr);
  TColor Color() const { return Value; }
  // A system colour stays one until the user picks another.
  void SetColor(TColor color);

 signals:
  void ColorChanged();

 private:
  void Choose();
  TColor Value = clBlack;
};

// A picture file: its path, Choose... and None.
class TFileField : public QWidget {
  Q_OBJECT
 public:
  explicit TFileField(QWidget* parent = nullptr);
  QString Path() const { return Value; }
  void SetPath(const QString& path);

  QLineEdit* PathEdit;
  QPushButton* ChooseButton;
  QPushButton* NoneButton;

 signals:
  void PathChanged();

 private:
  QString Value;
};

// The background as the show will paint it, scaled into the widget.
class TBackgroundSwatch : public QWidget {
 public:
  using TPainter = std::function<const QImage&()>;
  TBackgroundSwatch(QWidget* parent, TPainter painter);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPainter Painter;
};

class TSettingsEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TSettingsEditor(QWidget* parent = nullptr, TSettingsPages::TFontRunner fontRunner = {});

  // settings: a manifest's "settings"; relative file paths in it are relative
  // to baseDir. Raises ESaverPackError for settings the maker would refuse.
  void Load(const nlohmann::json& settings, const QString& baseDir);
  // The settings loaded, with what the user changed: a picture chosen here
  // as {"File": absolute path, "embed": true}, none as "".
  nlohmann::json Settings() const;

  // The background the show would paint on a window of SwatchSize (by
  // default the primary screen's).
  const QImage& SwatchImage();
  void SetSwatchSize(QSize size);
  QSize SwatchSize() const { return SwatchArea; }

  // Controls.
  QTabWidget* Tabs;
  TSettingsPages* Pages;
  QComboBox* cbBackgroundStyle;
  TColorButton* BackgroundColor;
  TColorButton* GradientStartColor;
  TColorButton* GradientEndColor;
  QComboBox* cbGradientDirection;
  TFileField* BackgroundPicture;
  QComboBox* cbBackgroundPictureMode;
  TBackgroundSwatch* Swatch;
  QLineEdit* EditTitle;
  TFileField* BannerImage;
  QLabel* BannerPreview;
  QCheckBox* chShowBanner;
  QLineEdit* EditAuthorName;
  QLineEdit* EditCopyright;
  QLineEdit* EditWebSite;
  QLineEdit* EditEMail;
  QPlainTextEdit* MemoNote;

 signals:
  void Changed();

 private:
  void CreateControls();
  void UserChanged();
  void BackgroundChanged();
  void EnableBackgroundControls();
  // The settings as loaded, their file references aside, with the controls'
  // values over them.
  void StoreControls(TScreenSaverFile& file) const;
  QString LocalPath(const nlohmann::json& reference) const;

  nlohmann::json Loaded = nlohmann::json::object();
  std::unique_ptr<TSingleFile> Package;
  QString BaseDir;
  // Every setting as the controls gave it right after Load: what differs
  // from it later is what the user changed.
  nlohmann::json Baseline;
  QString LoadedBackgroundPicture, LoadedBannerImage;
  bool Loading = false;
  QSize SwatchArea;
  QImage SwatchCache;
  bool SwatchDirty = true;
};
