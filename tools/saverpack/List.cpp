#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "SaverPack.h"
#include "Trailer.h"

namespace {

using json = nlohmann::ordered_json;

json FontJson(const TFont& font) {
  return json{{"Name", font.Name},
              {"Color", font.Color},
              {"Charset", font.Charset},
              {"Size", font.Size},
              {"Style", font.Style}};
}

json SettingJson(const TScreenSaverFile& file, const TSettingField& field) {
  return std::visit(
      [&](auto member) -> json {
        using TValue = std::remove_cvref_t<decltype(file.*member)>;
        if constexpr (std::is_same_v<TValue, TFont>) {
          return FontJson(file.*member);
        } else if constexpr (std::is_same_v<TValue, TStyleArray>) {
          int32_t styles[MaxTransitionStyles];
          int32_t count = 0;
          file.GetTransitionStyles(styles, count);
          count = std::clamp<int32_t>(count, 0, MaxTransitionStyles);
          return json(std::vector<int32_t>(styles, styles + count));
        } else {
          return file.*member;
        }
      },
      field);
}

json ItemsJson(const TItemList& list) {
  json items = json::array();
  for (int32_t i = 0; i < list.Count(); ++i) {
    TItemRecord r;
    list.GetItem(i, r);
    items.push_back(json{{"Caption", r.Caption},
                         {"MediaFile", r.MediaFile},
                         {"MediaExt", r.MediaExt},
                         {"Kind", r.Kind},
                         {"Location", r.Location},
                         {"Size", r.Size},
                         {"Width", r.Width},
                         {"Height", r.Height},
                         {"Extra", r.Extra}});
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

nlohmann::ordered_json ListPackage(const std::string& path) {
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
    settings[SettingsTable[i].Name] = SettingJson(file, SettingsTable[i].Field);

  json out = json::object();
  out["open"] = open;
  out["form"] = executable ? "executable" : "package file";
  out["settings"] = std::move(settings);
  out["MediaItems"] = ItemsJson(file.MediaItems);
  out["MusicItems"] = ItemsJson(file.MusicItems);
  return out;
}
