#pragma once
// The maker: what turns files, folders and manifests into savers, changes
// them and installs them, for saverpack and the studio alike. A manifest key, a --set key and a
// listed key are the package's own settings table (SettingsTable.h): they cannot drift apart from
// the header.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Bitmap32.h"
#include "PhotoFacts.h"
#include "SettingsTable.h"
#include "UnitScreenSaverFile.h"

// A manifest or input problem; the message names the key or file.
class ESaverPackError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the captions of a saver made from files come from.
enum TCaptionMode {
  cmAuto,  // the photo's title, else the date it was taken, else a name a person gave
  cmName,  // the file name
  cmDate,  // the date taken
  cmNone
};
enum TMediaOrder { moName, moDate };

// Pictures larger than this are stored scaled to fit it.
constexpr TPoint DefaultMaxPictureSize{3840, 2160};

// How far a build is: the bytes of the embedded files written of all of
// them, and the file being written.
struct TBuildProgress {
  int64_t Done = 0, Total = 0;  // Total holds estimates for pictures being re-encoded
  size_t File = 0, Files = 0;   // File counts from 1; 0 while the player is copied
  std::string Path;
  bool Reencoding = false;  // some pictures are re-encoded: slower than their bytes tell
};
// Called as a build goes, at least once per megabyte; false cancels the build.
using TProgressCallback = std::function<bool(const TBuildProgress&)>;

// A build that its progress callback cancelled; nothing was written.
class ESaverPackCancelled : public ESaverPackError {
 public:
  ESaverPackCancelled() : ESaverPackError("cancelled") {}
};

// Hears what the maker takes anyway but the user should know: a text the
// player reads only in part, a picture it will not be able to show, a file
// of a folder left out. The message names the key or file.
using TWarningCallback = std::function<void(const std::string& message)>;
// Hands message to warn; without one, writes "saverpack: " lead message on
// stderr, as the command line always has.
void ReportWarning(const TWarningCallback& warn, const std::string& message,
                   const char* lead = "warning: ");

struct TCreateOptions {
  std::string OutPath;
  std::string PlayerPath;
  std::string ManifestPath;                       // a manifest file, or else
  std::optional<nlohmann::json> Manifest;         // a manifest in memory, or else
  std::vector<std::string> Inputs;                // pictures, videos, Flash movies, music, folders
  std::string BaseFolder;                         // Manifest only: where relative paths start
  std::vector<std::string> Sets;                  // "Key=Value", over the manifest's settings
  TCaptionMode Captions = cmAuto;                 // Inputs only
  TMediaOrder Order = moName;                     // Inputs only
  TProgressCallback Progress;                     // may be empty
  TPoint MaxPictureSize = DefaultMaxPictureSize;  // 0x0: pictures as they are
  TWarningCallback Warning;                       // may be empty: stderr
};

// Writes OUT = player + embedded files + header + HeaderOffset + TrailerMagic.
// OUT only appears when everything succeeded; on an error or a cancel the
// temporary output is removed and an OUT that was there stays as it was.
void CreatePackage(const TCreateOptions& options);

// The manifest of a quick preview saver for manifest (relative paths under
// baseFolder): nothing embedded, every file named by its path on disk, where
// the player reads it as it is. Pictures the player would show otherwise
// from disk than from the built saver (kinds stored as JPEG, HEIF above all;
// a JPEG beyond the bound when pictures are not fitted) become the very JPEG
// the build would store, made once into cacheFolder. going hears, before
// each item, how many of the media items are done; false from it ends the
// work with ESaverPackCancelled.
nlohmann::json PreviewManifest(const nlohmann::json& manifest, const std::string& baseFolder,
                               const std::string& cacheFolder,
                               const std::function<bool(size_t done, size_t items)>& going = {},
                               TPoint bound = DefaultMaxPictureSize);

// The player built or installed beside the running program.
std::string DefaultPlayerPath();

// The manifest that the files and folders make: kind by extension, folders
// in name order (or all media by the date taken), captions as asked, over
// MadeSaverDefaults.
nlohmann::json ManifestFromFiles(const std::vector<std::string>& inputs,
                                 TCaptionMode captions = cmAuto, TMediaOrder order = moName,
                                 const TWarningCallback& warn = {});

// A name a camera or phone made up (IMG_1234, DSC01234, PXL_20240714_...,
// 20240714_123456): no caption a person wants to read.
bool IsMadeUpName(const std::string& fileName);

// The date as the user's locale writes it in full ("14 July 2024").
std::string DateCaption(const TPhotoDate& date);

// The settings (manifest keys) a saver made from files starts from, where the
// package's own defaults would not suit the people who make savers this way;
// the manifest and --set still win over them.
nlohmann::json MadeSaverDefaults();

// "Key=Value" assignments as manifest settings: the value of a text setting
// is taken as it stands, every other value is read as JSON (a bare "#RRGGBB"
// as a colour text).
nlohmann::json SettingsFromAssignments(const std::vector<std::string>& assignments);

// The listing of FILE; raises ESaverPackError when FILE cannot be read or
// holds no package at all. Readable: named values by name, yes/no as true
// and false, colours as "#RRGGBB" or a system colour's name.
nlohmann::ordered_json ListPackage(const std::string& path, bool readable = false);

