#pragma once
// The media player and the RealMedia player on the media engine: one engine
// per control, reused from item to item, with its picture drawn in a child
// widget of the control's parent. Any file the engine can decode plays in
// either control. Flash movies are not this engine's.

#include "MediaControls.h"
#include "MpvEngine.h"

class TMpvControls final : public TMediaControlFactory {
 public:
  explicit TMpvControls(TMpvOptions options = {}) : Options(options) {}

  std::unique_ptr<TShockwaveFlash> CreateFlash(QWidget* parent) override;
  // Without a parent (the start-up probe) the engine is created but neither
  // started nor given a picture.
  std::unique_ptr<TRealAudio> CreateRealAudio(QWidget* parent) override;
  std::unique_ptr<TWindowsMediaPlayer> CreateMediaPlayer(QWidget* parent) override;

 private:
  TMpvOptions Options;
};
