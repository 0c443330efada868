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
#include <memory>
#include <optional>
#include <set>

#include "Pictures.h"
#include "Placement.h"
#include "SaverMaker.h"
#include "SwfMovie.h"
#include "Trailer.h"
#include "UnitGlobe.h"

namespace {

using json = nlohmann::json;
using T = TScreenSaverFile;

[[noreturn]] void Fail(const std::string& key, const std::string& what) {
  throw ESaverPackError(key + ": " + what);
}

// --- typed values -----------------------------------------------------------

uint8_t ByteValue(const json& v, const std::string& key) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 255)
    return uint8_t(v.get<int64_t>());
  Fail(key, "expected true, false or an integer from 0 to 255, got " + v.dump());
}

int32_t IntValue(const json& v, const std::string& key) {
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
    if (s.size() == 7 && s[0] == '#' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      const unsigned long rgb = std::strtoul(s.c_str() + 1, nullptr, 16);
      return RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    }
  }
  Fail(key, "expected a colour: an integer from 0 to 4294967295 or \"#RRGGBB\", got " + v.dump());
}

std::string StringValue(const json& v, const std::string& key, const TWarningCallback& warn) {
  if (!v.is_string()) Fail(key, "expected a string, got " + v.dump());
  std::string s = v.get<std::string>();
  // The writer keeps everything, but the player reads back less: say so.
  if (s.find('\0') != std::string::npos)
    ReportWarning(warn, key + ": the player reads the text only up to its zero character");
  else if (s.size() > HeaderStringLimit)
    ReportWarning(warn, key + ": " + std::to_string(s.size()) +
                            " bytes long; the player reads only the first " +
                            std::to_string(HeaderStringLimit));
  return s;
}

bool IsTrue(const json& obj, const char* name, const std::string& key) {
  if (!obj.contains(name)) return false;
  if (!obj[name].is_boolean())
    Fail(key + "." + name, "expected true or false, got " + obj[name].dump());
  return obj[name].get<bool>();
}

// --- embedded files -----------------------------------------------------------

std::string ResolvePath(const std::string& folder, const std::string& file) {
  if (!file.empty() && file[0] == '/') return file;
  return JoinPath(folder.empty() ? "." : folder, file);
}

// The file must exist and be a regular file before anything is written.
std::string CheckedFile(const json& v, const std::string& key, const std::string& folder) {
  if (!v.is_string()) Fail(key, "expected a file path, got " + v.dump());
  const std::string path = ResolvePath(folder, v.get<std::string>());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) Fail(key, FileErrorMessage("use", path, errno));
  if (!S_ISREG(st.st_mode)) Fail(key, "\"" + path + "\" is not a regular file");
  return path;
}

}  // namespace

void ReportWarning(const TWarningCallback& warn, const std::string& message, const char* lead) {
  if (warn)
    warn(message);
  else
    std::fprintf(stderr, "saverpack: %s%s\n", lead, message.c_str());
}

