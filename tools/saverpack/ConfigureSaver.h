#pragma once
// saverpack configure: the player's options dialog on a saver's settings,
// with an OK that writes them back into the saver.

#include <functional>
#include <string>

class TFormOption;

// Needs the application object. run shows the dialog and returns once it
// has closed (exec by default). True when OK rewrote the saver; Cancel
// leaves it untouched. Raises ESaverPackError when it holds no package.
bool ConfigureSaver(const std::string& saverPath,
                    const std::function<void(TFormOption& dialog)>& run = {});
