#pragma once
// Byte streams the package object reads and writes through: a file stream with
// RAII ownership of its descriptor, and a memory stream for tests and fuzzing.
// Every failure raises one of the file errors of FileErrors.h.

#include <cstdint>
#include <string>
#include <vector>

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns how many were read (fewer at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes all count bytes or raises EWriteError.
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual int64_t Seek(int64_t position) = 0;  // absolute; returns the position
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;
  // Cuts the stream to size bytes; raises EWriteError when not writable.
  virtual void Truncate(int64_t size) = 0;

  // Reads exactly count bytes or raises EReadError.
  void ReadBuffer(void* buffer, size_t count);
};

class TFileStream final : public TStream {
 public:
  enum TMode { fmOpenRead, fmOpenReadWrite, fmCreate };
  // fmOpenRead / fmOpenReadWrite raise EFOpenError, fmCreate raises
  // EFCreateError (an existing file is replaced).
  TFileStream(const std::string& path, TMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t position) override;
  int64_t Position() const override { return Pos; }
  int64_t Size() const override;
  void Truncate(int64_t size) override;

  int Handle() const { return Fd; }

 private:
  void RequireWritable() const;

  std::string FilePath;
  int Fd = -1;
  bool Writable = false;
  int64_t Pos = 0;
};

class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t position) override;
  int64_t Position() const override { return Pos; }
  int64_t Size() const override { return static_cast<int64_t>(Bytes.size()); }
  void Truncate(int64_t size) override;

  std::vector<uint8_t> Bytes;

 private:
  int64_t Pos = 0;
};
