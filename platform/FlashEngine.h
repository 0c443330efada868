#pragma once
// Where the Flash engine lives and how it is loaded. The engine is a module
// (libsaverflash.so) plus the emulator's files; the player loads the module
// only for a show with Flash items, so a picture show never pays for the web
// engine behind it.
//
// Places searched, in order:
//   <exe>/../lib/saver/ with <exe>/../share/saver/flash/   (build tree, installed layout)
//   the same under the install prefix                      (copies of the player elsewhere)
//   the user's folder, $XDG_DATA_HOME/saver/flash/         (module and files together)
// A "flash" folder beside the executable (module and files together) is not
// used directly: it is what InstallFlashEngine copies into the user's folder.

#include <memory>
#include <optional>
#include <string>

#include "MediaControls.h"

struct TFlashEngineFiles {
  std::string Module;    // the module's path
  std::string FilesDir;  // the emulator's files
};

inline constexpr const char* FlashModuleName = "libsaverflash.so";

// Cheap: looks at files only. exeFolder is the player's own folder.
std::optional<TFlashEngineFiles> FindFlashEngine(const std::string& exeFolder);

// $XDG_DATA_HOME/saver/flash (~/.local/share/saver/flash by default).
std::string FlashUserFolder();

// True when folder holds the module and the emulator's files.
bool IsFlashEngineFolder(const std::string& folder, const std::string& moduleFolder);

// Copies the engine from exeFolder/flash into FlashUserFolder(). True when
// the folder beside the executable holds an engine (copying errors are not
// reported: the next run simply finds no engine again).
bool InstallFlashEngine(const std::string& exeFolder);

// Loads the module (once per process) and creates a control on parent.
// Raises EControlUnavailable when the module cannot be loaded.
std::unique_ptr<TShockwaveFlash> LoadFlashControl(const TFlashEngineFiles& engine, QWidget* parent);

// The same for the running player, whose folder the application object knows.
bool FlashEngineInstalled();
std::unique_ptr<TShockwaveFlash> CreateFlashControl(QWidget* parent);
