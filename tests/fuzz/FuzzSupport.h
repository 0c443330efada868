#pragma once
// What the fuzz targets share: the check of an invariant, and for the
// targets that read files by name a private folder, made once per process,
// in memory (/dev/shm) when the system has it, so that the millions of
// writes never reach a disk.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/saver-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // Gone again however the fuzzer ends but a crash.
    static const std::string removeAll = "rm -rf '" + pattern + "'";
    std::atexit([] { (void)std::system(removeAll.c_str()); });
    return pattern;
  }();
  return folder;
}

inline void WriteFuzzFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  if (!out) std::abort();
}

inline std::string ReadFuzzFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Check(bool condition) {
  if (!condition) std::abort();
}
