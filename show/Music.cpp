// Background music: a hidden media player that plays the music list with a
// pause between pieces, independent of the items on screen.

#include <algorithm>

#include "Random.h"
#include "ShowInternals.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

using namespace show;

void TFormMain::CreateMusicPlayer() {
  if (Package.MusicItems.Count() > 0 && Startup.MediaPlayerAvailable && !Package.MusicMute) {
    try {
      MusicPlayer = Services.Controls->CreateMediaPlayer(this);
    } catch (...) {
      MusicPlayer = nullptr;
    }
    if (MusicPlayer) {
      MusicPlayer->SetVisible(false);
      MusicPlayer->OnPlayStateChange = [this](int32_t, int32_t newState) {
        if (newState != PlayStateStopped) return;
        TimerMusic.SetInterval(std::max(1, Package.MusicInterval * 1000));
        TimerMusic.SetEnabled(true);
      };
      TimerMusic.SetInterval(1);
      TimerMusic.SetEnabled(true);
    }
  }
}

void TFormMain::TimerMusicTimer() {
  TimerMusic.SetEnabled(false);
  const int32_t n = Package.MusicItems.Count();
  if (!MusicPlayer || n <= 0) return;
  MusicIndex = Package.MusicPlayOrder == 1 ? Random(n) : (MusicIndex + 1 >= n ? 0 : MusicIndex + 1);
  TItemRecord piece;
  Package.MusicItems.GetItem(MusicIndex, piece);
  try {
    MusicPlayer->SetFileName(PlayablePath(piece));
  } catch (...) {
    // A piece that cannot be had is passed over after the usual pause.
    TimerMusic.SetInterval(std::max(1, Package.MusicInterval * 1000));
    TimerMusic.SetEnabled(true);
  }
}
