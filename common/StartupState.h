#pragma once
// Process-wide start-up state: set once by the entry sequence, read by the
// windows. Windows receive it by reference, so tests build their own.

#include <cstdint>
#include <string>

struct TStartupState {
  std::string PackagePath;  // the file that carries the package
  std::string ExeFolder;    // folder of the executable, no trailing separator
  std::string TempDir;      // private temporary folder (GetTempDir)
  bool FlashAvailable = false;
  bool RealPlayerAvailable = false;
  bool MediaPlayerAvailable = false;
  uint8_t RunMode = 0;  // 0 the show window, 1 the options dialog
};
