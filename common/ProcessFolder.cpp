#include "ProcessFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "FileErrors.h"
#include "UnitGlobe.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* LockSuffix = ".lock";
constexpr size_t LockSuffixLength = 5;

// True while fd's file still has its name: a file removed by whoever cleared
// it between our open and our lock is no longer ours to use.
bool StillLinked(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

void RemoveQuietly(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

}  // namespace

std::optional<TFileLock> TFileLock::TryTake(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return std::nullopt;
  }
  return TFileLock(fd);
}

TFileLock::TFileLock(TFileLock&& other) noexcept : Fd(other.Fd) { other.Fd = -1; }

TFileLock& TFileLock::operator=(TFileLock&& other) noexcept {
  std::swap(Fd, other.Fd);
  return *this;
}

TFileLock::~TFileLock() {
  if (Fd >= 0) close(Fd);
}

void ClearStaleProcessFolders(const std::string& privateDir) {
  std::error_code error;
  std::vector<std::string> locks, folders;
  for (fs::directory_iterator it(privateDir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("run-", 0) != 0) continue;
    if (name.size() > LockSuffixLength &&
        name.compare(name.size() - LockSuffixLength, LockSuffixLength, LockSuffix) == 0)
      locks.push_back(it->path().string());
    else
      folders.push_back(it->path().string());
  }
  for (const std::string& lock : locks) {
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillLinked(fd)) {
      RemoveQuietly(lock.substr(0, lock.size() - LockSuffixLength));
      unlink(lock.c_str());
    }
    close(fd);
  }
  // A folder is made only after its lock is held and removed before it is
  // let go: one without a lock file is left from a process that was killed
  // in between.
  for (const std::string& folder : folders)
    if (!fs::exists(folder + LockSuffix, error)) RemoveQuietly(folder);
}

TProcessFolder::TProcessFolder(const std::string& privateDir) {
  ClearStaleProcessFolders(privateDir);
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string pattern = JoinPath(privateDir, std::string("run-XXXXXX") + LockSuffix);
    const int fd = mkostemps(pattern.data(), int(LockSuffixLength), O_CLOEXEC);
    if (fd < 0)
      throw EFCreateError(FileErrorMessage("create a file in", privateDir, errno), privateDir);
    // Another process clearing stale folders may take and remove the file
    // before we hold it: then it is another name's turn.
    if (flock(fd, LOCK_EX) != 0 || !StillLinked(fd)) {
      close(fd);
      continue;
    }
    const std::string folder = pattern.substr(0, pattern.size() - LockSuffixLength);
    if (mkdir(folder.c_str(), 0700) != 0) {
      const int err = errno;
      unlink(pattern.c_str());
      close(fd);
      throw EFCreateError(FileErrorMessage("create the folder", folder, err), folder);
    }
    FolderPath = folder;
    LockFd = fd;
    return;
  }
  throw EFCreateError("Cannot create a folder of this process in \"" + privateDir + "\"",
                      privateDir);
}

TProcessFolder::~TProcessFolder() {
  RemoveQuietly(FolderPath);
  unlink((FolderPath + LockSuffix).c_str());
  close(LockFd);
}
