/*
 * Builds a saver from a JSON manifest: a copy of the player, the embedded files, the package
 * header and an 8-byte trailer that tells where the header starts. The manifest is read and
 * checked in full first, filling the package object and queuing a request for each file to embed.
 * CreatePackage then appends those files and writes each offset and size back through the pointers
 * in its request. The header holds these numbers, so it can be written only after the last file.
 * Errors are raised as exceptions, and the output takes its final name as the last step.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "SaverPack.h"
#include "UnitGlobe.h"

namespace {

using json = nlohmann::json;
using T = TScreenSaverFile;

// Being noreturn, it lets the value readers below end in a Fail call without a return after it.
[[noreturn]] void Fail(const std::string& key, const std::string& what) {
  throw ESaverPackError(key + ": " + what);
}

// --- typed values -----------------------------------------------------------

uint8_t ByteValue(const json& v, const std::string& key) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // An unsigned number too large for int64_t turns negative in the conversion, so the lower bound
  // rejects it as well.
  if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 255)
    return uint8_t(v.get<int64_t>());
  Fail(key, "expected true, false or an integer from 0 to 255, got " + v.dump());
}

int32_t IntValue(const json& v, const std::string& key) {
  // The unsigned test catches what the conversion hides: 18446744073709551615 becomes -1 as
  // int64_t and would pass both range checks.
  if (v.is_number_integer() && v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX &&
      !(v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT32_MAX)))
    return int32_t(v.get<int64_t>());
  Fail(key, "expected an integer from -2147483648 to 2147483647, got " + v.dump());
}

// Colours are stored 0x00BBGGRR; "#RRGGBB" spares authors the byte swap.
TColor ColorValue(const json& v, const std::string& key) {
  if (v.is_number_unsigned() && v.get<uint64_t>() <= 0xFFFFFFFFull)
    return TColor(v.get<uint64_t>());
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // The length and digit tests come first because strtoul alone would also take a sign, leading
    // blanks or a number cut short.
    if (s.size() == 7 && s[0] == '#' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      const unsigned long rgb = std::strtoul(s.c_str() + 1, nullptr, 16);
      // "#FF8000" parses to 0xFF8000 and is split into red 0xFF, green 0x80 and blue 0x00, which
      // are stored as 0x000080FF.
      return RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    }
  }
  Fail(key, "expected a colour: an integer from 0 to 4294967295 or \"#RRGGBB\", got " + v.dump());
}

std::string StringValue(const json& v, const std::string& key) {
  if (!v.is_string()) Fail(key, "expected a string, got " + v.dump());
  std::string s = v.get<std::string>();
  // The writer keeps everything, but the player reads back less: say so.
  if (s.find('\0') != std::string::npos)
    std::fprintf(
        stderr, "saverpack: warning: %s: the player reads the text only up to its zero character\n",
        key.c_str());
  else if (s.size() > HeaderStringLimit)
    std::fprintf(stderr,
                 "saverpack: warning: %s: %zu bytes long; the player reads only the first %zu\n",
                 key.c_str(), s.size(), HeaderStringLimit);
  // The text is returned whole even after a warning; only a value that is no string is an error.
  return s;
}

bool IsTrue(const json& obj, const char* name, const std::string& key) {
  // The lookup must come first: operator[] on a const object may not be used with a key that is
  // absent.
  if (!obj.contains(name)) return false;
  if (!obj[name].is_boolean())
    Fail(key + "." + name, "expected true or false, got " + obj[name].dump());
  return obj[name].get<bool>();
}

// --- embedded files -----------------------------------------------------------

// A file to copy into the package, and where its offset and size go.
struct TEmbed {
  std::string Key;   // manifest key, for messages
  std::string Path;  // resolved local path
  // Offset and Size point at the package object's own fields or item records. They are filled in
  // after the manifest is read, so their targets must stay in place until then.
  int32_t* Offset;
  int32_t* Size;
};

std::string BareName(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  // "media/a.jpg" gives "a.jpg"; a path without a slash is returned as it is.
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ResolvePath(const std::string& folder, const std::string& file) {
  if (!file.empty() && file[0] == '/') return file;
  // Relative paths count from the manifest's folder, not from the current directory. A manifest
  // named without a folder gives an empty one, which stands for ".".
  return JoinPath(folder.empty() ? "." : folder, file);
}

// The file must exist and be a regular file before anything is written.
std::string CheckedFile(const json& v, const std::string& key, const std::string& folder) {
  if (!v.is_string()) Fail(key, "expected a file path, got " + v.dump());
  const std::string path = ResolvePath(folder, v.get<std::string>());
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &st) != 0) Fail(key, FileErrorMessage("use", path, errno));
  if (!S_ISREG(st.st_mode)) Fail(key, "\"" + path + "\" is not a regular file");
  return path;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The kind an author almost always means for a file of this extension.
std::optional<uint8_t> GuessKind(const std::string& ext) {
  static const std::map<std::string, uint8_t> kinds = {
      {".jpg", ikImage},         {".jpeg", ikImage},        {".jpe", ikImage},
      {".png", ikImage},         {".gif", ikImage},         {".bmp", ikImage},
      {".webp", ikImage},        {".swf", ikFlash},         {".rm", ikRealMedia},
      {".ram", ikRealMedia},     {".rmvb", ikRealMedia},    {".ra", ikRealMedia},
      {".avi", ikWindowsMedia},  {".wmv", ikWindowsMedia},  {".asf", ikWindowsMedia},
      {".mpg", ikWindowsMedia},  {".mpeg", ikWindowsMedia}, {".mp4", ikWindowsMedia},
      {".mkv", ikWindowsMedia},  {".webm", ikWindowsMedia}, {".mov", ikWindowsMedia},
      {".mp3", ikWindowsMedia},  {".wma", ikWindowsMedia},  {".wav", ikWindowsMedia},
      {".mid", ikWindowsMedia},  {".midi", ikWindowsMedia}, {".ogg", ikWindowsMedia},
      {".flac", ikWindowsMedia}, {".m4a", ikWindowsMedia},  {".opus", ikWindowsMedia},
  };
  // The table's keys are lower case and keep their dot, so ".JPG" is found and "jpg" is not.
  const auto it = kinds.find(Lower(ext));
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

// --- the manifest ---------------------------------------------------------------

class TManifestReader {
 public:
  TManifestReader(T& file, std::string folder) : File(file), Folder(std::move(folder)) {}

  void Read(const json& manifest) {
    if (!manifest.is_object()) Fail("manifest", "expected a JSON object");
    // The json type keeps its keys sorted, so MediaItems and MusicItems are read before settings
    // whatever their order in the manifest, and the item files are queued ahead of the settings'
    // files. An unknown key is an error, so a misspelt one cannot go unnoticed.
    for (const auto& [key, value] : manifest.items()) {
      if (key == "settings")
        ReadSettings(value);
      else if (key == "MediaItems")
        ReadItems(value, key, File.MediaItems);
      else if (key == "MusicItems")
        ReadItems(value, key, File.MusicItems);
      else
        Fail(key, "unknown key (expected settings, MediaItems or MusicItems)");
    }
  }

  // Files to append, in the order they will lie in the package.
  std::vector<TEmbed> Embeds;

 private:
  T& File;
  std::string Folder;

  void ReadSettings(const json& settings) {
    if (!settings.is_object()) Fail("settings", "expected an object");
    for (const auto& [name, value] : settings.items()) {
      const std::string key = "settings." + name;
      const auto entry = std::find_if(SettingsTable, SettingsTable + SettingsTableSize,
                                      [&](const TSettingEntry& e) { return name == e.Name; });
      if (entry == SettingsTable + SettingsTableSize) Fail(key, "unknown setting");
      // The table entry holds a member pointer or a special tag, and its type picks the Apply
      // overload. A setting of an existing type therefore needs only its table entry.
      std::visit([&](auto field) { Apply(field, name, key, value); }, entry->Field);
    }
    // Checked after the loop, when both keys have been seen. A count of 3 beside two styles fails,
    // and so does a count without any styles.
    const json styles = settings.value("TransitionStyles", json());
    if (settings.contains("TransitionStyleCount") &&
        (styles.is_null() || settings["TransitionStyleCount"] != styles.size()))
      Fail("settings.TransitionStyleCount",
           "must equal the length of TransitionStyles, which sets it");
    // The references wait for the loop to end because their checks read the offset fields, which
    // the loop fills from keys of their own.
    ReadReference(settings, "BackgroundPicture", &T::BackgroundPicture, &T::BackgroundPictureOffset,
                  &T::BackgroundPictureSize);
    ReadReference(settings, "BannerImage", &T::BannerImage, &T::BannerImageOffset,
                  &T::BannerImageSize);
    ReadReference(settings, "ExtraFile", &T::ExtraFile, &T::ExtraFileOffset, &T::ExtraFileSize);
  }

  void Apply(uint8_t T::*field, const std::string&, const std::string& key, const json& v) {
    File.*field = ByteValue(v, key);
  }
  void Apply(TColor T::*field, const std::string&, const std::string& key, const json& v) {
    File.*field = ColorValue(v, key);
  }
  void Apply(int32_t T::*field, const std::string& name, const std::string& key, const json& v) {
    const int32_t value = IntValue(v, key);
    // The writer stamps these two itself; a different value would be lost.
    if (name == "HeaderMagic" && value != HeaderMagicValue)
      Fail(key, "the writer always writes " + std::to_string(HeaderMagicValue));
    if (name == "FormatVersion" && value != FormatVersionCurrent)
      Fail(key, "the writer always writes " + std::to_string(FormatVersionCurrent));
    File.*field = value;
  }
  void Apply(std::string T::*field, const std::string& name, const std::string& key,
             const json& v) {
    // The three file references may also be objects; ReadReference takes those.
    const bool reference =
        name == "BackgroundPicture" || name == "BannerImage" || name == "ExtraFile";
    if (reference && v.is_object()) return;
    File.*field = StringValue(v, key);
  }
  void Apply(TSpecialSetting special, const std::string&, const std::string& key, const json& v) {
    switch (special) {
      case ssCaptionFont:
        ReadFont(v, key);
        break;
      case ssTransitionStyleCount:
        // The key sorts before TransitionStyles, whose branch then sets the count from the array;
        // ReadSettings makes sure the two agree.
        File.TransitionStyleCount = IntValue(v, key);
        break;
      case ssTransitionStyles:
        if (!v.is_array()) Fail(key, "expected an array of style numbers");
        // The bound must be tested before the loop below, which writes into an array of fixed
        // length.
        if (v.size() > size_t(MaxTransitionStyles))
          Fail(key, "at most " + std::to_string(MaxTransitionStyles) + " entries");
        for (size_t i = 0; i < v.size(); ++i)
          File.TransitionStyles[i] = IntValue(v[i], key + "[" + std::to_string(i) + "]");
        File.TransitionStyleCount = int32_t(v.size());
        break;
    }
  }

  void ReadFont(const json& v, const std::string& key) {
    if (!v.is_object()) Fail(key, "expected an object with Name, Color, Charset, Size, Style");
    // Members left out keep the defaults of a new TFont, and the package's font is replaced only
    // once all of them have been read.
    TFont font;
    for (const auto& [name, value] : v.items()) {
      const std::string sub = key + "." + name;
      if (name == "Name")
        font.Name = StringValue(value, sub);
      else if (name == "Color")
        font.Color = ColorValue(value, sub);
      else if (name == "Charset")
        font.Charset = ByteValue(value, sub);
      else if (name == "Size")
        font.Size = IntValue(value, sub);
      else if (name == "Style") {
        font.Style = ByteValue(value, sub);
        // The flags add up, so 3 is bold italic and 15 is all four.
        if (font.Style > 15) Fail(sub, "expected flags 1 bold, 2 italic, 4 underline, 8 strikeout");
      } else
        Fail(sub, "unknown key (expected Name, Color, Charset, Size or Style)");
    }
    File.CaptionFont = font;
  }

  // A reference is a path on disk (a string) or {"File": ..., "embed": true}
  // with an optional "Name" for the extracted copy.
  void ReadReference(const json& settings, const std::string& name, std::string T::*nameField,
                     int32_t T::*offsetField, int32_t T::*sizeField) {
    const std::string offsetName =
        name == "BackgroundPicture" ? "BackgroundPictureOffset" : name + "Offset";
    const std::string sizeName =
        name == "BackgroundPicture" ? "BackgroundPictureSize" : name + "Size";
    const std::string key = "settings." + name;
    const json v = settings.value(name, json());
    if (v.is_object()) {
      for (const auto& [sub, value] : v.items())
        if (sub != "File" && sub != "embed" && sub != "Name")
          Fail(key + "." + sub, "unknown key (expected File, embed or Name)");
      if (!IsTrue(v, "embed", key))
        Fail(key,
             "an object embeds a file and needs \"embed\": true; give a path on disk as a string");
      if (!v.contains("File")) Fail(key + ".File", "missing: the local file to embed");
      // Embedding overwrites both numbers later, so a value given here would be lost without a
      // word.
      for (const std::string& k : {offsetName, sizeName})
        if (settings.contains(k))
          Fail("settings." + k, "set by embedding " + name + "; leave it out");
      const std::string path = CheckedFile(v["File"], key + ".File", Folder);
      File.*nameField = v.contains("Name") ? StringValue(v["Name"], key + ".Name") : BareName(path);
      // Only the addresses are recorded here; the offset and size are unknown until CreatePackage
      // has appended the file.
      Embeds.push_back({key, path, &(File.*offsetField), &(File.*sizeField)});
      return;
    }
    // A path on disk is marked by offset -1; the background defaults to 0,
    // which would otherwise send the player looking inside the package.
    if (!(File.*nameField).empty() && !settings.contains(offsetName)) File.*offsetField = -1;
    // This tests the offset after the default above. A path without an offset has just got -1 and
    // passes, while a path with offset 4096 fails because nothing was embedded there. An empty
    // name skips both tests.
    if (!(File.*nameField).empty() && File.*offsetField >= 0)
      Fail("settings." + offsetName,
           "an offset into the package needs the file embedded: {\"File\": ..., \"embed\": true}");
  }

  void ReadItems(const json& items, const std::string& listKey, TItemList& list) {
    if (!items.is_array()) Fail(listKey, "expected an array of items");
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string key = listKey + "[" + std::to_string(i) + "]";
      const json& item = items[i];
      if (!item.is_object()) Fail(key, "expected an object");
      // Values go into a local record first; the list receives it only after the whole item has
      // passed its checks.
      TItemRecord r;
      for (const auto& [name, value] : item.items()) {
        const std::string sub = key + "." + name;
        if (name == "Caption")
          r.Caption = StringValue(value, sub);
        else if (name == "MediaFile")
          r.MediaFile = StringValue(value, sub);
        else if (name == "MediaExt")
          r.MediaExt = StringValue(value, sub);
        else if (name == "Kind")
          r.Kind = ByteValue(value, sub);
        else if (name == "Location")
          r.Location = IntValue(value, sub);
        else if (name == "Size")
          r.Size = IntValue(value, sub);
        else if (name == "Width")
          r.Width = IntValue(value, sub);
        else if (name == "Height")
          r.Height = IntValue(value, sub);
        else if (name == "Extra")
          r.Extra = IntValue(value, sub);
        else if (name != "File" && name != "embed")
          Fail(sub,
               "unknown key (expected Caption, MediaFile, MediaExt, Kind, Location, Size, "
               "Width, Height, Extra, File or embed)");
      }
      std::string embedPath;
      if (IsTrue(item, "embed", key)) {
        if (!item.contains("File")) Fail(key + ".File", "missing: the local file to embed");
        // Both are known only once the file has been appended, so the manifest may not set them.
        for (const char* k : {"Location", "Size"})
          if (item.contains(k)) Fail(key + "." + k, "set by embedding; leave it out");
        embedPath = CheckedFile(item["File"], key + ".File", Folder);
        // A MediaFile in the manifest wins over the local file's name, so an embedded file can
        // carry another name in the package.
        if (!item.contains("MediaFile")) r.MediaFile = BareName(embedPath);
      } else {
        if (item.contains("File")) Fail(key + ".File", "only with \"embed\": true");
        if (!item.contains("MediaFile")) Fail(key + ".MediaFile", "missing");
        if (!item.contains("Location"))
          Fail(key + ".Location", "missing: -1 a path, -2 beside the program, -5 a URL");
        // Without embedding, only negative locations are left, since zero and above would point
        // into the package.
        if (r.Location >= 0)
          Fail(key + ".Location", "an offset into the package needs \"embed\": true");
      }
      // The order matters: MediaFile is settled by now, the extension comes from it, and the kind
      // below is guessed from the extension.
      if (!item.contains("MediaExt")) r.MediaExt = DeriveMediaExt(r.MediaFile);
      if (!item.contains("Kind")) {
        const auto kind = GuessKind(r.MediaExt);
        if (!kind)
          Fail(key + ".Kind", "missing, and the extension \"" + r.MediaExt + "\" does not tell");
        r.Kind = *kind;
      }
      TItemRecord& added = list.Add();
      added = r;
      // The pointers go to the list's record, not to the local copy. Records must therefore keep
      // their addresses while more items are added.
      if (!embedPath.empty()) Embeds.push_back({key, embedPath, &added.Location, &added.Size});
    }
  }
};

// --- writing ----------------------------------------------------------------------

// OUT is written under a temporary name beside it and renamed at the end, so
// a failure never leaves a half-written saver behind.
class TTempOutput {
 public:
  explicit TTempOutput(const std::string& outPath) : OutPath(outPath) {
    std::string folder = ExtractFileDir(outPath);
    if (folder.empty()) folder = ".";
    // The temporary file shares the output's folder because rename cannot cross file systems.
    // mkstemp replaces the XXXXXX in place, leaving the real name in the pattern.
    std::string pattern = JoinPath(folder, "." + BareName(outPath) + ".saverpack-XXXXXX");
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw ESaverPackError(FileErrorMessage("create", outPath, errno));
    ::close(fd);
    Path = pattern;
  }
  ~TTempOutput() {
    // Runs on every exit after construction, exceptions included, and removes the file unless
    // Commit has renamed it.
    if (!Committed) ::unlink(Path.c_str());
  }
  TTempOutput(const TTempOutput&) = delete;
  TTempOutput& operator=(const TTempOutput&) = delete;

  void Commit() {
    // The umask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp creates the file for its owner alone and not executable. With a umask of 022 the
    // saver gets mode 0755. The mode is set before the rename, so the final name never shows a
    // file that cannot be run.
    if (::chmod(Path.c_str(), 0777 & ~mask) != 0 || ::rename(Path.c_str(), OutPath.c_str()) != 0)
      throw ESaverPackError(FileErrorMessage("write", OutPath, errno));
    Committed = true;
  }

  std::string Path;

 private:
  std::string OutPath;
  bool Committed = false;
};

// 16 MiB; smaller files are appended without a progress line.
constexpr int64_t ProgressThreshold = 16 << 20;

// Appends the whole file; returns its length.
int64_t AppendFile(TStream& out, const std::string& path, const std::string& label, bool progress) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ESaverPackError(label + ": " + FileErrorMessage("read", path, errno));
  struct stat st {};
  ::fstat(fd, &st);
  // The size from fstat serves the progress display alone. If fstat fails it stays 0 and nothing
  // is shown; the returned length is counted from the bytes read.
  const bool showProgress = progress && st.st_size >= ProgressThreshold;
  std::vector<uint8_t> buffer(1 << 20);
  int64_t total = 0;
  int lastPercent = -1;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any data arrived; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno.
      const int err = errno;
      ::close(fd);
      throw ESaverPackError(label + ": " + FileErrorMessage("read", path, err));
    }
    if (n == 0) break;
    // The descriptor has no owning object, so a failed write must close it before the exception
    // goes on.
    try {
      out.Write(buffer.data(), size_t(n));
    } catch (...) {
      ::close(fd);
      throw;
    }
    total += n;
    if (showProgress) {
      // 8 MiB of a 32 MiB file gives 25. The line is redrawn only when the whole percentage
      // changes, not for each block.
      const int percent = int(total * 100 / std::max<int64_t>(st.st_size, 1));
      if (percent != lastPercent) {
        std::fprintf(stderr, "\rsaverpack: embedding %s  %3d%%", BareName(path).c_str(), percent);
        lastPercent = percent;
      }
    }
  }
  ::close(fd);
  if (showProgress) std::fprintf(stderr, "\n");
  return total;
}

int32_t FitsOffset(int64_t value, const std::string& label) {
  // 2147483647 still passes; one more byte fails.
  if (value > INT32_MAX)
    Fail(label, "the package would pass 2 GiB, beyond what its 32-bit offsets can address");
  return int32_t(value);
}

}  // namespace

void CreatePackage(const TCreateOptions& options) {
  json manifest;
  {
    std::ifstream in(options.ManifestPath);
    if (!in) throw ESaverPackError(FileErrorMessage("read", options.ManifestPath, errno));
    try {
      manifest = json::parse(in);
    } catch (const json::parse_error& e) {
      throw ESaverPackError(options.ManifestPath + ": not valid JSON: " + e.what());
    }
  }
  struct stat st {};
  if (::stat(options.PlayerPath.c_str(), &st) != 0)
    throw ESaverPackError("player: " + FileErrorMessage("use", options.PlayerPath, errno));
  if (!S_ISREG(st.st_mode))
    throw ESaverPackError("player: \"" + options.PlayerPath + "\" is not a regular file");

  TSingleFile file;
  TManifestReader reader(file, ExtractFileDir(options.ManifestPath));
  // All manifest errors surface here, before the temporary output exists.
  reader.Read(manifest);

  TTempOutput output(options.OutPath);
  file.PackageStream = std::make_unique<TFileStream>(output.Path, TFileStream::fmOpenReadWrite);
  TStream& out = *file.PackageStream;
  // The player comes first so that the output starts as the same executable; what follows is data
  // behind it.
  AppendFile(out, options.PlayerPath, "player", false);

  // One copy of a file however many items name it.
  std::map<std::string, std::pair<int32_t, int32_t>> copies;
  for (const TEmbed& embed : reader.Embeds) {
    // Resolving links and ".." lets different spellings of one path share a copy. If it fails, the
    // path itself is the key. Equal contents under two separate paths are still stored twice.
    char* real = ::realpath(embed.Path.c_str(), nullptr);
    const std::string id = real ? real : embed.Path;
    std::free(real);
    auto it = copies.find(id);
    if (it == copies.end()) {
      // Offsets count from the start of the output, player included: after a player of 1000000
      // bytes, a first file of 500 gets offset 1000000 and the next one 1000500.
      const int32_t offset = FitsOffset(out.Position(), embed.Key);
      const int64_t size = AppendFile(out, embed.Path, embed.Key, options.Progress);
      // The end must fit as well as the start. Since the size cannot exceed the end position, this
      // also covers the narrowing of size below.
      FitsOffset(out.Position(), embed.Key);
      it = copies.emplace(id, std::make_pair(offset, int32_t(size))).first;
    }
    *embed.Offset = it->second.first;
    *embed.Size = it->second.second;
  }

  // Taken before WriteHeader moves the position, and after the loop has filled in the offsets and
  // sizes that the header stores.
  const int32_t headerOffset = FitsOffset(out.Position(), "header");
  file.WriteHeader();
  uint8_t trailer[8];
  for (int i = 0; i < 4; ++i) {
    // Low byte first, whatever the machine's own order: offset 0x00012345 is written as 45 23 01
    // 00, followed by the four magic bytes.
    trailer[i] = uint8_t(uint32_t(headerOffset) >> (8 * i));
    trailer[4 + i] = uint8_t(TrailerMagic >> (8 * i));
  }
  out.Write(trailer, sizeof trailer);
  // The data is flushed to disk before the rename, so that a crash does not leave the final name
  // on incomplete contents.
  if (::fsync(static_cast<TFileStream&>(out).Handle()) != 0)
    throw ESaverPackError(FileErrorMessage("write", options.OutPath, errno));
  file.PackageStream.reset();
  output.Commit();
}
