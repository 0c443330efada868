#include "UnitGlobe.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "FileErrors.h"

std::string FileErrorMessage(const std::string& action, const std::string& path, int err) {
  return "Cannot " + action + " \"" + path + "\": " + std::strerror(err);
}

bool PathExists(const std::string& path) {
  if (path.empty()) return false;
  // Only * and ? are wildcards, as in the file search this stands for; a
  // bracket is an ordinary character of names like "photo[1].jpg". As in
  // that search, they stand only in the last name: a folder part such as
  // "/*/*/*/*/" would have a package's path item search the whole disk (a
  // minute each, and a header may hold thousands), so nothing matches it.
  const size_t wildcard = path.find_first_of("*?");
  if (wildcard != std::string::npos) {
    if (path.find('/', wildcard) != std::string::npos) return false;
    std::string pattern;
    for (const char c : path) {
      if (c == '[' || c == ']' || c == '\\') pattern += '\\';
      pattern += c;
    }
    glob_t g{};
    const int rc = glob(pattern.c_str(), GLOB_NOSORT, nullptr, &g);
    const bool found = rc == 0 && g.gl_pathc > 0;
    globfree(&g);
    return found;
  }
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string GetTempDir() {
  std::string base = "/tmp";
  if (const char* env = std::getenv("TMPDIR"); env && *env) base = env;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/saver-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw EFCreateError(FileErrorMessage("create the temporary folder", dir, errno), dir);
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0)
    throw EFCreateError(FileErrorMessage("use the temporary folder", dir, errno), dir);
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
    throw EFCreateError("Cannot use the temporary folder \"" + dir +
                            "\": it is not a folder of this user (a link or another "
                            "user's file stands in its place)",
                        dir);
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
    throw EFCreateError(FileErrorMessage("make private the temporary folder", dir, errno), dir);
  return dir;
}

std::string TempFilePath(const std::string& tempDir, const std::string& name) {
  // Without the private folder there is no place of ours to write to; the
  // bare name would land in the working folder, "/" + name in the root.
  if (tempDir.empty())
    throw EFCreateError(
        "Cannot create a temporary file for \"" + name + "\": there is no private temporary folder",
        name);
  const size_t cut = name.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  if (last.empty() || last == "." || last == "..")
    throw EFCreateError(
        "Cannot create a temporary file for \"" + name + "\": the name is not a plain file name",
        name);
  return tempDir + "/" + last;
}

std::string NativePath(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return NativePath(name);
  if (folder.back() == '/') return folder + NativePath(name);
  return folder + "/" + NativePath(name);
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ExtractFileDir(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return "";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

void DeleteFileQuietly(const std::string& path) {
  if (!path.empty()) unlink(path.c_str());
}
