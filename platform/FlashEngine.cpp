#include "FlashEngine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>

#include "FlashModuleApi.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Clean(const QString& path) { return QDir::cleanPath(path).toStdString(); }

}  // namespace

bool IsFlashEngineFolder(const std::string& folder, const std::string& moduleFolder) {
  const QDir files(Q(folder));
  return QFileInfo(QDir(Q(moduleFolder)).filePath(FlashModuleName)).isFile() &&
         QFileInfo(files.filePath("ruffle.js")).isFile() &&
         !files.entryList({"*.wasm"}, QDir::Files).isEmpty();
}

std::string FlashUserFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.local/share";
  return Clean(base + "/saver/flash");
}

std::optional<TFlashEngineFiles> FindFlashEngine(const std::string& exeFolder) {
  const QString lib = QStringLiteral(SAVER_INSTALL_LIBDIR "/saver");
  const QString data = QStringLiteral(SAVER_INSTALL_DATADIR "/saver/flash");
  const QString prefixes[] = {Q(exeFolder) + "/..", QStringLiteral(SAVER_INSTALL_PREFIX)};
  for (const QString& prefix : prefixes) {
    const std::string moduleFolder = Clean(prefix + "/" + lib);
    const std::string files = Clean(prefix + "/" + data);
    if (IsFlashEngineFolder(files, moduleFolder))
      return TFlashEngineFiles{moduleFolder + "/" + FlashModuleName, files};
  }
  const std::string user = FlashUserFolder();
  if (IsFlashEngineFolder(user, user)) return TFlashEngineFiles{user + "/" + FlashModuleName, user};
  return std::nullopt;
}

bool InstallFlashEngine(const std::string& exeFolder) {
  const QString source = Q(exeFolder) + "/flash";
  if (!IsFlashEngineFolder(source.toStdString(), source.toStdString())) return false;
  const QString target = Q(FlashUserFolder());
  if (!QDir().mkpath(target)) return true;
  // Each file under a temporary name first: a run that finds the folder
  // never finds half a file.
  for (const QFileInfo& file : QDir(source).entryInfoList(QDir::Files)) {
    const QString to = target + "/" + file.fileName();
    const QString partial = to + ".part";
    QFile::remove(partial);
    if (!QFile::copy(file.filePath(), partial)) continue;
    QFile::remove(to);
    QFile::rename(partial, to);
  }
  return true;
}

std::unique_ptr<TShockwaveFlash> LoadFlashControl(const TFlashEngineFiles& engine,
                                                  QWidget* parent) {
  // Kept for the whole process: a web engine cannot be unloaded.
  static QLibrary* module = nullptr;
  if (!module || module->fileName() != Q(engine.Module)) {
    auto library = std::make_unique<QLibrary>(Q(engine.Module));
    if (!library->load())
      throw EControlUnavailable("The Flash module cannot be loaded: " +
                                library->errorString().toStdString());
    module = library.release();
  }
  auto version = reinterpret_cast<TFlashModuleVersion>(module->resolve(FlashModuleVersionSymbol));
  auto create = reinterpret_cast<TFlashModuleCreate>(module->resolve(FlashModuleCreateSymbol));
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
