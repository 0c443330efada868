// What the tool learns about a picture before storing it, and the picture
// itself, whatever its kind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Heif.h"
#include "Pictures.h"
#include "SaverMaker.h"

namespace {

// A JPEG's metadata and size lie before its first scan, almost always in its
// first few hundred kilobytes.
constexpr size_t JpegHeadBytes = 1 << 20;

bool StartsAsJpeg(const std::vector<uint8_t>& head) {
  return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

}  // namespace

std::vector<uint8_t> ReadFileHead(const std::string& path, size_t limit) {
  // Non-blocking, so that a pipe or a device named as an item cannot hold
  // the tool; only a regular file has a head worth reading.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  std::vector<uint8_t> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.resize(limit);
    size_t got = 0;
    while (got < limit) {
      const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  return bytes;
}

TPictureProbe ProbePicture(const std::string& path) {
  TPictureProbe probe;
  try {
    if (IsHeifFileName(path)) {
      probe.Heif = true;
      const std::vector<uint8_t> bytes = ReadPictureBytes(path);
      probe.Size = HeifPictureSize(bytes.data(), bytes.size());
      probe.Facts = HeifPhotoFacts(bytes.data(), bytes.size());
      return probe;
    }
    std::vector<uint8_t> head = ReadFileHead(path, JpegHeadBytes);
    probe.Jpeg = StartsAsJpeg(head);
    if (probe.Jpeg) {
      try {
        probe.Size = JpegPictureSize(head.data(), head.size());
      } catch (const EPictureError&) {
        if (head.size() < JpegHeadBytes) throw;
        head = ReadPictureBytes(path);
        probe.Size = JpegPictureSize(head.data(), head.size());
      }
      probe.Facts = JpegPhotoFacts(head.data(), head.size());
    } else {
      probe.Size = PictureSizeFromHead(path, head.data(), head.size());
    }
  } catch (const EPictureError& e) {
    probe.Size.reset();
    probe.Problem = e.what();
  }
  return probe;
}

TBitmap32 LoadPhoto(const std::string& path, int32_t minWidth, int32_t minHeight) {
  if (IsHeifFileName(path)) {
    const std::vector<uint8_t> bytes = ReadPictureBytes(path);
    try {
      return DecodeHeif(bytes.data(), bytes.size());
    } catch (const EPictureError& e) {
      throw EPictureError("Cannot show \"" + path + "\": " + e.what());
    }
  }
  if (minWidth > 0 && minHeight > 0) {
    const std::vector<uint8_t> bytes = ReadPictureBytes(path);
    if (StartsAsJpeg(bytes)) {
      try {
        return DecodeJpeg(bytes.data(), bytes.size(), minWidth, minHeight);
      } catch (const EPictureError& e) {
        throw EPictureError("Cannot show \"" + path + "\": " + e.what());
      }
    }
  }
  return LoadPictureFile(path);
}
