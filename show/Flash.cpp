// Flash movies: creating the Flash control (or installing the engine when it
// is missing), starting a movie at its size and place, and deciding when it
// is over. A movie has no end event: the show polls its frame number.

#include <QtWidgets/QMessageBox>

#include "Caption.h"
#include "ShowInternals.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

using namespace show;

void TFormMain::CreateFlashPlayer() {
  if (!Package.MediaItems.HasFlash()) return;
  if (Startup.FlashAvailable) {
    try {
      FlashPlayer = Services.Controls->CreateFlash(this);
      FlashPlayer->SetVisible(false);
      FlashPlayer->SetMenu(false);
      FlashPlayer->SetBackgroundColor(0);
    } catch (...) {
      // The engine would not start after all: Flash items are passed over.
      FlashPlayer = nullptr;
    }
    return;
  }
  // Installed for the next run; this one goes on without Flash.
  if (Services.Controls->InstallFlash(Startup.ExeFolder)) return;
  // The message waits for the user: the screen saver must not blank it.
  HoldScreenSaver();
  const QString text = "Processing halted, Please install the Screen Saver again.";
  const QString caption = DecodeHeaderText(Package.Title);
  if (Services.ShowError)
    Services.ShowError(text, caption);
  else
    QMessageBox::critical(nullptr, caption, text);
  // FormCreate finishes first, so that closing puts back everything it took.
  Halted = true;
}

void TFormMain::PlayFlash(const TItemRecord& item) {
  FlashPlayer->SetBounds(MediaBounds(item.Width, item.Height, Package.FlashDisplaySize,
                                     Package.FlashRandomPosition != 0));
  try {
    FlashPlayer->SetFocus();
    FlashPlayer->OnReadyStateChange = [this](int32_t newState) { FlashReadyStateChange(newState); };
    FlashPlayer->OnLoadFailed = [this] { FlashLoadFailed(); };
    if (Package.FlashAllowMouse) FlashPlayer->SetCursor(-2);
    FlashPlayer->SetMovie(PlayablePath(item));
    FlashPlayer->Play();
    TimerPlayer.SetInterval(10);
  } catch (...) {
    Quietly([&] { FlashPlayer->Stop(); });
    MoveOnAfter(SkipPauseMs);
  }
}

void TFormMain::FlashReadyStateChange(int32_t newState) {
  if (newState != FlashReadyComplete) return;
  TimerCheck.OnTimer = [this] { FlashCheckTick(); };
  TimerCheck.SetEnabled(true);
}

void TFormMain::FlashCheckTick() {
  if (Package.FlashAutoFlip && FlashPlayer) {
    const int32_t frame = FlashPlayer->CurrentFrame();
    // Not grown since the last check: stopped, or looped back to the start.
    if (frame <= LastFlashFrame) {
      TimerCheck.SetEnabled(false);
      FlashPlayer->OnReadyStateChange = nullptr;
      Quietly([&] { FlashPlayer->Stop(); });
      TimerPlayer.SetEnabled(true);
      LastFlashFrame = 0;
    } else {
      LastFlashFrame = frame;
    }
  }
  // A movie may take the focus elsewhere; the show stays in front. A hosted
  // show leaves the focus to its host.
  if (!Services.Hosted && !isActiveWindow()) {
    raise();
    activateWindow();
  }
}

void TFormMain::FlashLoadFailed() {
  // A movie that cannot play ends its item, whatever the auto flip says:
  // there is nothing to wait for.
  if (CurrentKind != ikFlash || !FlashPlayer) return;
  FlashPlayer->OnReadyStateChange = nullptr;
  TimerCheck.SetEnabled(false);
  LastFlashFrame = 0;
  MoveOnAfter(SkipPauseMs);
}
