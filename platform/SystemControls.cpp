#include "SystemControls.h"

#include <QtCore/QCoreApplication>

#include "FlashEngine.h"

namespace {
std::string ExeFolder() { return QCoreApplication::applicationDirPath().toStdString(); }
}  // namespace

// Flash movies: the Flash engine's module, loaded on first use.
std::unique_ptr<TShockwaveFlash> TSystemControls::CreateFlash(QWidget* parent) {
  const std::optional<TFlashEngineFiles> engine = FindFlashEngine(ExeFolder());
  if (!engine) throw EControlUnavailable("The Flash engine is not installed");
  return LoadFlashControl(*engine, parent);
}

bool TSystemControls::ProbeFlash() { return FindFlashEngine(ExeFolder()).has_value(); }

bool TSystemControls::InstallFlash(const std::string& exeFolder) {
  return InstallFlashEngine(exeFolder);
}

// Videos: the media engine (not in this build yet).
std::unique_ptr<TRealAudio> TSystemControls::CreateRealAudio(QWidget* parent) {
  return TUnavailableControls().CreateRealAudio(parent);
}

// Videos and music: the media engine (not in this build yet).
std::unique_ptr<TWindowsMediaPlayer> TSystemControls::CreateMediaPlayer(QWidget* parent) {
  return TUnavailableControls().CreateMediaPlayer(parent);
}
