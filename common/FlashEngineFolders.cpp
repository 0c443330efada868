/*
 * Finds the folder holding the Flash module, ruffle.js and a .wasm file, and copies such a set
 * elsewhere. FlashEngineFolders lists the candidates in order of preference, and FindFlashEngine
 * takes the first that IsFlashEngineFolder accepts. CopyFlashEngine takes a result of that kind
 * and returns an error text, empty on success. Nothing is cached: each search reads the
 * environment and the disk again.
 */
#include "FlashEngineFolders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "UnitGlobe.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* Subfolder = "saver/flash";

// Works on the text alone, so "/opt/bin/../share" becomes "/opt/share" even if neither exists; the
// duplicate check in FlashEngineFolders relies on this one spelling.
std::string Clean(const fs::path& path) { return path.lexically_normal().string(); }

// An environment variable that names an absolute folder; relative ones are
// to be ignored, as the base-directory rules say.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : "";
}

std::string HomeDataFolder() {
  std::string base = AbsoluteFromEnvironment("XDG_DATA_HOME");
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share";
  }
  return base;
}

// With the error code passed in, a missing or unreachable path gives false instead of throwing.
bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

std::string FlashUserFolder() { return Clean(fs::path(HomeDataFolder()) / Subfolder); }

std::vector<std::string> FlashEngineFolders(const std::string& exeFolder) {
  std::vector<std::string> folders = {Clean(fs::path(exeFolder) / "flash"),
                                      Clean(fs::path(exeFolder) / ".." / "share" / Subfolder),
                                      FlashUserFolder()};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  size_t start = 0;
  // The <= lets the last piece through: "/a::b:/c" yields "/a", "", "b" and "/c", of which the
  // empty and the relative one are dropped.
  for (size_t end; start <= list.size(); start = end + 1) {
    end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') folders.push_back(Clean(fs::path(dir) / Subfolder));
  }
  folders.push_back(Clean(fs::path(SAVER_INSTALL_FULL_DATADIR) / Subfolder));
  // Each folder once, at its first place.
  std::vector<std::string> unique;
  for (const std::string& folder : folders)
    if (std::find(unique.begin(), unique.end(), folder) == unique.end()) unique.push_back(folder);
  return unique;
}

bool IsFlashEngineFolder(const std::string& folder) {
  const fs::path dir(folder);
  if (!IsFile(dir / FlashModuleName) || !IsFile(dir / "ruffle.js")) return false;
  std::error_code error;
  // A folder that cannot be listed ends the loop at once and counts as no match.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".wasm" && IsFile(it->path())) return true;
  return false;
}

std::optional<TFlashEngineFiles> FindFlashEngine(const std::string& exeFolder) {
  for (const std::string& folder : FlashEngineFolders(exeFolder))
    if (IsFlashEngineFolder(folder))
      return TFlashEngineFiles{JoinPath(folder, FlashModuleName), folder};
  return std::nullopt;
}

std::string CopyFlashEngine(const TFlashEngineFiles& engine, const std::string& target) {
  std::error_code error;
  fs::create_directories(target, error);
  if (error) return "cannot make " + target + ": " + error.message();
  // The module is listed by its own path, so the loop below skips its name.
  std::vector<fs::path> files = {engine.Module};
  for (fs::directory_iterator it(engine.FilesDir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name[0] != '.' && it->path().extension() != ".part" && name != FlashModuleName &&
        IsFile(it->path()))
      files.push_back(it->path());
  }
  if (error) return "cannot read " + engine.FilesDir + ": " + error.message();
  for (const fs::path& file : files) {
    const fs::path to = fs::path(target) / file.filename();
    // Written beside its target and then renamed, so the final name never shows a half-copied
    // file. Files finished before a failure stay.
    const fs::path partial = to.string() + ".part";
    fs::copy_file(file, partial, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(partial, to, error);
    if (error) {
      // Saved first, because remove() overwrites the error.
      const std::string why = error.message();
      fs::remove(partial, error);
      return "cannot copy " + file.string() + " into " + target + ": " + why;
    }
  }
  return "";
}
