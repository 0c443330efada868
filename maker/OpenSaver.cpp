// A saver read back into the manifest that makes it: what the studio opens
// to change a saver whose media the author no longer has.

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "SaverMaker.h"
#include "UnitGlobe.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Copies the package's embedded files out, each stored copy once however
// many references share it.
class TExtractor {
 public:
  TExtractor(std::string source, std::string folder)
      : Source(std::move(source)), Folder(std::move(folder)) {
    std::error_code error;
    SourceSize = int64_t(fs::file_size(Source, error));
    if (error) throw ESaverPackError(FileErrorMessage("read", Source, error.value()));
    fs::create_directories(Folder, error);
    if (error) throw ESaverPackError(FileErrorMessage("create", Folder, error.value()));
  }

  std::string Extract(int32_t offset, int32_t size, const std::string& name,
                      const std::string& key) {
    const auto known = Extracted.find({offset, size});
    if (known != Extracted.end()) return known->second;
    if (offset < 0 || size < 0 || int64_t(offset) + size > SourceSize)
      throw ESaverPackError(key + ": the embedded file lies beyond the end of \"" + Source + "\"");
    const std::string target = FreePath(name);
    std::string result;
    try {
      TScreenSaverFile::ExtractToFile(Source, target, offset, size, result);
    } catch (const EFileError& e) {
      throw ESaverPackError(key + ": " + e.what());
    }
    if (result.empty()) throw ESaverPackError(key + ": could not copy out \"" + target + "\"");
    return Extracted[{offset, size}] = result;
  }

 private:
  // The package's name for the file, as a plain name in the folder, beside
  // (never over) what is there already.
  std::string FreePath(const std::string& name) {
    std::string bare = name.substr(name.find_last_of("/\\") + 1);
    while (!bare.empty() && bare.front() == '.') bare.erase(0, 1);
    if (bare.empty()) bare = "item" + DeriveMediaExt(name);
    const fs::path plain(bare);
    for (int n = 1;; ++n) {
      const std::string candidate = n == 1 ? bare
                                           : plain.stem().string() + " (" + std::to_string(n) +
                                                 ")" + plain.extension().string();
      const std::string path = JoinPath(Folder, candidate);
      struct stat st {};
      if (Taken.insert(path).second && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return path;
    }
  }

  std::string Source, Folder;
  int64_t SourceSize = 0;
  std::map<std::pair<int32_t, int32_t>, std::string> Extracted;
  std::set<std::string> Taken;
};

// An item as the manifest gives it: only what the reader would not work out
// by itself, so that the studio shows the kind as a choice only where the
// package chose differently from the extension.
json ManifestItem(const json& listed, TExtractor& extractor, const std::string& key) {
  const std::string mediaFile = listed["MediaFile"];
  const std::string mediaExt = listed["MediaExt"];
  const int kind = listed["Kind"];
  const int32_t location = listed["Location"];
  json item = json::object();
  if (!listed["Caption"].get<std::string>().empty()) item["Caption"] = listed["Caption"];
  if (location >= 0) {
    const std::string file = extractor.Extract(location, listed["Size"], mediaFile, key);
    item["File"] = file;
    item["embed"] = true;
    if (BareName(file) != mediaFile) item["MediaFile"] = mediaFile;
  } else {
    item["MediaFile"] = mediaFile;
    item["Location"] = location;
    if (listed["Size"] != 0) item["Size"] = listed["Size"];
  }
  if (mediaExt != DeriveMediaExt(mediaFile)) item["MediaExt"] = mediaExt;
  if (GuessKind(mediaExt) != std::optional<uint8_t>(uint8_t(kind))) item["Kind"] = kind;
  // A movie's stage size is read from the movie when left out; the package's
  // own is kept, even a missing one.
  for (const char* field : {"Width", "Height", "Extra"})
    if (listed[field] != 0 || (kind == ikFlash && std::string(field) != "Extra"))
      item[field] = listed[field];
  return item;
}

struct TReference {
  const char* Name;
  const char* Offset;
  const char* Size;
};
constexpr TReference References[] = {
    {"BackgroundPicture", "BackgroundPictureOffset", "BackgroundPictureSize"},
    {"BannerImage", "BannerImageOffset", "BannerImageSize"},
    {"ExtraFile", "ExtraFileOffset", "ExtraFileSize"},
};

}  // namespace

json ManifestFromSaver(const std::string& path, const std::string& folder) {
  const json listing = json::parse(ListPackage(path).dump());
  if (!listing["open"].get<bool>())
    throw ESaverPackError("the settings of \"" + path + "\" are damaged");
  TExtractor extractor(path, folder);

  json settings = listing["settings"];
  // The writer stamps the first two itself; the styles' count is their length.
  for (const char* stamped : {"HeaderMagic", "FormatVersion", "TransitionStyleCount"})
    settings.erase(stamped);
  for (const TReference& ref : References) {
    const std::string name = settings[ref.Name];
    const int32_t offset = settings[ref.Offset];
    if (name.empty() || offset < 0) continue;
    const std::string file =
        extractor.Extract(offset, settings[ref.Size], name, std::string("settings.") + ref.Name);
    json embedded = {{"File", file}, {"embed", true}};
    if (BareName(file) != name) embedded["Name"] = name;
    settings[ref.Name] = std::move(embedded);
    settings.erase(ref.Offset);
    settings.erase(ref.Size);
  }

  json manifest = {{"settings", std::move(settings)},
                   {"MediaItems", json::array()},
                   {"MusicItems", json::array()}};
  for (const char* list : {"MediaItems", "MusicItems"}) {
    const json& items = listing[list];
    for (size_t i = 0; i < items.size(); ++i)
      manifest[list].push_back(
          ManifestItem(items[i], extractor, std::string(list) + "[" + std::to_string(i) + "]"));
  }
  return manifest;
}
