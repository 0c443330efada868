#include "SystemControls.h"

// Flash movies: the Flash engine's module, loaded on first use.
std::unique_ptr<TShockwaveFlash> TSystemControls::CreateFlash(QWidget* parent) {
  return CreateFlashControl(parent);
}

// Videos: the media engine (not in this build yet).
std::unique_ptr<TRealAudio> TSystemControls::CreateRealAudio(QWidget* parent) {
  return TUnavailableControls().CreateRealAudio(parent);
}

// Videos and music: the media engine (not in this build yet).
std::unique_ptr<TWindowsMediaPlayer> TSystemControls::CreateMediaPlayer(QWidget* parent) {
  return TUnavailableControls().CreateMediaPlayer(parent);
}
