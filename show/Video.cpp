// Videos: the media player inside PanelBack and the RealMedia player on the
// window, each placed once the clip's own size is known.

#include <QtWidgets/QLabel>

#include "ShowInternals.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

using namespace show;

void TFormMain::PlayWindowsMedia(const TItemRecord& item) {
  TimerPlayer.SetInterval(10);
  try {
    VideoPlayer->SetMute(Package.MovieMute != 0);
    VideoPlayer->OnOpenStateChange = [this](int32_t, int32_t newState) {
      if (newState != OpenStateOpen || !VideoPlayer) return;
      const QRect bounds =
          MediaBounds(VideoPlayer->ImageSourceWidth(), VideoPlayer->ImageSourceHeight(),
                      Package.MovieDisplaySize, Package.MovieRandomPosition != 0);
      PanelBack->setGeometry(bounds);
      VideoPlayer->SetBounds(QRect(QPoint(0, 0), bounds.size()));
      PanelBack->show();
      LabelCaption->raise();
      VideoPlayer->Play();
    };
    VideoPlayer->OnPlayStateChange = [this](int32_t, int32_t newState) {
      if (newState == PlayStateStopped && CurrentKind == ikWindowsMedia)
        TimerPlayer.SetEnabled(true);
    };
    VideoPlayer->Open(PlayablePath(item));
  } catch (...) {
    Quietly([&] { VideoPlayer->Stop(); });
    MoveOnAfter(SkipPauseMs);
  }
}

void TFormMain::PlayRealMedia(const TItemRecord& item) {
  TimerPlayer.SetInterval(10);
  try {
    RealPlayer->SetMute(Package.MovieMute != 0);
    RealPlayer->OnPlayStateChange = [this](int32_t newState) {
      if (!RealPlayer || CurrentKind != ikRealMedia) return;
      if (newState == RealStatePlaying && !RealPlayer->Visible()) {
        RealPlayer->SetBounds(MediaBounds(RealPlayer->GetClipWidth(), RealPlayer->GetClipHeight(),
                                          Package.MovieDisplaySize,
                                          Package.MovieRandomPosition != 0));
        RealPlayer->SetVisible(true);
        LabelCaption->raise();
      } else if (newState == PlayStateStopped) {
        TimerPlayer.SetEnabled(true);
      }
    };
    RealPlayer->SetSource(PlayablePath(item));
    RealPlayer->DoPlay();
  } catch (...) {
    Quietly([&] { RealPlayer->DoStop(); });
    MoveOnAfter(SkipPauseMs);
  }
}
