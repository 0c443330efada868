/*
 * Loads the Flash module and hands out the controls it creates. For the running player the path
 * goes from the application's folder through FindFlashEngine to LoadFlashControl, which looks up
 * the module's entry points and checks its version before creating anything. Failures there are
 * raised as EControlUnavailable.
 */
#include "FlashEngine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibrary>

#include "FlashModuleApi.h"
#include "UnitGlobe.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

bool InstallFlashEngine(const std::string& exeFolder) {
  const std::string source = JoinPath(exeFolder, "flash");
  if (!IsFlashEngineFolder(source)) return false;
  CopyFlashEngine({JoinPath(source, FlashModuleName), source}, FlashUserFolder());
  return true;
}

std::unique_ptr<TShockwaveFlash> LoadFlashControl(const TFlashEngineFiles& engine,
                                                  QWidget* parent) {
  // Kept for the whole process: a web engine cannot be unloaded.
  static QLibrary* module = nullptr;
  // The same file is loaded once and reused by later calls; another file name loads a second
  // library and leaves the first in memory.
  if (!module || module->fileName() != Q(engine.Module)) {
    auto library = std::make_unique<QLibrary>(Q(engine.Module));
    if (!library->load())
      throw EControlUnavailable("The Flash module cannot be loaded: " +
                                library->errorString().toStdString());
    // Given up to the static pointer only after a successful load. When loading fails, module
    // keeps its former value and the next call tries again.
    module = library.release();
  }
  auto version = reinterpret_cast<TFlashModuleVersion>(module->resolve(FlashModuleVersionSymbol));
  auto create = reinterpret_cast<TFlashModuleCreate>(module->resolve(FlashModuleCreateSymbol));
  // The version must match before create is called, since the control is used through the virtual
  // functions of TShockwaveFlash.
  if (!version || !create || version() != FlashModuleApiVersion)
    throw EControlUnavailable("The Flash module does not fit this player");
  std::unique_ptr<TShockwaveFlash> control(create(parent, engine.FilesDir.c_str()));
  if (!control) throw EControlUnavailable("The Flash engine cannot start");
  return control;
}

namespace {
std::string PlayerFolder() { return QCoreApplication::applicationDirPath().toStdString(); }
}  // namespace

bool FlashEngineInstalled() { return FindFlashEngine(PlayerFolder()).has_value(); }

std::unique_ptr<TShockwaveFlash> CreateFlashControl(QWidget* parent) {
  const std::optional<TFlashEngineFiles> engine = FindFlashEngine(PlayerFolder());
  if (!engine) throw EControlUnavailable("The Flash engine is not installed");
  return LoadFlashControl(*engine, parent);
}
