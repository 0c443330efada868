// Making a saver without writing a manifest: the manifest that a list of
// files and folders and a few "Key=Value" settings stand for.

#include <sys/stat.h>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "SaverMaker.h"
#include "UnitGlobe.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// "summit_at_dawn.jpg" shows as "summit at dawn".
std::string CaptionOf(const fs::path& file) {
  std::string caption = file.stem().string();
  std::replace(caption.begin(), caption.end(), '_', ' ');
  return caption;
}

// The file's time where the photo tells no date of its own, in local time as
// the camera's clock would have said it.
TPhotoDate FileDate(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  std::tm local{};
  ::localtime_r(&st.st_mtime, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

struct TFound {
  fs::path File;
  bool Music;
};

class TFileCollector {
 public:
  explicit TFileCollector(const TWarningCallback& warn) : Warning(warn) {}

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

  std::vector<TFound> Found;

 private:
  bool AddFile(const fs::path& file) {
    // The kind itself is the manifest reader's to tell, by the same table.
    const std::string ext = file.extension().string();
    if (!GuessKind(ext)) return false;
    Found.push_back({fs::absolute(file).lexically_normal(), IsMusicExtension(ext)});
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
        ReportWarning(Warning,
                      "skipping \"" + entry.string() +
                          "\": the extension tells no picture, video, Flash movie or music",
                      "");
      }
    }
  }

  std::set<std::string> Visited;
  const TWarningCallback& Warning;
};

// One media or music file on its way into the manifest.
struct TMadeItem {
  fs::path File;
  TPhotoFacts Facts;

  std::string Caption(TCaptionMode mode) const {
    switch (mode) {
      case cmName:
        return CaptionOf(File);
      case cmDate:
        return Facts.Taken ? DateCaption(*Facts.Taken) : std::string();
      case cmAuto:
        if (!Facts.Title.empty()) return Facts.Title;
        if (Facts.Taken) return DateCaption(*Facts.Taken);
        return IsMadeUpName(File.filename().string()) ? std::string() : CaptionOf(File);
      case cmNone:
        break;
    }
    return {};
  }

  json Item(TCaptionMode mode) const {
    json item = {{"File", File.string()}, {"embed", true}};
    const std::string caption = Caption(mode);
    if (!caption.empty()) item["Caption"] = caption;
    return item;
  }
};

}  // namespace

bool IsMusicExtension(const std::string& ext) {
  static const std::set<std::string> sounds = {".mp3", ".wma",  ".wav", ".mid", ".midi", ".ogg",
                                               ".oga", ".flac", ".m4a", ".aac", ".opus", ".ra"};
  return sounds.count(Lower(ext)) != 0;
}

