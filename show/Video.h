#pragma once
// Videos: the media player inside PanelBack and the RealMedia player on the
// window, each placed once the clip's own size is known; the item is over
// when the clip has stopped.

#include <functional>
#include <memory>

#include "ItemPlayer.h"
#include "MediaControls.h"

// What the two video players share: how a clip starts, and how its end moves
// the show on.
class TClipPlayer : public TItemPlayer {
 protected:
  explicit TClipPlayer(const TPlayerSetup& setup);
  // handOver gives the clip to the control, the rest of the start follows.
  // After a failure the control is stopped; a clip never handed over reports
  // no stop, so the show goes on without it.
  void StartClip(const std::function<void()>& handOver, const std::function<void()>& rest,
                 const std::function<void()>& stop);
  // A clip that stopped without ever having opened could not play: the next
  // item waits a while rather than follow at once, round after round.
  void ClipEnded();

  TItemHost& Host;
  TScreenSaverFile& Package;
  bool ClipOpened = false;
};

class TVideoPlayer final : public TClipPlayer {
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
  QWidget& PanelBack;
  TTimer& TimerCheck;
};

class TRealPlayer final : public TClipPlayer {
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
};
