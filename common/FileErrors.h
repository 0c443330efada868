#pragma once
// The file errors the package object and the players raise to their callers.
// Each message names the file and the system's reason in plain words.

#include <stdexcept>
#include <string>

class EFileError : public std::runtime_error {
 public:
  EFileError(const std::string& message, std::string path)
      : std::runtime_error(message), Path(std::move(path)) {}
  std::string Path;
};

// A file could not be opened.
class EFOpenError : public EFileError {
  using EFileError::EFileError;
};
// A file could not be created.
class EFCreateError : public EFileError {
  using EFileError::EFileError;
};
// Reading failed or the data ended early.
class EReadError : public EFileError {
  using EFileError::EFileError;
};
// Writing failed, also because the file is open for reading only.
class EWriteError : public EFileError {
  using EFileError::EFileError;
};

// "Cannot <action> "<path>": <strerror(err)>" - the one message format.
std::string FileErrorMessage(const std::string& action, const std::string& path, int err);