json ManifestFromFiles(const std::vector<std::string>& inputs, TCaptionMode captions,
                       TMediaOrder order, const TWarningCallback& warn) {
  if (inputs.empty()) throw ESaverPackError("no pictures, videos, Flash movies or music given");
  TFileCollector collector(warn);
  for (const std::string& input : inputs) collector.AddInput(input);
  if (collector.Found.empty())
    throw ESaverPackError("the folders given hold no picture, video, Flash movie or music");

  const bool wantFacts = captions == cmAuto || captions == cmDate || order == moDate;
  std::vector<TMadeItem> media, music;
  for (const TFound& found : collector.Found) {
    TMadeItem item{found.File, {}};
    if (wantFacts && !found.Music && GuessKind(found.File.extension().string()) == ikImage)
      item.Facts = ProbePicture(found.File.string()).Facts;
    (found.Music ? music : media).push_back(std::move(item));
  }
  if (order == moDate) {
    std::vector<std::pair<TPhotoDate, size_t>> keys;
    for (size_t i = 0; i < media.size(); ++i)
      keys.emplace_back(media[i].Facts.Taken.value_or(FileDate(media[i].File)), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TMadeItem> sorted;
    for (const auto& key : keys) sorted.push_back(std::move(media[key.second]));
    media = std::move(sorted);
  }

  json manifest = json::object();
  for (const auto& [list, key] : {std::pair(&media, "MediaItems"), std::pair(&music, "MusicItems")})
    for (const TMadeItem& item : *list) manifest[key].push_back(item.Item(captions));
  json settings = MadeSaverDefaults();
  if (captions == cmNone) settings["CaptionLocation"] = 0;
  manifest["settings"] = std::move(settings);
  return manifest;
}

json MadeSaverDefaults() {
  return {
      // Photos are larger than screens: shown whole, not their middle at 100 %.
      {"ImageEnlargeFit", true},
      // Effects that slide, open or blend the picture as a whole; those that
      // cut a photo into tiles, bars or pixels draw the eye to the effect.
      {"TransitionOrder", 1},
      {"TransitionStyles",
       {
           103, 104,               // cross fade, fade through black
           9,   10,  11, 12, 106,  // soft wipes
           13,  14,  15, 16,       // cover from each side
           21,  22,  23, 24,       // reveal to each side
           29,  30,  31, 32,       // push to each side
           37,  39,                // barn doors, split open
           53,  55,                // iris, oval out
           107, 108,               // zoom in, out
           99,                     // dissolve
       }},
      {"CaptionLocation", 5},  // bottom middle
      // The player draws the caption as plain text over the photo. Bold white
      // reads on the darker ground of most photos' lower edge. 30 points are
      // 40 pixels: a line of 3.7 % of a 1080p screen, as subtitles are; on a
      // 4K screen the desktop's doubling keeps that share, and unscaled 40
      // pixels are still twice the desktop's own text.
      {"CaptionFont",
       {{"Name", "DejaVu Sans"}, {"Color", "#FFFFFF"}, {"Charset", 1}, {"Size", 30}, {"Style", 1}}},
  };
}

bool IsMadeUpName(const std::string& fileName) {
  // What cameras, phones and messengers put around the numbers they count
  // or the time they stamp: IMG_1234, DSCN0042, PXL_20240714_123456789.MP,
  // IMG-20240714-WA0001, "WhatsApp Image 2024-07-14 at 12.34.56",
  // "Screenshot from 2024-07-14 12-34-56".
  static const std::set<std::string> words = {
      "img",      "dsc",      "dscn",   "dscf",  "dcp",        "sdc",      "cimg",  "imag",
      "pict",     "pic",      "photo",  "image", "pxl",        "vid",      "mvi",   "mov",
      "mvimg",    "pano",     "burst",  "hdr",   "mp",         "portrait", "night", "cover",
      "original", "edited",   "gopr",   "gp",    "gh",         "gx",       "dji",   "sam",
      "wa",       "whatsapp", "signal", "at",    "screenshot", "from",     "pa",    "pb",
      "pc",       "hpim",     "kif",    "imgp",  "snapshot",   "capture"};
  const std::string stem = fs::path(fileName).stem().string();
  int digits = 0;
  bool device = false;
  std::string word;
  // Single letters pass (P1010001, IMG_E1234); any other word must be known.
  const auto endWord = [&] {
    const bool known = word.size() <= 1 || words.count(Lower(word)) != 0;
    device = device || (word.size() > 1 && known);
    word.clear();
    return known;
  };
  for (const char c : stem) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    if (!endWord()) return false;
    if (std::isdigit(static_cast<unsigned char>(c))) ++digits;
  }
  // A counter after a device's word; a bare number only as long as a date
  // stamp, so that "2024.jpg" keeps its name.
  return endWord() && digits >= (device ? 4 : 7);
}

std::string DateCaption(const TPhotoDate& date) {
  // The locale that dates follow, as the C library chooses it; the C
  // locale writes dates as in "14 July 2024".
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) {
      name = value;
      break;
    }
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") name = "en_GB";
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
      udat_open(UDAT_NONE, UDAT_LONG, name.c_str(), u"UTC", -1, nullptr, 0, &status), udat_close);
  const std::unique_ptr<UCalendar, decltype(&ucal_close)> calendar(
      ucal_open(u"UTC", -1, name.c_str(), UCAL_GREGORIAN, &status), ucal_close);
  if (U_SUCCESS(status)) {
    ucal_clear(calendar.get());
    ucal_setDate(calendar.get(), date.Year, date.Month - 1, date.Day, &status);
    const UDate when = ucal_getMillis(calendar.get(), &status);
    UChar wide[128];
    const int32_t length = udat_format(format.get(), when, wide, 128, nullptr, &status);
    char text[512];
    int32_t written = 0;
    u_strToUTF8(text, sizeof text, &written, wide, length, &status);
    if (U_SUCCESS(status)) return std::string(text, size_t(written));
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
  return text;
}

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
    settings[key] = CheckedSetting(*entry, parsed.is_discarded() ? json(value) : std::move(parsed));
  }
  return settings;
}
