#pragma once
// Several processes of one saver run side by side: a host starts one per
// monitor, and a host's next run may start before the last has ended. Each
// gets a folder of its own inside the private temporary folder for the files
// it copies out and downloads, so none replaces or deletes a file another is
// playing; and one lock decides which of them plays the music. Both rest on
// flock(2): a lock is let go by the system when its process ends, however it
// ends, so a dead process's folder is known by its lock being free. No Qt.

#include <optional>
#include <string>

// A lock on a file, held until destroyed (or the process ends).
class TFileLock {
 public:
  // The lock on path (made if missing), or nothing when another process
  // holds it or the file cannot be had. Never waits.
  static std::optional<TFileLock> TryTake(const std::string& path);
  TFileLock(TFileLock&& other) noexcept;
  TFileLock& operator=(TFileLock&& other) noexcept;
  ~TFileLock();

 private:
  explicit TFileLock(int fd) : Fd(fd) {}
  int Fd;
};

// "run-XXXXXX" inside privateDir, made with mode 0700 and removed with all it
// holds when destroyed. Its lock file "run-XXXXXX.lock" sits beside it, out
// of reach of the names a package may bring. Making one first clears the
// folders whose process is gone.
class TProcessFolder {
 public:
  // Raises EFCreateError when the folder cannot be made.
  explicit TProcessFolder(const std::string& privateDir);
  TProcessFolder(const TProcessFolder&) = delete;
  TProcessFolder& operator=(const TProcessFolder&) = delete;
  ~TProcessFolder();

  const std::string& Path() const { return FolderPath; }

 private:
  std::string FolderPath;
  int LockFd = -1;
};

// Removes the process folders in privateDir whose process has ended.
void ClearStaleProcessFolders(const std::string& privateDir);
