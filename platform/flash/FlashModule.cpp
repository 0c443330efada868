// The module's entry points (see FlashModuleApi.h).

#include <unistd.h>

#include <QtCore/QtGlobal>

#include "FlashModuleApi.h"
#include "FlashRenderer.h"
#include "RuffleFlash.h"

extern "C" Q_DECL_EXPORT int SaverFlashModuleVersion() { return FlashModuleApiVersion; }

extern "C" Q_DECL_EXPORT TShockwaveFlash* SaverFlashCreate(QWidget* parent, const char* filesDir) {
  // The web engine's sandbox refuses to run as root; only there it goes.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // Before the first view starts the web engine, which reads its flags once.
  static const TFlashRenderer renderer = [] {
    const TFlashRenderer chosen = ChooseFlashRenderer();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            ChromiumFlags(chosen, qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    return chosen;
  }();
  try {
    return new TRuffleFlash(parent, QString::fromUtf8(filesDir), PageRenderer(renderer));
  } catch (...) {
    return nullptr;
  }
}
