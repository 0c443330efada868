#pragma once
// Where a player finds the Flash engine: the module (libsaverflash.so) and
// the emulator's files, side by side in one folder, looked for the way
// desktop programs look for their data, so that a saver kept in any folder
// finds an engine that the user or a package installed. No Qt here:
// saverpack looks for it too.

#include <optional>
#include <string>
#include <vector>

struct TFlashEngineFiles {
  std::string Module;    // the module's path
  std::string FilesDir;  // the emulator's files, the module's folder
};

inline constexpr const char* FlashModuleName = "libsaverflash.so";

// The folders looked in, in order, for a player in exeFolder:
//   <exe>/flash                      (a saver carried with its engine)
//   <exe>/../share/saver/flash       (the build tree, an installed player)
//   $XDG_DATA_HOME/saver/flash       (~/.local/share: the user's own)
//   each of $XDG_DATA_DIRS/saver/flash (/usr/local/share:/usr/share)
//   the data folder of the prefix the player was built for
std::vector<std::string> FlashEngineFolders(const std::string& exeFolder);

// True when folder holds the module, ruffle.js and a WebAssembly file.
bool IsFlashEngineFolder(const std::string& folder);

// The first engine of FlashEngineFolders. Cheap: looks at files only.
std::optional<TFlashEngineFiles> FindFlashEngine(const std::string& exeFolder);

// $XDG_DATA_HOME/saver/flash (~/.local/share/saver/flash by default).
std::string FlashUserFolder();

// Copies the engine (its module and every file of its folder) into target,
// each file under a temporary name first, so that a player never finds half
// a file. Returns what went wrong, or an empty text.
std::string CopyFlashEngine(const TFlashEngineFiles& engine, const std::string& target);
