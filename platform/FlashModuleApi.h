#pragma once
// The entry points of the Flash module, looked up by name when it is loaded.
// The version changes whenever TShockwaveFlash changes, so a module of
// another build is refused instead of called.

#include "MediaControls.h"

inline constexpr int FlashModuleApiVersion = 2;
inline constexpr const char* FlashModuleVersionSymbol = "SaverFlashModuleVersion";
inline constexpr const char* FlashModuleCreateSymbol = "SaverFlashCreate";

using TFlashModuleVersion = int (*)();
// A new control on parent (which may be null), or null when the engine cannot
// start. The caller owns the control.
using TFlashModuleCreate = TShockwaveFlash* (*)(QWidget* parent, const char* filesDir);
