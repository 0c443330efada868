#pragma once
// Videos: the media player inside PanelBack and the RealMedia player on the
// window, each placed once the clip's own size is known; the item is over
// when the clip has stopped.

#include <memory>

#include "ItemPlayer.h"
#include "MediaControls.h"

class TWindowsMediaPlayer;

class TVideoPlayer final : public TItemPlayer {
 public:
  // Null when the show has no videos or the control cannot be made.
  static std::unique_ptr<TItemPlayer> Create(const TPlayerSetup& setup);
  TVideoPlayer(const TPlayerSetup& setup, std::unique_ptr<TWindowsMediaPlayer> control);

  void Show(const TItemRecord& item, int32_t index) override;
  void Hide() override;
  void Close() override;

  void PlayWindowsMedia(const TItemRecord& item);
  void VideoOpenStateChange(int32_t oldState, int32_t newState);
  void VideoPlayStateChange(int32_t oldState, int32_t newState);

  std::unique_ptr<TWindowsMediaPlayer> VideoPlayer;

 private:
  TItemHost& Host;
  TScreenSaverFile& Package;
  QWidget& PanelBack;
  TTimer& TimerCheck;
  // Whether the clip last loaded ever opened: one that stops without having
  // opened could not play, and the next item waits a while rather than
  // follow at once, round after round.
  bool ClipOpened = false;
};

class TRealPlayer final : public TItemPlayer {
 public:
  // Null when the show has no RealMedia items or the control cannot be made.
  static std::unique_ptr<TItemPlayer> Create(const TPlayerSetup& setup);
  TRealPlayer(const TPlayerSetup& setup, std::unique_ptr<TRealAudio> control);

  void Show(const TItemRecord& item, int32_t index) override;
  void Hide() override;
  void Close() override;

  void PlayRealMedia(const TItemRecord& item);
  void RealPlayStateChange(int32_t newState);

  std::unique_ptr<TRealAudio> RealPlayer;

 private:
  TItemHost& Host;
  TScreenSaverFile& Package;
  bool ClipOpened = false;
};
