#pragma once
// The show window: covers the screen, owns the viewers' widgets, the item
// sequencer and the music, and ends the show on user input.

#include <QtWidgets/QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap32.h"
#include "ItemList.h"
#include "ItemSequencer.h"
#include "Music.h"
#include "PicShowView.h"
#include "PlayablePath.h"
#include "ShowServices.h"
#include "ShowTimer.h"
#include "StartupState.h"
#include "Types.h"

class QLabel;
class QWindow;
class TScreenSaverFile;
class TX11HostWindow;

// How long the show waits for its first frame before it starts all the same.
constexpr int FirstFrameWaitMs = 500;

class TFormMain final : public QWidget, private TItemHost {
 public:
  // Runs FormCreate. The package and the services must outlive the window.
  TFormMain(TScreenSaverFile& package, const TStartupState& startup, TShowServices services,
            QWidget* parent = nullptr);
  ~TFormMain() override;  // restores the desktop if the window never closed

  // Covers the primary screen with the show and every other screen with
  // black, and keeps doing so as screens come and go (FormShow follows).
  void ShowOnScreen();
  // A hosted run: shows the window as a child of the host's window, at its
  // size, following its resizes; the window closes when the host's goes.
  // The host must outlive the window.
  void ShowInHost(TX11HostWindow& host);

  // Event handlers, in the show's own names.
  void FormCreate();
  void FormShow();
  // The rest of FormShow, once the first frame is on screen: the desktop's
  // switches, the caption, the player timer, the music, the downloader.
  void StartShow();
  void FormClose();
  void PlaceCaption();
  void PaintBackground();
  bool IsFlashMouseAllowed() const;
  // The input watch: closes the window when the event ends the show.
  void AppMessage(QObject* receiver, QEvent* event);

  // Components. The viewers' widgets are the window's; the players that
  // drive them are the sequencer's.
  QWidget* PanelBack;
  TPicShowView* PicShow;
  QLabel* LabelCaption;  // made last, so it stands in front of every viewer
  // Black windows over the screens the show does not run on.
  std::vector<QWidget*> Covers;
  TTimer TimerCheck{this};  // the Flash end check
  TItemSequencer Sequencer;
  TBackgroundMusic Music;

  // Show state.
  TPoint SavedCursorPos;
  int32_t MouseStartX = 0;
  int32_t MouseStartY = 0;
  std::unique_ptr<TBitmap32> BackgroundBitmap;

  bool Closed() const { return IsClosed; }
  // StartShow has run.
  bool ShowStarted() const { return Started; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What the players may ask of the window.
  QRect MediaBounds(int32_t width, int32_t height, uint8_t displaySize, bool random) const override;
  std::string PlayablePath(const TItemRecord& item) const override {
    return ::PlayablePath(item, Startup);
  }
  void SetPause(int ms) override { Sequencer.SetPause(ms); }
  void ItemOver() override { Sequencer.ItemOver(); }
  void ReadAhead() override { Sequencer.ReadNextItemAhead(); }
  const TBitmap32* Background() const override { return BackgroundBitmap.get(); }
  // Holds the screen saver off until the window closes (not in a host's).
  void HoldScreenSaver() override;
  void RaiseCaption() override;
  void KeepInFront() override;
  void Halt() override { Halted = true; }

  void LayoutCaption();
  void ResumeShow();
  void SaveResumePoint();
  void RestoreDesktop();
  void LayoutScreens();
  void RemoveCovers();

  TScreenSaverFile& Package;
  const TStartupState& Startup;
  TShowServices Services;
  bool HookInstalled = false;
  bool IsClosed = false;
  // FormCreate halted the show (Flash missing, nothing to install): the
  // window closes at once and is never shown.
  bool Halted = false;
  bool Shown = false;
  bool Started = false;
  bool ScreenSaverOff = false;
  bool Restored = false;
  bool CaptionTop = true;
  bool CaptionPlaced = false;
  QWindow* HostParent = nullptr;  // the host's window, as Qt sees it
};
