// libFuzzer target for the settings header reader: any bytes must decode
// without reading or writing out of bounds, and whatever is accepted must
// survive a write and a second read unchanged.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "UnitScreenSaverFile.h"

namespace {

std::vector<uint8_t> Written(TScreenSaverFile& file) {
  file.AttachStream(std::make_unique<TMemoryStream>());
  file.WriteHeader();
  return static_cast<TMemoryStream&>(*file.PackageStream).Bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSingleFile file;
  file.AttachStream(std::make_unique<TMemoryStream>(std::vector<uint8_t>(data, data + size)));
  bool accepted = false;
  try {
    accepted = file.ReadHeader();
  } catch (const EFileError&) {
    return 0;  // damaged headers are refused with a file error: fine
  }
  if (file.PackageStream->Position() > int64_t(size)) std::abort();
  if (!accepted) return 0;
  if (file.TransitionStyleCount > MaxTransitionStyles) std::abort();

  // What was read writes out and reads back to the very same bytes.
  const std::vector<uint8_t> first = Written(file);
  TSingleFile again;
  again.AttachStream(std::make_unique<TMemoryStream>(first));
  if (!again.ReadHeader()) std::abort();
  if (again.PackageStream->Position() != int64_t(first.size())) std::abort();
  if (Written(again) != first) std::abort();
  return 0;
}
