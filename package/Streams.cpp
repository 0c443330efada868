/*
 * Gives files and byte vectors the same sequential interface. Each stream keeps its own position
 * in Pos: Read and Write advance it, while Seek only stores it, so a position behind the end shows
 * at the next transfer. Read may come back short at the end, and ReadBuffer turns that into
 * EReadError.
 */
#include "Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "FileErrors.h"

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (Read(buffer, count) != count)
    throw EReadError("Cannot read the stream: the data ends early", "");
}

TFileStream::TFileStream(const std::string& path, TMode mode) : FilePath(path) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case fmOpenRead:
      flags |= O_RDONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    case fmCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  Fd = ::open(path.c_str(), flags, 0644);
  if (Fd < 0) {
    // Copied at once, since building the message may overwrite errno.
    const int err = errno;
    if (mode == fmCreate) throw EFCreateError(FileErrorMessage("create", path, err), path);
    throw EFOpenError(FileErrorMessage("open", path, err), path);
  }
  // A folder opens fine for reading on this system; reading it fails later
  // with a less helpful message, so refuse it here like any unopenable file.
  struct stat st {};
  // The destructor does not run when a constructor throws, so the descriptor has to be closed here
  // by hand.
  if (fstat(Fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(Fd);
    Fd = -1;
    throw EFOpenError(FileErrorMessage("open", path, EISDIR), path);
  }
  Writable = mode != fmOpenRead;
}

TFileStream::~TFileStream() {
  if (Fd >= 0) ::close(Fd);
}

void TFileStream::RequireWritable() const {
  if (!Writable)
    throw EWriteError("Cannot write \"" + FilePath + "\": the file is open for reading only",
                      FilePath);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    // pread takes its offset from Pos and leaves the descriptor's own offset alone. A short read
    // loops: if 4 of 10 bytes arrive, the next call asks for the remaining 6.
    const ssize_t n = ::pread(Fd, out + done, count - done, Pos);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EReadError(FileErrorMessage("read", FilePath, errno), FilePath);
    }
    if (n == 0) break;
    done += size_t(n);
    Pos += n;
  }
  return done;
}

void TFileStream::Write(const void* buffer, size_t count) {
  RequireWritable();
  size_t done = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::pwrite(Fd, in + done, count - done, Pos);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError(FileErrorMessage("write", FilePath, errno), FilePath);
    }
    done += size_t(n);
    Pos += n;
  }
}

int64_t TFileStream::Seek(int64_t position) {
  Pos = std::max<int64_t>(position, 0);
  return Pos;
}

int64_t TFileStream::Size() const {
  struct stat st {};
  if (fstat(Fd, &st) != 0) throw EReadError(FileErrorMessage("read", FilePath, errno), FilePath);
  return st.st_size;
}

void TFileStream::Truncate(int64_t size) {
  RequireWritable();
  if (::ftruncate(Fd, size) != 0)
    throw EWriteError(FileErrorMessage("write", FilePath, errno), FilePath);
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // Seek may have left Pos behind the end; without this test the subtraction below would go
  // negative and become a huge size_t.
  if (Pos >= Size()) return 0;
  const size_t n = std::min<size_t>(count, size_t(Size() - Pos));
  std::memcpy(buffer, Bytes.data() + Pos, n);
  Pos += int64_t(n);
  return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // Growing fills a gap with zeros: with 4 bytes held, Pos 6 and count 2, the vector grows to 8
  // and bytes 4 and 5 are zero.
  if (size_t(Pos) + count > Bytes.size()) Bytes.resize(size_t(Pos) + count);
  std::memcpy(Bytes.data() + Pos, buffer, count);
  Pos += int64_t(count);
}

int64_t TMemoryStream::Seek(int64_t position) {
  Pos = std::max<int64_t>(position, 0);
  return Pos;
}

void TMemoryStream::Truncate(int64_t size) {
  Bytes.resize(size_t(std::max<int64_t>(size, 0)));
  // A cut pulls the position back to the new end, whereas the file stream leaves its Pos
  // unchanged.
  if (Pos > Size()) Pos = Size();
}
