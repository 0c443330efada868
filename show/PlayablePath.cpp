#include "PlayablePath.h"

#include <sys/stat.h>

#include "StartupState.h"
#include "UnitGlobe.h"
#include "UnitScreenSaverFile.h"

std::string PlayablePath(const TItemRecord& item, const TStartupState& startup) {
  switch (item.Location) {
    case locUrl:
      return item.MediaFile;
    case locPath:
    case locExeFolder: {
      std::string path =
          item.Location == locPath ? item.MediaFile : JoinPath(startup.ExeFolder, item.MediaFile);
      // A folder, a device or a pipe would block the engines or play as
      // something else (a folder as a playlist): they are passed over here.
      // A file that is not there the engines report as failed at once. The
      // name goes on in a form no engine takes for an address of its own.
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EFOpenError("Cannot play \"" + path + "\": not a file", path);
      return path.empty() || path.front() == '/' ? path : "./" + path;
    }
    default: {
      // An embedded file needs a copy in the private temporary folder; with
      // none, or a copy cut short, the player passes the item over.
      std::string result;
      TScreenSaverFile::ExtractToFile(startup.PackagePath,
                                      TempFilePath(startup.TempDir, item.MediaFile), item.Location,
                                      item.Size, result);
      if (result.empty())
        throw EFOpenError("Cannot copy out \"" + item.MediaFile + "\"", item.MediaFile);
      return result;
    }
  }
}
