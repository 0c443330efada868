#include "Flash.h"

#include <QtWidgets/QMessageBox>

#include "Caption.h"
#include "ShowServices.h"
#include "ShowTimer.h"
#include "StartupState.h"
#include "UnitScreenSaverFile.h"

std::unique_ptr<TItemPlayer> TFlashPlayer::Create(const TPlayerSetup& setup) {
  if (!setup.Package.MediaItems.HasFlash()) return nullptr;
  TMediaControlFactory& controls = *setup.Services.Controls;
  if (setup.Startup.FlashAvailable) {
    try {
      std::unique_ptr<TShockwaveFlash> control = controls.CreateFlash(setup.Window);
      control->SetVisible(false);
      control->SetMenu(false);
      control->SetBackgroundColor(0);
      return std::make_unique<TFlashPlayer>(setup, std::move(control));
    } catch (...) {
      // The engine would not start after all: Flash items are passed over.
      return nullptr;
    }
  }
  // Installed for the next run; this one goes on without Flash.
  if (controls.InstallFlash(setup.Startup.ExeFolder)) return nullptr;
  // The message waits for the user: the screen saver must not blank it.
  setup.Host.HoldScreenSaver();
  const QString text = "Processing halted, Please install the Screen Saver again.";
  const QString caption = DecodeHeaderText(setup.Package.Title);
  if (setup.Services.ShowError)
    setup.Services.ShowError(text, caption);
  else
    QMessageBox::critical(nullptr, caption, text);
  // The window is created all the same, so that closing it puts back
  // everything its creation took.
  setup.Host.Halt();
  return nullptr;
}

TFlashPlayer::TFlashPlayer(const TPlayerSetup& setup, std::unique_ptr<TShockwaveFlash> control)
    : FlashPlayer(std::move(control)),
      Host(setup.Host),
      Package(setup.Package),
      TimerCheck(setup.TimerCheck) {}

void TFlashPlayer::Prepare() { FlashPlayer->SetCursor(Package.FlashAllowMouse ? 0 : -1); }

void TFlashPlayer::ShowViewer() {
  if (!FlashPlayer->Visible()) FlashPlayer->SetVisible(true);
}

void TFlashPlayer::Show(const TItemRecord& item, int32_t) { PlayFlash(item); }

void TFlashPlayer::Hide() {
  FlashPlayer->Stop();
  FlashPlayer->GotoFrame(0);
  FlashPlayer->SetVisible(false);
  Playing = false;
}

void TFlashPlayer::Close() {
  Playing = false;
  FlashPlayer->OnReadyStateChange = nullptr;
  FlashPlayer->OnLoadFailed = nullptr;
  FlashPlayer->Stop();
  FlashPlayer.reset();
}

// The next movie is handed to the control early, so that its turn finds it
// loaded; by web address it is fetched only then.
void TFlashPlayer::ReadAhead(const TItemRecord& item, int32_t) {
  if (!FlashPlayer || item.Location == locUrl) return;
  try {
    FlashPlayer->LoadMovieAhead(Host.PlayablePath(item));
  } catch (...) {
    // Its turn reports it.
  }
}

void TFlashPlayer::PlayFlash(const TItemRecord& item) {
  Playing = true;
  FlashPlayer->SetBounds(Host.MediaBounds(item.Width, item.Height, Package.FlashDisplaySize,
                                          Package.FlashRandomPosition != 0));
  try {
    FlashPlayer->SetFocus();
    FlashPlayer->OnReadyStateChange = [this](int32_t newState) { FlashReadyStateChange(newState); };
    FlashPlayer->OnLoadFailed = [this] { FlashLoadFailed(); };
    if (Package.FlashAllowMouse) FlashPlayer->SetCursor(-2);
    FlashPlayer->SetMovie(Host.PlayablePath(item));
    FlashPlayer->Play();
    Host.SetPause(10);
  } catch (...) {
    Quietly([&] { FlashPlayer->Stop(); });
    Host.MoveOnAfter(SkipPauseMs);
  }
}

void TFlashPlayer::FlashReadyStateChange(int32_t newState) {
  if (newState != frComplete) return;
  TimerCheck.OnTimer = [this] { FlashCheckTick(); };
  TimerCheck.SetEnabled(true);
}

void TFlashPlayer::FlashCheckTick() {
  if (Package.FlashAutoFlip && FlashPlayer) {
    const int32_t frame = FlashPlayer->CurrentFrame();
    // Not grown since the last check: stopped, or looped back to the start.
    if (frame <= LastFlashFrame) {
      TimerCheck.SetEnabled(false);
      FlashPlayer->OnReadyStateChange = nullptr;
      Quietly([&] { FlashPlayer->Stop(); });
      Host.ItemOver();
      LastFlashFrame = 0;
    } else {
      LastFlashFrame = frame;
    }
  }
  // A movie may take the focus elsewhere; the show stays in front.
  Host.KeepInFront();
}

void TFlashPlayer::FlashLoadFailed() {
  // A movie that cannot play ends its item, whatever the auto flip says:
  // there is nothing to wait for.
  if (!Playing || !FlashPlayer) return;
  FlashPlayer->OnReadyStateChange = nullptr;
  TimerCheck.SetEnabled(false);
  LastFlashFrame = 0;
  Host.MoveOnAfter(SkipPauseMs);
}
