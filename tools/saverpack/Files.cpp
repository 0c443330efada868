// Making a saver without writing a manifest: the manifest that a list of
// files and folders and a few "Key=Value" settings stand for.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "SaverPack.h"
#include "UnitGlobe.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "summit_at_dawn.jpg" shows as "summit at dawn".
std::string CaptionOf(const fs::path& file) {
  std::string caption = file.stem().string();
  std::replace(caption.begin(), caption.end(), '_', ' ');
  return caption;
}

class TFileCollector {
 public:
  explicit TFileCollector(bool captions) : Captions(captions) {}

  void AddInput(const std::string& input) {
    std::error_code error;
    const fs::file_status status = fs::status(input, error);
    if (error) throw ESaverPackError(FileErrorMessage("use", input, error.value()));
    if (fs::is_directory(status)) {
      Visited.insert(fs::canonical(input, error).string());
      AddFolder(input);
    } else if (!AddFile(input)) {
      throw ESaverPackError("\"" + input +
                            "\": the extension tells no picture, video, Flash movie or music");
    }
  }

  json Manifest() const {
    json manifest = json::object();
    if (!Media.empty()) manifest["MediaItems"] = Media;
    if (!Music.empty()) manifest["MusicItems"] = Music;
    return manifest;
  }

 private:
  bool AddFile(const fs::path& file) {
    // The kind itself is the manifest reader's to tell, by the same table.
    const std::string ext = file.extension().string();
    if (!GuessKind(ext)) return false;
    json item = {{"File", fs::absolute(file).lexically_normal().string()}, {"embed", true}};
    if (Captions) item["Caption"] = CaptionOf(file);
    (IsMusicExtension(ext) ? Music : Media).push_back(std::move(item));
    return true;
  }

  // Name order, folders within folders at their place; hidden entries (the
  // desktop's thumbnails and notes) are not the author's media.
  void AddFolder(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      entries.push_back(it->path());
    if (error) throw ESaverPackError(FileErrorMessage("read", folder.string(), error.value()));
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const fs::path& entry : entries) {
      if (entry.filename().string().front() == '.') continue;
      if (fs::is_directory(entry, error)) {
        // A link back up the tree would never end.
        const fs::path real = fs::canonical(entry, error);
        if (!error && Visited.insert(real.string()).second) AddFolder(entry);
      } else if (fs::is_regular_file(entry, error) && !AddFile(entry)) {
        std::fprintf(stderr,
                     "saverpack: skipping \"%s\": the extension tells no picture, video, Flash "
                     "movie or music\n",
                     entry.c_str());
      }
    }
  }

  bool Captions;
  json Media = json::array();
  json Music = json::array();
  std::set<std::string> Visited;
};

}  // namespace

bool IsMusicExtension(const std::string& ext) {
  static const std::set<std::string> sounds = {".mp3", ".wma",  ".wav", ".mid", ".midi", ".ogg",
                                               ".oga", ".flac", ".m4a", ".aac", ".opus", ".ra"};
  return sounds.count(Lower(ext)) != 0;
}

json ManifestFromFiles(const std::vector<std::string>& inputs, bool captions) {
  if (inputs.empty()) throw ESaverPackError("no pictures, videos, Flash movies or music given");
  TFileCollector collector(captions);
  for (const std::string& input : inputs) collector.AddInput(input);
  json manifest = collector.Manifest();
  if (manifest.empty())
    throw ESaverPackError("the folders given hold no picture, video, Flash movie or music");
  manifest["settings"] = MadeSaverDefaults();
  return manifest;
}

json MadeSaverDefaults() { return json::object(); }

json SettingsFromAssignments(const std::vector<std::string>& assignments) {
  json settings = json::object();
  for (const std::string& assignment : assignments) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
      throw ESaverPackError("\"" + assignment + "\" is not Key=Value");
    const std::string key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const TSettingEntry* entry = FindSetting(key);
    if (!entry) throw ESaverPackError("settings." + key + ": unknown setting");
    // Texts are taken as typed: a title of "2024" stays a text. A file
    // reference may be given as its JSON object, to embed the file.
    const bool text = std::holds_alternative<std::string TScreenSaverFile::*>(entry->Field);
    if (text && (value.empty() || value.front() != '{')) {
      settings[key] = value;
      continue;
    }
    json parsed = json::parse(value, nullptr, false);
    settings[key] = parsed.is_discarded() ? json(value) : std::move(parsed);
  }
  return settings;
}
