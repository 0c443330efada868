#pragma once
// The media controls of the running player: each kind comes from its real
// backend. Only this factory and the start-up code know which backends exist;
// the show sees the interfaces of MediaControls.h.

#include "FlashEngine.h"
#include "MediaControls.h"

class TSystemControls final : public TMediaControlFactory {
 public:
  std::unique_ptr<TShockwaveFlash> CreateFlash(QWidget* parent) override;
  std::unique_ptr<TRealAudio> CreateRealAudio(QWidget* parent) override;
  std::unique_ptr<TWindowsMediaPlayer> CreateMediaPlayer(QWidget* parent) override;
  bool ProbeFlash() override { return FlashEngineInstalled(); }
  bool InstallFlash(const std::string& exeFolder) override { return InstallFlashEngine(exeFolder); }
};
