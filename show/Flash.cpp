// Flash movies: placing the Flash control and starting a movie.

#include "ShowInternals.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

using namespace show;

void TFormMain::PlayFlash(const TItemRecord& item) {
  TimerPlayer.SetInterval(10);
  try {
    FlashPlayer->SetBounds(MediaBounds(item.Width, item.Height, Package.FlashDisplaySize,
                                       Package.FlashRandomPosition != 0));
    FlashPlayer->OnReadyStateChange = [this](int32_t state) {
      if (state == FlashReadyComplete && Package.FlashAutoFlip && CurrentKind == ikFlash)
        TimerPlayer.SetEnabled(true);
    };
    FlashPlayer->SetMovie(PlayablePath(item));
    FlashPlayer->Play();
  } catch (...) {
    Quietly([&] { FlashPlayer->Stop(); });
    MoveOnAfter(SkipPauseMs);
  }
}
