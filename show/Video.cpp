// Videos: the media player inside PanelBack and the RealMedia player on the
// window, each placed once the clip's own size is known, and the sequencer
// going on when the clip has stopped.

#include <QtWidgets/QLabel>

#include "ShowInternals.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

using namespace show;

void TFormMain::PlayWindowsMedia(const TItemRecord& item) {
  bool began = false;
  try {
    VideoPlayer->OnOpenStateChange = [this](int32_t oldState, int32_t newState) {
      VideoOpenStateChange(oldState, newState);
    };
    ClipOpened = false;
    VideoPlayer->Open(PlayablePath(item));
    began = true;
    VideoPlayer->SetMute(Package.MovieMute != 0);
    TimerPlayer.SetInterval(10);
  } catch (...) {
    Quietly([&] { VideoPlayer->Stop(); });
    TimerPlayer.SetInterval(10);
    // Nothing was opened, so no stop will be reported: go on without it.
    if (!began) MoveOnAfter(SkipPauseMs);
  }
}

void TFormMain::VideoOpenStateChange(int32_t, int32_t newState) {
  if (newState != OpenStateOpen) return;
  ClipOpened = true;
  const QRect bounds =
      MediaBounds(VideoPlayer->ImageSourceWidth(), VideoPlayer->ImageSourceHeight(),
                  Package.MovieDisplaySize, Package.MovieRandomPosition != 0);
  PanelBack->setGeometry(bounds);
  // The player fills the panel.
  VideoPlayer->SetBounds(QRect(QPoint(0, 0), bounds.size()));
  PanelBack->show();
  LabelCaption->raise();
  VideoPlayer->Play();
}

void TFormMain::VideoPlayStateChange(int32_t oldState, int32_t newState) {
  if (newState != PlayStateStopped || newState == oldState) return;
  if (VideoPlayer->PlayState() == PlayStatePlaying) VideoPlayer->Stop();
  PanelBack->hide();
  TimerCheck.SetEnabled(false);
  if (!ClipOpened) TimerPlayer.SetInterval(SkipPauseMs);
  TimerPlayer.SetEnabled(true);
}

void TFormMain::PlayRealMedia(const TItemRecord& item) {
  bool began = false;
  try {
    ClipOpened = false;
    RealPlayer->SetSource(PlayablePath(item));
    if (Package.MovieMute)
      RealPlayer->SetMute(true);
    else
      RealPlayer->SetVolume(1000);
    RealPlayer->DoPlay();
    began = true;
    TimerPlayer.SetInterval(10);
  } catch (...) {
    Quietly([&] { RealPlayer->DoStop(); });
    TimerPlayer.SetInterval(10);
    if (!began) MoveOnAfter(SkipPauseMs);
  }
}

void TFormMain::RealPlayStateChange(int32_t newState) {
  if (newState == RealStatePlaying) {
    ClipOpened = true;
    // Placed anew each time, also when playing again after waiting for data.
    RealPlayer->SetBounds(MediaBounds(RealPlayer->GetClipWidth(), RealPlayer->GetClipHeight(),
                                      Package.MovieDisplaySize, Package.MovieRandomPosition != 0));
    RealPlayer->SetVisible(true);
    LabelCaption->raise();
  } else if (newState == PlayStateStopped) {
    RealPlayer->DoStop();
    RealPlayer->OnPlayStateChange = nullptr;
    RealPlayer->SetVisible(false);
    if (!ClipOpened) TimerPlayer.SetInterval(SkipPauseMs);
    TimerPlayer.SetEnabled(true);
  }
}