// A setting of file as the listing shows it.
nlohmann::ordered_json SettingJson(const TScreenSaverFile& file, const TSettingEntry& setting,
                                   bool readable);
// A value given on the command line, its named values turned into what the
// manifest takes; raises ESaverPackError, in one line, when it lies outside
// the setting's range.
nlohmann::json CheckedSetting(const TSettingEntry& setting, nlohmann::json value);
// saverpack help settings: every setting, its type, its values' meanings and
// its default for a saver made from files.
std::string SettingsHelp();

// Where the header of the saver at path begins; -1 when it is no saver.
int64_t SaverHeaderOffset(const std::string& path);
// Opens the package of a saver; raises ESaverPackError when there is none.
void OpenSaver(TScreenSaverFile& file, const std::string& path);

// The manifest that makes the saver or stand-alone package at path again:
// its settings and both item lists, every embedded file copied out into
// folder (made when missing; files already there are never overwritten) and
// named there by the name the package gives it. Raises ESaverPackError when
// path holds no readable package or a file cannot be copied out.
nlohmann::json ManifestFromSaver(const std::string& path, const std::string& folder);

// A file to copy into the package, and where its offset and size go.
struct TEmbed {
  std::string Key;   // manifest key, for messages
  std::string Path;  // resolved local path
  int32_t* Offset;
  int32_t* Size;
  bool Picture;  // a media picture: stored as JPEG, the one form the player shows
};

// Applies settings (as a manifest's "settings") to file; returns the files
// they embed.
std::vector<TEmbed> ApplySettings(TScreenSaverFile& file, const nlohmann::json& settings,
                                  const TWarningCallback& warn = {});

// Writes the settings and item lists of file as the saver's new header. The
// program image and the embedded media stay byte for byte; embeds are
// appended behind them. The saver is replaced only by a complete new file.
void RewriteSaver(const std::string& saverPath, TScreenSaverFile& file,
                  const std::vector<TEmbed>& embeds = {});

// saverpack set: the assignments written into the saver's settings header.
void SetSettings(const std::string& saverPath, const std::vector<std::string>& assignments);

// A file written under a temporary name in the target's folder and renamed
// over the target by Commit; removed when Commit never came.
class TTempOutput {
 public:
  explicit TTempOutput(const std::string& outPath);
  ~TTempOutput();
  TTempOutput(const TTempOutput&) = delete;
  TTempOutput& operator=(const TTempOutput&) = delete;
  // mode < 0: executable for everyone the umask lets.
  void Commit(int mode = -1);
  std::string Path;

 private:
  std::string OutPath;
  bool Committed = false;
};

std::string BareName(const std::string& path);

// The first limit bytes of a regular file; empty for anything else (a pipe,
// a device, a folder) or a file that cannot be opened. Never blocks.
std::vector<uint8_t> ReadFileHead(const std::string& path, size_t limit);

// What the tool learns about a picture before storing it.
struct TPictureProbe {
  bool Jpeg = false;           // by its bytes: stored as it is while it fits
  bool Heif = false;           // by its extension
  std::optional<TPoint> Size;  // upright; none when the picture is damaged
  std::string Problem;         // what is wrong with it then
  TPhotoFacts Facts;           // JPEG and HEIF only
};
TPictureProbe ProbePicture(const std::string& path);
// The upright picture, of any kind the tool takes; a JPEG may come at the
// smallest DCT scale that still covers minWidth x minHeight.
TBitmap32 LoadPhoto(const std::string& path, int32_t minWidth = 0, int32_t minHeight = 0);

// The kind an author almost always means for a file of this extension.
std::optional<uint8_t> GuessKind(const std::string& ext);
// Sound files, which go to the music list.
bool IsMusicExtension(const std::string& ext);

// saverpack install / uninstall: the saver copied into folder and added to
// (taken out of) the user's xscreensaver program list. They return what to
// tell the user.
std::string InstallSaver(const std::string& saverPath, const std::string& folder);
// Where install puts a saver of this name: folder, or ~/.local/bin.
std::string InstalledPath(const std::string& folder, const std::string& name);
std::string UninstallSaver(const std::string& name, const std::string& folder);
// The programs of the user's xscreensaver list, in order.
std::vector<std::string> ListedPrograms();

// The copies install made of the saver: the programs of the user's list
// that hold its very bytes, the saver itself aside.
std::vector<std::string> InstalledCopies(const std::string& saverPath);
// Runs change, which changes the saver and says whether it did; then the
// installed copies get the changed saver, keeping their permissions. Returns
// what to tell the user.
std::string ChangeSaver(const std::string& saverPath, const std::function<bool()>& change);

// For a saver with Flash movies that reaches no Flash engine from its
// folder: one line that says so and what to do. Empty otherwise.
std::string FlashEngineWarning(const std::string& saverPath);

// The xscreensaver preferences text with command added as the last program
// (unchanged when a program already runs it), or taken out. defaults is the
// system's list, used when the text has no list of its own.
std::string AddProgram(const std::string& text, const std::string& defaults,
                       const std::string& title, const std::string& path, int& number);
std::string RemoveProgram(const std::string& text, const std::string& path, bool& removed);