std::string BareName(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::optional<uint8_t> GuessKind(const std::string& ext) {
  static const std::map<std::string, uint8_t> kinds = {
      {".jpg", ikImage},         {".jpeg", ikImage},        {".jpe", ikImage},
      {".png", ikImage},         {".gif", ikImage},         {".bmp", ikImage},
      {".webp", ikImage},        {".heic", ikImage},        {".heif", ikImage},
      {".hif", ikImage},         {".avif", ikImage},        {".swf", ikFlash},
      {".rm", ikRealMedia},      {".ram", ikRealMedia},     {".rmvb", ikRealMedia},
      {".ra", ikRealMedia},      {".avi", ikWindowsMedia},  {".wmv", ikWindowsMedia},
      {".asf", ikWindowsMedia},  {".mpg", ikWindowsMedia},  {".mpeg", ikWindowsMedia},
      {".mp4", ikWindowsMedia},  {".mkv", ikWindowsMedia},  {".webm", ikWindowsMedia},
      {".mov", ikWindowsMedia},  {".mp3", ikWindowsMedia},  {".wma", ikWindowsMedia},
      {".wav", ikWindowsMedia},  {".mid", ikWindowsMedia},  {".midi", ikWindowsMedia},
      {".ogg", ikWindowsMedia},  {".flac", ikWindowsMedia}, {".m4a", ikWindowsMedia},
      {".opus", ikWindowsMedia},
  };
  const auto it = kinds.find(Lower(ext));
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

namespace {

// --- the manifest ---------------------------------------------------------------

class TManifestReader {
 public:
  TManifestReader(T& file, std::string folder, TWarningCallback warn)
      : File(file), Folder(std::move(folder)), Warning(std::move(warn)) {}

  void Read(const json& manifest) {
    if (!manifest.is_object()) Fail("manifest", "expected a JSON object");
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

  std::vector<TEmbed> Embeds;

 private:
  T& File;
  std::string Folder;
  TWarningCallback Warning;

  void ReadSettings(const json& settings) {
    if (!settings.is_object()) Fail("settings", "expected an object");
    // Named copies rather than structured bindings, which the lambdas below
    // could not capture in every compiler this builds with (clang before 16).
    for (const auto& setting : settings.items()) {
      const std::string name = setting.key();
      const json& value = setting.value();
      const std::string key = "settings." + name;
      const TSettingEntry* entry = FindSetting(name);
      if (!entry) Fail(key, "unknown setting");
      std::visit([&](auto field) { Apply(field, name, key, value); }, entry->Field);
    }
    const json styles = settings.value("TransitionStyles", json());
    if (settings.contains("TransitionStyleCount") &&
        (styles.is_null() || settings["TransitionStyleCount"] != styles.size()))
      Fail("settings.TransitionStyleCount",
           "must equal the length of TransitionStyles, which sets it");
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
    File.*field = StringValue(v, key, Warning);
  }
  void Apply(TFont T::*, const std::string&, const std::string& key, const json& v) {
    ReadFont(v, key);
  }
  void Apply(TStyleArray T::*, const std::string&, const std::string& key, const json& v) {
    if (!v.is_array()) Fail(key, "expected an array of style numbers");
    if (v.size() > size_t(MaxTransitionStyles))
      Fail(key, "at most " + std::to_string(MaxTransitionStyles) + " entries");
    for (size_t i = 0; i < v.size(); ++i)
      File.TransitionStyles[i] = IntValue(v[i], key + "[" + std::to_string(i) + "]");
    File.TransitionStyleCount = int32_t(v.size());
  }

  void ReadFont(const json& v, const std::string& key) {
    if (!v.is_object()) Fail(key, "expected an object with Name, Color, Charset, Size, Style");
    TFont font;
    for (const auto& [name, value] : v.items()) {
      const std::string sub = key + "." + name;
      if (name == "Name")
        font.Name = StringValue(value, sub, Warning);
      else if (name == "Color")
        font.Color = ColorValue(value, sub);
      else if (name == "Charset")
        font.Charset = ByteValue(value, sub);
      else if (name == "Size")
        font.Size = IntValue(value, sub);
      else if (name == "Style") {
        font.Style = ByteValue(value, sub);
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
    // A reference nobody names keeps what the package holds.
    if (!settings.contains(name) && !settings.contains(offsetName)) return;
    const json v = settings.value(name, json());
    if (v.is_object()) {
      for (const auto& [sub, value] : v.items())
        if (sub != "File" && sub != "embed" && sub != "Name")
          Fail(key + "." + sub, "unknown key (expected File, embed or Name)");
      if (!IsTrue(v, "embed", key))
        Fail(key,
             "an object embeds a file and needs \"embed\": true; give a path on disk as a string");
      if (!v.contains("File")) Fail(key + ".File", "missing: the local file to embed");
      for (const std::string& k : {offsetName, sizeName})
        if (settings.contains(k))
          Fail("settings." + k, "set by embedding " + name + "; leave it out");
      const std::string path = CheckedFile(v["File"], key + ".File", Folder);
      File.*nameField =
          v.contains("Name") ? StringValue(v["Name"], key + ".Name", Warning) : BareName(path);
      Embeds.push_back({key, path, &(File.*offsetField), &(File.*sizeField), false});
      return;
    }
    // A path on disk is marked by offset -1; the background defaults to 0,
    // which would otherwise send the player looking inside the package.
    if (!(File.*nameField).empty() && !settings.contains(offsetName)) File.*offsetField = -1;
    if (!(File.*nameField).empty() && File.*offsetField >= 0)
      Fail("settings." + offsetName,
           "an offset into the package needs the file embedded: {\"File\": ..., \"embed\": true}");
  }

  // The player sizes a movie by the size its item states; a movie without
  // one would play as a single pixel in the corner. The movie's own stage
  // fills in what the manifest leaves out.
  void FillStageSize(TItemRecord& r, const json& item, const std::string& path,
                     const std::string& key) {
    std::string why = "a movie given by address or beside the program is not read here";
    if (!path.empty()) {
      const std::vector<uint8_t> head = ReadFileHead(path, SwfHeaderProbe);
      try {
        if (head.empty())
          throw ESwfError("nothing could be read from it (empty, unreadable or no regular file)");
        const TSwfInfo info = ReadSwfHeader(std::string(head.begin(), head.end()));
        if (!item.contains("Width")) r.Width = info.Width;
        if (!item.contains("Height")) r.Height = info.Height;
        if (r.Width > 0 && r.Height > 0) return;
        why = "the movie states no stage size";
      } catch (const ESwfError& e) {
        why = e.what();
      }
    }
    const std::string named = key + (path.empty() ? "" : " (\"" + path + "\")");
    ReportWarning(Warning, named + ": " + why +
                               "; give Width and Height, or the player shows it as one pixel");
  }

  void ReadItems(const json& items, const std::string& listKey, TItemList& list) {
    if (!items.is_array()) Fail(listKey, "expected an array of items");
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string key = listKey + "[" + std::to_string(i) + "]";
      const json& item = items[i];
      if (!item.is_object()) Fail(key, "expected an object");
      TItemRecord r;
      for (const auto& [name, value] : item.items()) {
        const std::string sub = key + "." + name;
        if (name == "Caption")
          r.Caption = StringValue(value, sub, Warning);
        else if (name == "MediaFile")
          r.MediaFile = StringValue(value, sub, Warning);
        else if (name == "MediaExt")
          r.MediaExt = StringValue(value, sub, Warning);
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
        for (const char* k : {"Location", "Size"})
          if (item.contains(k)) Fail(key + "." + k, "set by embedding; leave it out");
        embedPath = CheckedFile(item["File"], key + ".File", Folder);
        if (!item.contains("MediaFile")) r.MediaFile = BareName(embedPath);
      } else {
        if (item.contains("File")) Fail(key + ".File", "only with \"embed\": true");
        if (!item.contains("MediaFile")) Fail(key + ".MediaFile", "missing");
        if (!item.contains("Location"))
          Fail(key + ".Location", "missing: -1 a path, -2 beside the program, -5 a URL");
        if (r.Location >= 0)
          Fail(key + ".Location", "an offset into the package needs \"embed\": true");
      }
      if (!item.contains("MediaExt")) r.MediaExt = DeriveMediaExt(r.MediaFile);
      if (!item.contains("Kind")) {
        const auto kind = GuessKind(r.MediaExt);
        if (!kind)
          Fail(key + ".Kind", "missing, and the extension \"" + r.MediaExt + "\" does not tell");
        r.Kind = *kind;
      }
      if (r.Kind == ikFlash && !(item.contains("Width") && item.contains("Height")))
        FillStageSize(r, item, embedPath.empty() && r.Location == locPath ? r.MediaFile : embedPath,
                      key);
      TItemRecord& added = list.Add();
      added = r;
      if (!embedPath.empty())
        Embeds.push_back({key, embedPath, &added.Location, &added.Size,
                          &list == &File.MediaItems && added.Kind == ikImage});
    }
  }
};

// --- writing ----------------------------------------------------------------------

// Tells the progress callback how far the build is, and carries its cancel
// out as ESaverPackCancelled.
class TMeter {
 public:
  explicit TMeter(const TProgressCallback& callback) : Callback(callback) {}
  void Start(size_t files, int64_t bytes, bool reencoding) {
    State.Files = files, State.Total = bytes, State.Reencoding = reencoding;
  }
  void StartFile(const std::string& path) {
    ++State.File;
    State.Path = path;
    Tell();
  }
  void Add(int64_t bytes) {
    State.Done += bytes;
    Tell();
  }
  void Finish() {
    State.Done = State.Total;
    Tell();
  }

 private:
  void Tell() {
    if (Callback && !Callback(State)) throw ESaverPackCancelled();
  }
  const TProgressCallback& Callback;
  TBuildProgress State;
};

// Hands what a build wrote to the disk as it goes, a slice at a time, and
// waits for the slice before: the page cache never holds a gigabyte for the
// final fsync, whose flood would stall every program on the machine (the
// studio's window too), and the build goes at the disk's own pace.
class TWriteBehind {
 public:
  explicit TWriteBehind(int fd) : Fd(fd) {}
  void After(int64_t position) {
    if (position - Started < Slice) return;
    ::sync_file_range(Fd, Started, position - Started, SYNC_FILE_RANGE_WRITE);
    if (Previous < Started)
      ::sync_file_range(
          Fd, Previous, Started - Previous,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    Previous = Started;
    Started = position;
  }

 private:
  static constexpr int64_t Slice = 16 << 20;
  int Fd;
  int64_t Previous = 0, Started = 0;
};

// Copies files into the saver being written, through one buffer for the
// whole build: a buffer made and freed for each of a thousand files maps
// and unmaps memory each time, and unmapping holds up every thread of the
// process (the studio's window too).
class TAppender {
 public:
  TAppender(TStream& out, TMeter& meter)
      : Out(out), Meter(meter), Behind(static_cast<TFileStream&>(out).Handle()), Buffer(1 << 20) {}

  // Appends the file's first limit bytes (all of it when limit is negative);
  // returns how many were appended. Media bytes count towards the progress;
  // the player's only give the chance to cancel.
  int64_t Append(const std::string& path, const std::string& label, bool counted,
                 int64_t limit = -1) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ESaverPackError(label + ": " + FileErrorMessage("read", path, errno));
    const std::unique_ptr<const int, void (*)(const int*)> closer(
        &fd, [](const int* f) { ::close(*f); });
    int64_t total = 0;
    while (limit < 0 || total < limit) {
      const size_t want = limit < 0
                              ? Buffer.size()
                              : size_t(std::min<int64_t>(limit - total, int64_t(Buffer.size())));
      const ssize_t n = ::read(fd, Buffer.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw ESaverPackError(label + ": " + FileErrorMessage("read", path, errno));
      if (n == 0) break;
      Out.Write(Buffer.data(), size_t(n));
      total += n;
      Behind.After(Out.Position());
      Meter.Add(counted ? n : 0);
    }
    if (limit >= 0 && total < limit)
      throw ESaverPackError(label + ": \"" + path + "\" ended early");
    return total;
  }

 private:
  TStream& Out;
  TMeter& Meter;
  TWriteBehind Behind;
  std::vector<uint8_t> Buffer;
};

int32_t FitsOffset(int64_t value, const std::string& label) {
  // The size worked out beforehand holds estimates for re-encoded pictures.
  if (value > INT32_MAX)
    Fail(label, "the saver would take more than the 2 GiB (2147483647 bytes) a saver can hold");
  return int32_t(value);
}

// The player's offsets are 32-bit: a saver ends before 2 GiB.
constexpr int64_t SaverLimit = INT32_MAX;

std::string SizeText(int64_t bytes) {
  char text[64];
  if (bytes >= int64_t(1) << 30)
    std::snprintf(text, sizeof text, "%.2f GiB", double(bytes) / double(int64_t(1) << 30));
  else
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(1 << 20));
  return text;
}

std::string UnshowableWarning(const TEmbed& embed, const std::string& problem) {
  return embed.Key + ": the player will not be able to show it: " + problem;
}

// The largest size of the picture's proportions within the bound; the size
// itself when it fits (or the bound is 0x0).
TPoint FittedSize(TPoint size, TPoint bound) {
  if (bound.X <= 0 || bound.Y <= 0 || (size.X <= bound.X && size.Y <= bound.Y)) return size;
  const TRect fit = FitRect(size.X, size.Y, bound.X, bound.Y);
  return TPoint{std::max(fit.Right - fit.Left, 1), std::max(fit.Bottom - fit.Top, 1)};
}

// One copy in the package, which any number of references may share.
struct TStoredFile {
  // The player shows embedded pictures as JPEG only: any other picture, and
  // a JPEG beyond the bound, is stored as a JPEG of its own (quality 92,
  // upright, fitted to the bound).
  bool Reencode = false;
  int64_t Bytes = 0;  // for a re-encoded picture, an estimate
  int32_t Offset = 0, Size = 0;
};

// Bytes per pixel of a re-encoded photo when the source tells none of its
// own: a detailed photo at quality 92.
constexpr double ReencodedBytesPerPixel = 0.4;

TStoredFile PlanFile(const TEmbed& embed, TPoint bound, const TWarningCallback& warn) {
  TStoredFile stored;
  struct stat st {};
  if (::stat(embed.Path.c_str(), &st) != 0)
    throw ESaverPackError(embed.Key + ": " + FileErrorMessage("read", embed.Path, errno));
  stored.Bytes = st.st_size;
  if (!embed.Picture) return stored;
  const TPictureProbe probe = ProbePicture(embed.Path);
  if (!probe.Size || probe.Size->X <= 0 || probe.Size->Y <= 0) {
    ReportWarning(warn, UnshowableWarning(embed, probe.Problem));
    return stored;  // as it is
  }
  const TPoint fitted = FittedSize(*probe.Size, bound);
  if (probe.Jpeg && fitted == *probe.Size) return stored;
  stored.Reencode = true;
  const double pixels = double(probe.Size->X) * probe.Size->Y;
  const double perPixel = probe.Jpeg ? double(st.st_size) / pixels : ReencodedBytesPerPixel;
  stored.Bytes = int64_t(perPixel * fitted.X * fitted.Y) + 1024;
  return stored;
}

// The JPEG that a re-encoded picture is stored as; empty when it cannot be
// read (then it is stored as it is, with a warning).
std::vector<uint8_t> Reencoded(const TEmbed& embed, TPoint bound, const TWarningCallback& warn) {
  try {
    const TPictureProbe probe = ProbePicture(embed.Path);
    const TPoint want = probe.Size ? FittedSize(*probe.Size, bound) : TPoint{};
    TBitmap32 picture = LoadPhoto(embed.Path, want.X, want.Y);
    const TPoint fitted = FittedSize({picture.Width(), picture.Height()}, bound);
    if (fitted.X != picture.Width() || fitted.Y != picture.Height())
      picture = ShrinkPicture(picture, fitted.X, fitted.Y);
    return EncodeJpeg(picture, 92);
  } catch (const std::exception& e) {
    ReportWarning(warn, UnshowableWarning(embed, e.what()));
    return {};
  }
}

// The header's length, which does not depend on the offsets it holds.
int64_t HeaderLength(TScreenSaverFile& file) {
  std::unique_ptr<TStream> kept = std::move(file.PackageStream);
  file.PackageStream = std::make_unique<TMemoryStream>();
  file.WriteHeader();
  const int64_t length = file.PackageStream->Size();
  file.PackageStream = std::move(kept);
  return length;
}

// Writes OUT: the first prefixLength bytes of prefixPath (a player, or a
// saver up to its header), the embedded files, the header of file and the
// trailer. OUT appears only when all of it was written. Before anything is
// written, the saver's size is worked out and a saver beyond the limit
// refused.
void WritePackage(const std::string& outPath, const std::string& prefixPath, int64_t prefixLength,
                  TScreenSaverFile& file, const std::vector<TEmbed>& embeds,
                  const TProgressCallback& progress, int mode, TPoint bound = {},
                  const TWarningCallback& warn = {}) {
  // One copy of a file however many items name it; a picture stored as JPEG
  // is a copy of its own.
  std::map<std::string, TStoredFile> stored;    // by what is stored
  std::map<std::string, std::string> storedAs;  // by file and use
  std::vector<std::pair<const TEmbed*, TStoredFile*>> order;
  for (const TEmbed& embed : embeds) {
    char* resolved = ::realpath(embed.Path.c_str(), nullptr);
    const std::string real = resolved ? resolved : embed.Path;
    std::free(resolved);
    const std::string use = real + (embed.Picture ? "\n(picture)" : "");
    auto known = storedAs.find(use);
    if (known == storedAs.end()) {
      const TStoredFile plan = PlanFile(embed, bound, warn);
      const std::string id = real + (plan.Reencode ? "\n(as JPEG)" : "");
      stored.emplace(id, plan);
      known = storedAs.emplace(use, id).first;
    }
    order.emplace_back(&embed, &stored.at(known->second));
  }
  if (prefixLength < 0) {
    struct stat st {};
    if (::stat(prefixPath.c_str(), &st) != 0)
      throw ESaverPackError("player: " + FileErrorMessage("read", prefixPath, errno));
    prefixLength = st.st_size;
  }
  int64_t media = 0;
  bool estimated = false;
  for (const auto& [id, copy] : stored) {
    media += copy.Bytes;
    estimated = estimated || copy.Reencode;
  }
  const int64_t total = prefixLength + media + HeaderLength(file) + 8;
  if (total > SaverLimit)
    throw ESaverPackError("the saver would take " + std::string(estimated ? "about " : "") +
                          SizeText(total) + " (" + std::to_string(total) +
                          " bytes), more than the " + SizeText(SaverLimit + 1) + " (" +
                          std::to_string(SaverLimit) + " bytes) a saver can hold");

  TTempOutput output(outPath);
  file.PackageStream = std::make_unique<TFileStream>(output.Path, TFileStream::fmOpenReadWrite);
  TStream& out = *file.PackageStream;
  TMeter meter(progress);
  meter.Start(stored.size(), media, estimated);
  TAppender appender(out, meter);
  appender.Append(prefixPath, "player", false, prefixLength);
  std::set<const TStoredFile*> written;
  for (const auto& [embed, copy] : order) {
    if (written.insert(copy).second) {
      meter.StartFile(embed->Path);
      const int32_t offset = FitsOffset(out.Position(), embed->Key);
      const std::vector<uint8_t> converted =
          copy->Reencode ? Reencoded(*embed, bound, warn) : std::vector<uint8_t>();
      int64_t size = 0;
      if (converted.empty()) {
        size = appender.Append(embed->Path, embed->Key, true);
      } else {
        out.Write(converted.data(), converted.size());
        size = int64_t(converted.size());
        meter.Add(copy->Bytes);
      }
      FitsOffset(out.Position(), embed->Key);
      copy->Offset = offset;
      copy->Size = int32_t(size);
    }
    *embed->Offset = copy->Offset;
    *embed->Size = copy->Size;
  }
  meter.Finish();

  const int32_t headerOffset = FitsOffset(out.Position(), "header");
  file.WriteHeader();
  WriteTrailer(out, headerOffset);
  if (::fsync(static_cast<TFileStream&>(out).Handle()) != 0)
    throw ESaverPackError(FileErrorMessage("write", outPath, errno));
  file.PackageStream.reset();
  output.Commit(mode);
}

json ReadManifest(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ESaverPackError(FileErrorMessage("read", path, errno));
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    // Not only a syntax error: a number beyond what a double holds is refused
    // as out of range.
    throw ESaverPackError(path + ": not valid JSON: " + e.what());
  }
}

}  // namespace

// --- shared with the other commands -------------------------------------------------

TTempOutput::TTempOutput(const std::string& outPath) : OutPath(outPath) {
  std::string folder = ExtractFileDir(outPath);
  if (folder.empty()) folder = ".";
  std::string pattern = JoinPath(folder, "." + BareName(outPath) + ".saverpack-XXXXXX");
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw ESaverPackError(FileErrorMessage("create", outPath, errno));
  ::close(fd);
  Path = pattern;
}

TTempOutput::~TTempOutput() {
  if (!Committed) ::unlink(Path.c_str());
}

void TTempOutput::Commit(int mode) {
  if (mode < 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = int(0777 & ~mask);
  }
  if (::chmod(Path.c_str(), mode_t(mode)) != 0 || ::rename(Path.c_str(), OutPath.c_str()) != 0)
    throw ESaverPackError(FileErrorMessage("write", OutPath, errno));
  Committed = true;
}

int64_t SaverHeaderOffset(const std::string& path) {
  const std::optional<TTrailer> trailer = ReadTrailer(path);
  return trailer && trailer->HeaderInFront ? trailer->HeaderOffset : -1;
}

namespace {

// The JPEG the build would store for the picture, made into cacheFolder
// once for each version of the file; empty when the build would store the
// picture as it is.
std::string PreviewPicture(const std::string& path, const std::string& key,
                           const std::string& cacheFolder, TPoint bound) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  char* resolved = ::realpath(path.c_str(), nullptr);
  const std::string identity =
      std::string(resolved ? resolved : path.c_str()) + "\n" + std::to_string(st.st_size) + "\n" +
      std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n" +
      std::to_string(bound.X) + "x" + std::to_string(bound.Y);
  std::free(resolved);
  char name[32];
  std::snprintf(name, sizeof name, "%016zx.jpg", std::hash<std::string>()(identity));
  const std::string copy = JoinPath(cacheFolder, name);
  if (PathExists(copy)) return copy;
  const std::vector<uint8_t> jpeg = Reencoded(TEmbed{key, path, nullptr, nullptr, true}, bound, {});
  if (jpeg.empty()) return {};
  TTempOutput output(copy);
  std::ofstream out(output.Path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  out.close();
  if (!out) throw ESaverPackError(key + ": " + FileErrorMessage("write", copy, errno));
  output.Commit(0644);
  return copy;
}

}  // namespace

json PreviewManifest(const json& manifest, const std::string& baseFolder,
                     const std::string& cacheFolder,
                     const std::function<bool(size_t, size_t)>& going, TPoint bound) {
  if (!manifest.is_object()) Fail("manifest", "expected a JSON object");
  json preview = manifest;
  json& settings = preview["settings"];
  if (settings.is_null()) settings = json::object();
  if (!settings.is_object()) Fail("settings", "expected an object");
  const json fitValue =
      settings.value("ImageEnlargeFit", json(FindSetting("ImageEnlargeFit")->Default));
  const bool fitted = ByteValue(fitValue, "settings.ImageEnlargeFit") != 0;
  for (const char* name : {"BackgroundPicture", "BannerImage", "ExtraFile"}) {
    if (!settings.contains(name)) continue;
    json& reference = settings[name];
    if (reference.is_object() && IsTrue(reference, "embed", std::string("settings.") + name))
      reference = CheckedFile(reference.value("File", json()),
                              std::string("settings.") + name + ".File", baseFolder);
  }
  for (const char* listKey : {"MediaItems", "MusicItems"}) {
    json& items = preview[listKey];
    if (items.is_null()) {
      preview.erase(listKey);
      continue;
    }
    if (!items.is_array()) Fail(listKey, "expected an array of items");
    const bool media = std::string(listKey) == "MediaItems";
    for (size_t i = 0; i < items.size(); ++i) {
      if (going && !(media ? going(i, items.size()) : going(1, 1))) throw ESaverPackCancelled();
      json& item = items[i];
      const std::string key = std::string(listKey) + "[" + std::to_string(i) + "]";
      if (!item.is_object()) Fail(key, "expected an object");
      if (!IsTrue(item, "embed", key)) {
        // Beside the program means beside the project while it is made.
        const json location = item.value("Location", json());
        const json file = item.value("MediaFile", json());
        if ((location == locPath || location == locExeFolder) && file.is_string() &&
            !file.get<std::string>().empty() && file.get<std::string>()[0] != '/') {
          item["MediaFile"] = ResolvePath(baseFolder, file.get<std::string>());
          item["Location"] = locPath;
        }
        continue;
      }
      const std::string path = CheckedFile(item.value("File", json()), key + ".File", baseFolder);
      const std::string named =
          item.contains("MediaFile") ? StringValue(item["MediaFile"], key, {}) : BareName(path);
      if (!item.contains("MediaExt")) item["MediaExt"] = DeriveMediaExt(named);
      if (!item.contains("Kind"))
        if (const auto kind = GuessKind(item["MediaExt"].get<std::string>())) item["Kind"] = *kind;
      item.erase("File");
      item.erase("embed");
      item["Location"] = locPath;
      item["MediaFile"] = path;
      if (!media || item.value("Kind", json()) != ikImage) continue;
      // The player picks its decoder by the extension of a file on disk.
      const TPictureProbe probe = ProbePicture(path);
      if (probe.Jpeg && IsJpegFileName(path) &&
          (fitted || (probe.Size && FittedSize(*probe.Size, bound) == *probe.Size)))
        continue;
      if (const std::string copy = PreviewPicture(path, key, cacheFolder, bound); !copy.empty())
        item["MediaFile"] = copy;
    }
  }
  return preview;
}

std::string DefaultPlayerPath() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "saver";
  self[n] = '\0';
  return JoinPath(ExtractFileDir(self), "saver");
}

void CreatePackage(const TCreateOptions& options) {
  // Files and folders, a manifest file and a manifest in memory all come to
  // one manifest, and from there one path to the same bytes.
  json manifest = !options.ManifestPath.empty() ? ReadManifest(options.ManifestPath)
                  : options.Manifest            ? *options.Manifest
                                     : ManifestFromFiles(options.Inputs, options.Captions,
                                                         options.Order, options.Warning);
  const std::string folder = !options.ManifestPath.empty() ? ExtractFileDir(options.ManifestPath)
                             : options.Manifest            ? options.BaseFolder
                                                           : std::string();
  if (!options.Sets.empty()) {
    if (!manifest.is_object()) Fail("manifest", "expected a JSON object");
    json& settings = manifest["settings"];
    if (settings.is_null()) settings = json::object();
    const json assigned = SettingsFromAssignments(options.Sets);
    if (settings.is_object())
      for (const auto& [key, value] : assigned.items()) {
        // A font given in part changes those parts of the font it starts from.
        if (key == "CaptionFont" && value.is_object() && settings[key].is_object())
          settings[key].update(value);
        else
          settings[key] = value;
      }
  }
  struct stat st {};
  if (::stat(options.PlayerPath.c_str(), &st) != 0)
    throw ESaverPackError("player: " + FileErrorMessage("use", options.PlayerPath, errno));
  if (!S_ISREG(st.st_mode))
    throw ESaverPackError("player: \"" + options.PlayerPath + "\" is not a regular file");

  TSingleFile file;
  TManifestReader reader(file, folder, options.Warning);
  reader.Read(manifest);
  WritePackage(options.OutPath, options.PlayerPath, -1, file, reader.Embeds, options.Progress, -1,
               options.MaxPictureSize, options.Warning);
}

void RewriteSaver(const std::string& saverPath, TScreenSaverFile& file,
                  const std::vector<TEmbed>& embeds) {
  char* real = ::realpath(saverPath.c_str(), nullptr);
  if (!real) throw ESaverPackError(FileErrorMessage("use", saverPath, errno));
  const std::string target = real;
  std::free(real);
  const int64_t headerOffset = SaverHeaderOffset(target);
  if (headerOffset < 0) throw ESaverPackError("\"" + saverPath + "\" is not a saver");
  struct stat st {};
  ::stat(target.c_str(), &st);
  WritePackage(target, target, headerOffset, file, embeds, {}, int(st.st_mode & 07777));
}

void SetSettings(const std::string& saverPath, const std::vector<std::string>& assignments) {
  TSingleFile file;
  OpenSaver(file, saverPath);
  file.PackageStream.reset();
  RewriteSaver(saverPath, file, ApplySettings(file, SettingsFromAssignments(assignments)));
}

std::vector<TEmbed> ApplySettings(TScreenSaverFile& file, const json& settings,
                                  const TWarningCallback& warn) {
  TManifestReader reader(file, "", warn);
  reader.Read(json{{"settings", settings}});
  return std::move(reader.Embeds);
}

void OpenSaver(TScreenSaverFile& file, const std::string& path) {
  if (SaverHeaderOffset(path) < 0) {
    if (::access(path.c_str(), R_OK) != 0)
      throw ESaverPackError(FileErrorMessage("read", path, errno));
    throw ESaverPackError("\"" + path + "\" holds no package: it is not a saver");
  }
  if (!file.OpenFromExecutable(path))
    throw ESaverPackError("the settings of the saver \"" + path + "\" are damaged");
}
