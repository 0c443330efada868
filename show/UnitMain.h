#pragma once
// The show window: covers the screen, owns every viewer and the three timers,
// steps through the media items and ends the show on user input.

#include <QtWidgets/QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap32.h"
#include "HTTPGet.h"
#include "ItemList.h"
#include "MediaControls.h"
#include "PicShowView.h"
#include "PictureAhead.h"
#include "ShowTimer.h"
#include "StartupState.h"
#include "SystemSwitches.h"
#include "Types.h"

class QLabel;
class QWindow;
class TScreenSaverFile;
class TX11HostWindow;

// What the window asks of the world around it; tests hand in fakes.
// Every member has a default, so a list of the first few leaves the rest out.
struct TShowServices {
  TMediaControlFactory* Controls = nullptr;
  TScreenSaverSwitch* ScreenSaver = nullptr;
  TPointer* Pointer = nullptr;
  // Millisecond tick count for the dwell time; empty: the monotonic clock.
  std::function<uint32_t()> TickCount = {};
  // Makes the downloader of pictures given by web address; empty: none, and
  // such pictures are passed over.
  std::function<std::unique_ptr<THTTPGet>()> CreateDownloader = {};
  // The show draws into a window another program gives it; that program
  // handles input, locking and the desktop, so the show leaves them alone
  // (ScreenSaver and Pointer may then be null). A null ScreenSaver alone:
  // the desktop's idle handling is left alone.
  bool Hosted = false;
  // The one message the show gives itself (Flash cannot be installed);
  // empty: a message box with the error icon.
  std::function<void(const QString& text, const QString& caption)> ShowError = {};
};

// How long the show waits for its first frame before it starts all the same.
constexpr int FirstFrameWaitMs = 500;

// How long the show stays on an item it cannot play (no control, a start that
// failed, no downloader) before it moves on.
constexpr int SkipPauseMs = 1000;

class TFormMain final : public QWidget {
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
  void TimerPlayerTimer();
  void TimerMusicTimer();
  void PicShowComplete();
  void VideoOpenStateChange(int32_t oldState, int32_t newState);
  void VideoPlayStateChange(int32_t oldState, int32_t newState);
  void RealPlayStateChange(int32_t newState);
  void MusicPlayStateChange(int32_t oldState, int32_t newState);
  int MusicPause() const;  // before the next piece, in timer milliseconds
  void RemotePictureDone(const std::string& fileName, int32_t fileSize);
  void RemotePictureFailed();
  void PlaceCaption();
  void PaintBackground();
  bool IsFlashMouseAllowed() const;
  void FlashReadyStateChange(int32_t newState);
  void FlashCheckTick();
  // The input watch: closes the window when the event ends the show.
  void AppMessage(QObject* receiver, QEvent* event);

  // Components.
  TPicShowView* PicShow = nullptr;
  QLabel* LabelCaption = nullptr;
  QWidget* PanelBack = nullptr;
  // Black windows over the screens the show does not run on.
  std::vector<QWidget*> Covers;
  TTimer TimerPlayer{this};
  TTimer TimerCheck{this};
  TTimer TimerMusic{this};

  // Show state.
  int32_t CurrentIndex = -1;
  int32_t DrawnNext = -1;  // random order: the next item, once drawn
  uint8_t CurrentKind = 0;
  TPoint SavedCursorPos;
  int32_t MouseStartX = 0;
  int32_t MouseStartY = 0;
  int32_t LastFlashFrame = 0;
  int32_t TransitionCounter = 0;
  int32_t DrawnTransition = -1;  // the next picture's transition, once drawn
  int32_t MusicIndex = 0;
  // Whether the clip or the music piece last loaded ever opened: one that
  // stops without having opened could not play, and the next one waits a
  // while rather than follow at once, round after round.
  bool ClipOpened = false;
  bool MusicOpened = false;
  std::unique_ptr<TShockwaveFlash> FlashPlayer;
  std::unique_ptr<TRealAudio> RealPlayer;
  std::unique_ptr<TWindowsMediaPlayer> VideoPlayer;
  std::unique_ptr<TWindowsMediaPlayer> MusicPlayer;
  std::unique_ptr<TBitmap32> BackgroundBitmap;
  // Fetches pictures named by web address; made in FormShow.
  std::unique_ptr<THTTPGet> Downloader;
  TPictureAhead PictureAhead;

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
  void HideViewer(uint8_t kind);
  void ShowViewer(uint8_t kind);
  void HandOver(const TItemRecord& item);
  void ShowPictureItem(const TItemRecord& item);
  TPictureContext PictureContext() const;
  int32_t NextIndex();
  void ReadNextPictureAhead();
  uint8_t NextTransition();
  void CreateDownloader();
  void FetchRemotePicture(const TItemRecord& item);
  void StopDownload();
  void PlayFlash(const TItemRecord& item);
  void CreateFlashPlayer();
  void FlashLoadFailed();
  void PlayWindowsMedia(const TItemRecord& item);
  void PlayRealMedia(const TItemRecord& item);
  void CreateMusicPlayer();
  void MoveOnAfter(int ms);
  std::string PlayablePath(const TItemRecord& item) const;
  QRect MediaBounds(int32_t width, int32_t height, uint8_t displaySize, bool random) const;
  void LayoutCaption();
  // Holds the screen saver off until the window closes (not in a host's).
  void HoldScreenSaver();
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
