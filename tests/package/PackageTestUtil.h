/*
 * Drives a TScreenSaverFile without touching the disk by attaching a memory stream and then
 * reading or writing the header through it. The remaining helpers turn an item list into a vector
 * that can be compared whole, and move file contents in and out of strings. The fixture gives
 * file-based tests a fresh folder, made before each test and removed with its contents after it.
 */
#pragma once
// Shared helpers of the package tests: memory-backed headers and a private
// temporary folder per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "UnitScreenSaverFile.h"

inline bool ReadBytes(TScreenSaverFile& file, std::vector<uint8_t> bytes) {
  file.AttachStream(std::make_unique<TMemoryStream>(std::move(bytes)));
  return file.ReadHeader();
}

inline std::vector<uint8_t> WriteBytes(TScreenSaverFile& file) {
  file.AttachStream(std::make_unique<TMemoryStream>());
  file.WriteHeader();
  // The cast holds because the stream attached above is a TMemoryStream. The return makes a copy,
  // so the result stays valid after the file drops its stream.
  return static_cast<TMemoryStream&>(*file.PackageStream).Bytes;
}

inline std::vector<TItemRecord> Items(const TItemList& list) {
  std::vector<TItemRecord> out(size_t(list.Count()));
  for (int32_t i = 0; i < list.Count(); ++i) list.GetItem(i, out[size_t(i)]);
  return out;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
  // string.
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void PutFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class TTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pkgtest-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so Dir may be taken from the pattern only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::string In(const std::string& name) const { return Dir + "/" + name; }
  std::string Dir;
};
