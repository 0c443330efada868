#include "ConfigureSaver.h"

#include <unistd.h>

#include <cerrno>

#include "SaverApp.h"
#include "SaverMaker.h"
#include "UnitGlobe.h"
#include "UnitOption.h"

namespace {
// The stand-alone copy of the header the dialog edits, gone afterwards.
struct TTempHeader {
  std::string Path;
  ~TTempHeader() {
    if (!Path.empty()) ::unlink(Path.c_str());
  }
};
}  // namespace

bool ConfigureSaver(const std::string& saverPath,
                    const std::function<void(TFormOption& dialog)>& run) {
  // The dialog saves through the package object, which writes a whole
  // stand-alone package file: it gets a copy of the saver's header to save
  // into, and the saver is rewritten from that copy after OK only.
  TSingleFile saver;
  OpenSaver(saver, saverPath);
  TStartupState startup;
  startup.TempDir = GetTempDir();
  TTempHeader header;
  std::string pattern = JoinPath(startup.TempDir, "configure-XXXXXX");
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw ESaverPackError(FileErrorMessage("create", pattern, errno));
  ::close(fd);
  header.Path = pattern;
  saver.PackageStream = std::make_unique<TFileStream>(header.Path, TFileStream::fmOpenReadWrite);
  saver.WriteHeader();
  saver.Close();

  TSingleFile edited;
  std::string message;
  if (!OpenPackageForConfigure(edited, header.Path, message)) throw ESaverPackError(message);
  // The author edits the settings whether or not the saver's own dialog
  // offers them to its users; that choice is kept as it was.
  const uint8_t showOptionPage = edited.ShowOptionPage;
  edited.ShowOptionPage = 1;
  // The banner is read from the saver, where it is embedded.
  startup.PackagePath = saverPath;
  startup.ExeFolder = ExtractFileDir(saverPath);
  bool saved = false;
  {
    TFormOption dialog(edited, startup);
    if (run)
      run(dialog);
    else
      dialog.exec();
    saved = dialog.result() == QDialog::Accepted;
  }
  if (!saved) return false;

  TSingleFile result;
  if (!result.OpenPackageFile(header.Path, false))
    throw ESaverPackError("the dialog's settings could not be read back; \"" + saverPath +
                          "\" was left unchanged");
  // The item lists came through the copy unchanged: their offsets are still
  // the saver's, whose media stay where they are.
  result.PackageStream.reset();
  result.ShowOptionPage = showOptionPage;
  RewriteSaver(saverPath, result);
  return true;
}
