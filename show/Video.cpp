/*
 * Plays video items through two media controls that report back by events. Show hands the clip
 * over, the report that it is open or playing gives the size needed to place it, and the report of
 * its stop leads through ClipEnded to the host's ItemOver. ClipOpened links these steps: StartClip
 * clears it, the open or playing report sets it and ClipEnded reads it. Close destroys the
 * control, so neither Show nor Hide may follow it.
 */
#include "Video.h"

#include <QtWidgets/QWidget>

#include "ShowServices.h"
#include "ShowTimer.h"
#include "StartupState.h"
#include "UnitScreenSaverFile.h"

namespace {

// A control that cannot be made leaves its kind without a player.
template <typename TMake>
auto CreateQuietly(TMake make) -> decltype(make()) {
  // The return type is spelled out because make() and nullptr would deduce two different types;
  // make must return something that nullptr converts to.
  try {
    return make();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

TClipPlayer::TClipPlayer(const TPlayerSetup& setup) : Host(setup.Host), Package(setup.Package) {}

void TClipPlayer::StartClip(const std::function<void()>& handOver,
                            const std::function<void()>& rest, const std::function<void()>& stop) {
  bool began = false;
  try {
    // Cleared before handOver, so that an open reported during that call is not wiped out again.
    ClipOpened = false;
    handOver();
    began = true;
    rest();
    Host.SetPause(10);
  } catch (...) {
    // A stop that throws as well must not keep the pause and MoveOnAfter below from being reached.
    Quietly(stop);
    Host.SetPause(10);
    if (!began) Host.MoveOnAfter(SkipPauseMs);
  }
}

void TClipPlayer::ClipEnded() {
  // Replaces the pause of 10 that StartClip set, before ItemOver reports the end.
  if (!ClipOpened) Host.SetPause(SkipPauseMs);
  Host.ItemOver();
}

std::unique_ptr<TItemPlayer> TVideoPlayer::Create(const TPlayerSetup& setup) {
  // Tested first, so a show without videos never asks the factory for a control; Controls, null by
  // default, is not touched before this point.
  if (!setup.Package.MediaItems.HasVideo() || !setup.Startup.MediaPlayerAvailable) return nullptr;
  std::unique_ptr<TWindowsMediaPlayer> control =
      CreateQuietly([&] { return setup.Services.Controls->CreateMediaPlayer(setup.PanelBack); });
  if (!control) return nullptr;
  return std::make_unique<TVideoPlayer>(setup, std::move(control));
}

TVideoPlayer::TVideoPlayer(const TPlayerSetup& setup, std::unique_ptr<TWindowsMediaPlayer> control)
    : TClipPlayer(setup),
      VideoPlayer(std::move(control)),
      PanelBack(*setup.PanelBack),
      TimerCheck(setup.TimerCheck) {
  VideoPlayer->SetShowControls(false);
  VideoPlayer->SetClickToPlay(false);
  VideoPlayer->SetAutoStart(false);
  VideoPlayer->SetEnableContextMenu(false);
  VideoPlayer->SetCursor(-1);
  VideoPlayer->OnPlayStateChange = [this](int32_t oldState, int32_t newState) {
    VideoPlayStateChange(oldState, newState);
  };
}

void TVideoPlayer::Show(const TItemRecord& item, int32_t) { PlayWindowsMedia(item); }

void TVideoPlayer::Hide() {
  if (VideoPlayer->PlayState() == psPlaying) VideoPlayer->Stop();
  PanelBack.hide();
}

void TVideoPlayer::Close() {
  // The handlers go before Stop: a stop reported from here would otherwise run ClipEnded and move
  // a closing show on.
  VideoPlayer->OnPlayStateChange = nullptr;
  VideoPlayer->OnOpenStateChange = nullptr;
  if (VideoPlayer->PlayState() == psPlaying) VideoPlayer->Stop();
  VideoPlayer.reset();
}

void TVideoPlayer::PlayWindowsMedia(const TItemRecord& item) {
  StartClip(
      [&] {
        // Set before Open, so an open reported during the call is not missed. Open does not start
        // the clip, as auto-start is off; VideoOpenStateChange does.
        VideoPlayer->OnOpenStateChange = [this](int32_t oldState, int32_t newState) {
          VideoOpenStateChange(oldState, newState);
        };
        VideoPlayer->Open(Host.PlayablePath(item));
      },
      [&] { VideoPlayer->SetMute(Package.MovieMute != 0); }, [&] { VideoPlayer->Stop(); });
}

void TVideoPlayer::VideoOpenStateChange(int32_t, int32_t newState) {
  if (newState != osOpen) return;
  ClipOpened = true;
  // A 400x300 clip at its original size on a 1024x768 window, not placed at random, puts the panel
  // at 312,234; the player then sits at 0,0 inside it, 400x300 large.
  const QRect bounds =
      Host.MediaBounds(VideoPlayer->ImageSourceWidth(), VideoPlayer->ImageSourceHeight(),
                       Package.MovieDisplaySize, Package.MovieRandomPosition != 0);
  PanelBack.setGeometry(bounds);
  // The player fills the panel.
  VideoPlayer->SetBounds(QRect(QPoint(0, 0), bounds.size()));
  PanelBack.show();
  Host.RaiseCaption();
  // Comes last, so the panel already has its place and size when the clip starts.
  VideoPlayer->Play();
}

void TVideoPlayer::VideoPlayStateChange(int32_t oldState, int32_t newState) {
  // Only a change into the stopped state ends the item; a repeated stopped report is ignored.
  if (newState != psStopped || newState == oldState) return;
  if (VideoPlayer->PlayState() == psPlaying) VideoPlayer->Stop();
  PanelBack.hide();
  // The end of a clip stops the Flash check as well: nothing of a movie
  // before it may move the show on.
  TimerCheck.SetEnabled(false);
  ClipEnded();
}

std::unique_ptr<TItemPlayer> TRealPlayer::Create(const TPlayerSetup& setup) {
  if (!setup.Package.MediaItems.HasRealMedia() || !setup.Startup.RealPlayerAvailable)
    return nullptr;
  std::unique_ptr<TRealAudio> control =
      CreateQuietly([&] { return setup.Services.Controls->CreateRealAudio(setup.Window); });
  if (!control) return nullptr;
  return std::make_unique<TRealPlayer>(setup, std::move(control));
}

TRealPlayer::TRealPlayer(const TPlayerSetup& setup, std::unique_ptr<TRealAudio> control)
    : TClipPlayer(setup), RealPlayer(std::move(control)) {
  RealPlayer->SetVisible(false);
  RealPlayer->SetControls("ImageWindow");
  RealPlayer->SetAutoStart(false);
  RealPlayer->SetCursor(-1);
}

void TRealPlayer::Show(const TItemRecord& item, int32_t) {
  PlayRealMedia(item);
  // Set anew for each clip, because the stopped branch of RealPlayStateChange removes it.
  RealPlayer->OnPlayStateChange = [this](int32_t newState) { RealPlayStateChange(newState); };
}

void TRealPlayer::Hide() {
  RealPlayer->DoStop();
  RealPlayer->SetVisible(false);
}

void TRealPlayer::Close() {
  RealPlayer->OnPlayStateChange = nullptr;
  RealPlayer->DoStop();
  RealPlayer.reset();
}

void TRealPlayer::PlayRealMedia(const TItemRecord& item) {
  StartClip(
      [&] {
        // Source, sound and start all belong to the handover here, so an exception from any of
        // them makes StartClip call MoveOnAfter.
        RealPlayer->SetSource(Host.PlayablePath(item));
        if (Package.MovieMute)
          RealPlayer->SetMute(true);
        else
          RealPlayer->SetVolume(1000);
        RealPlayer->DoPlay();
      },
      [] {}, [&] { RealPlayer->DoStop(); });
}

void TRealPlayer::RealPlayStateChange(int32_t newState) {
  if (newState == rsPlaying) {
    ClipOpened = true;
    // Placed anew each time, also when playing again after waiting for data.
    RealPlayer->SetBounds(Host.MediaBounds(RealPlayer->GetClipWidth(), RealPlayer->GetClipHeight(),
                                           Package.MovieDisplaySize,
                                           Package.MovieRandomPosition != 0));
    RealPlayer->SetVisible(true);
    Host.RaiseCaption();
  } else if (newState == rsStopped) {
    RealPlayer->DoStop();
    // Later stop reports of this clip find no handler, so they cannot end the item that follows.
    RealPlayer->OnPlayStateChange = nullptr;
    RealPlayer->SetVisible(false);
    ClipEnded();
  }
}
