#pragma once
// The file or address an engine plays for a media or music item, by where the
// item lies: a path, a name beside the executable, a web address, or a copy
// of the embedded bytes in the private temporary folder. Raises EFOpenError
// when there is none to play: a copy that cannot be made, a folder, a device
// or a pipe.

#include <string>

#include "ItemList.h"

struct TStartupState;

std::string PlayablePath(const TItemRecord& item, const TStartupState& startup);
