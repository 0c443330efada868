#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "SaverMaker.h"
#include "Trailer.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* KindNames[] = {"picture", "Flash", "video", "RealMedia"};
constexpr std::pair<int32_t, const char*> LocationNames[] = {
    {locPath, "path"}, {locExeFolder, "beside the program"}, {locUrl, "URL"}};

json ItemsJson(const TItemList& list, bool readable) {
  json items = json::array();
  for (int32_t i = 0; i < list.Count(); ++i) {
    TItemRecord r;
    list.GetItem(i, r);
    json item = {{"Caption", r.Caption}, {"MediaFile", r.MediaFile}, {"MediaExt", r.MediaExt},
                 {"Kind", r.Kind},       {"Location", r.Location},   {"Size", r.Size},
                 {"Width", r.Width},     {"Height", r.Height},       {"Extra", r.Extra}};
    if (readable) {
      if (r.Kind >= ikImage && r.Kind <= ikRealMedia) item["Kind"] = KindNames[r.Kind - ikImage];
      for (const auto& [code, name] : LocationNames)
        if (r.Location == code) item["Location"] = name;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The reader itself answers false for a file it cannot open, which would
// list as "no package"; a file that cannot be read at all is the user's
// mistake and gets a message instead.
void CheckReadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ESaverPackError(FileErrorMessage("read", path, errno));
  struct stat st {};
  const bool isFolder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (isFolder) throw ESaverPackError(FileErrorMessage("read", path, EISDIR));
}

// A stand-alone package file begins with the complemented header magic.
bool StartsWithHeader(const std::string& path) {
  try {
    TFileStream stream(path, TFileStream::fmOpenRead);
    uint8_t head[4] = {};
    if (stream.Read(head, 4) != 4) return false;
    const uint32_t magic = ~(uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                             uint32_t(head[3]) << 24);
    return magic == uint32_t(HeaderMagicValue);
  } catch (const EFileError&) {
    return false;
  }
}

}  // namespace

nlohmann::ordered_json ListPackage(const std::string& path, bool readable) {
  CheckReadable(path);
  TSingleFile file;
  // A file with a trailer is an executable carrying a package; anything else
  // is read as a stand-alone package file with the header at offset 0.
  const bool executable = ReadTrailer(path).has_value();
  if (!executable && !StartsWithHeader(path))
    throw ESaverPackError("\"" + path +
                          "\" holds no package: it is neither a saver nor a package file");
  const bool open = executable ? file.OpenFromExecutable(path) : file.OpenPackageFile(path, false);

  json settings = json::object();
  for (size_t i = 0; i < SettingsTableSize; ++i)
    settings[SettingsTable[i].Name] = SettingJson(file, SettingsTable[i], readable);

  json out = json::object();
  out["open"] = open;
  out["form"] = executable ? "executable" : "package file";
  out["settings"] = std::move(settings);
  out["MediaItems"] = ItemsJson(file.MediaItems, readable);
  out["MusicItems"] = ItemsJson(file.MusicItems, readable);
  return out;
}
