#pragma once
// How the Flash engine is loaded. The engine is a module (libsaverflash.so)
// beside the emulator's files, found as FlashEngineFolders.h says; the player
// loads the module only for a show with Flash items, so a picture show never
// pays for the web engine behind it.

#include <memory>
#include <string>

#include "FlashEngineFolders.h"
#include "MediaControls.h"

// Copies the engine from a "flash" folder beside the player into
// FlashUserFolder(), for later runs of a player whose engine would not
// start. True when that folder holds an engine (copying errors are not
// reported: the next run simply finds no engine again).
bool InstallFlashEngine(const std::string& exeFolder);

// Loads the module (once per process) and creates a control on parent.
// Raises EControlUnavailable when the module cannot be loaded.
std::unique_ptr<TShockwaveFlash> LoadFlashControl(const TFlashEngineFiles& engine, QWidget* parent);

// The same for the running player, whose folder the application object knows.
bool FlashEngineInstalled();
std::unique_ptr<TShockwaveFlash> CreateFlashControl(QWidget* parent);
