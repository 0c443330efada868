#include "SystemControls.h"

#include "MpvControls.h"

// Flash movies: the Flash engine's module, loaded on first use.
std::unique_ptr<TShockwaveFlash> TSystemControls::CreateFlash(QWidget* parent) {
  return CreateFlashControl(parent);
}

// Videos: the media engine.
std::unique_ptr<TRealAudio> TSystemControls::CreateRealAudio(QWidget* parent) {
  return TMpvControls().CreateRealAudio(parent);
}

// Videos and music: the media engine.
std::unique_ptr<TWindowsMediaPlayer> TSystemControls::CreateMediaPlayer(QWidget* parent) {
  return TMpvControls().CreateMediaPlayer(parent);
}
