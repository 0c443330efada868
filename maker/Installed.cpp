// A saver changed after saverpack install copied it: the copy that
// xscreensaver runs follows. Copies rather than links keep an installed saver
// whole when the file it was made from is moved or deleted; the price is
// this: whoever changes a saver brings its installed copies along.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "SaverMaker.h"

namespace {

namespace fs = std::filesystem;

bool SameBytes(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  std::vector<char> x(1 << 20), y(1 << 20);
  while (first && second) {
    first.read(x.data(), std::streamsize(x.size()));
    second.read(y.data(), std::streamsize(y.size()));
    if (first.gcount() != second.gcount() ||
        !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
      return false;
  }
  return !first.bad() && !second.bad() && first.eof() && second.eof();
}

}  // namespace

std::vector<std::string> InstalledCopies(const std::string& saverPath) {
  std::vector<std::string> programs;
  try {
    programs = ListedPrograms();
  } catch (const ESaverPackError&) {
    return {};  // no home folder: nothing was installed
  }
  std::vector<std::string> copies;
  std::error_code error;
  for (const std::string& program : programs) {
    if (!fs::is_regular_file(program, error) || fs::equivalent(program, saverPath, error)) continue;
    if (std::find(copies.begin(), copies.end(), program) == copies.end() &&
        SameBytes(program, saverPath))
      copies.push_back(program);
  }
  return copies;
}

std::string ChangeSaver(const std::string& saverPath, const std::function<bool()>& change) {
  // Found before the change, while a copy still holds the same bytes.
  const std::vector<std::string> copies = InstalledCopies(saverPath);
  if (!change()) return {};
  std::string report;
  for (const std::string& copy : copies) {
    struct stat st {};
    const int mode = ::stat(copy.c_str(), &st) == 0 ? int(st.st_mode & 07777) : 0755;
    TTempOutput output(copy);
    std::error_code error;
    fs::copy_file(saverPath, output.Path, fs::copy_options::overwrite_existing, error);
    if (error)
      throw ESaverPackError(FileErrorMessage("write", copy, error.value()) +
                            "; the installed copy was left as it was");
    output.Commit(mode);
    report += "updated the installed copy " + copy + "\n";
  }
  return report;
}
