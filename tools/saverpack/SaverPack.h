#pragma once
// The authoring tool's commands. A manifest key, a --set key and a listed key
// are the package's own settings table (SettingsTable.h): they cannot drift
// apart from the header.

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Bitmap32.h"
#include "SettingsTable.h"
#include "UnitScreenSaverFile.h"

// A manifest or input problem; the message names the key or file.
class ESaverPackError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TCreateOptions {
  std::string OutPath;
  std::string PlayerPath;
  std::string ManifestPath;         // a manifest, or else:
  std::vector<std::string> Inputs;  // pictures, videos, Flash movies, music, folders
  std::vector<std::string> Sets;    // "Key=Value", over the manifest's settings
  bool Captions = true;             // captions from the file names (Inputs only)
  bool Progress = false;            // a progress line for large embedded files
};

// Writes OUT = player + embedded files + header + HeaderOffset + TrailerMagic.
// OUT only appears when everything succeeded.
void CreatePackage(const TCreateOptions& options);

// The manifest that the files and folders make: kind by extension, folders
// in name order, captions from the file names when captions is set.
nlohmann::json ManifestFromFiles(const std::vector<std::string>& inputs, bool captions);

// The settings (manifest keys) a saver made from files starts from, where the
// package's own defaults would not suit the people who make savers this way;
// the manifest and --set still win over them.
nlohmann::json MadeSaverDefaults();

// "Key=Value" assignments as manifest settings: the value of a text setting
// is taken as it stands, every other value is read as JSON (a bare "#RRGGBB"
// as a colour text).
nlohmann::json SettingsFromAssignments(const std::vector<std::string>& assignments);

// The listing of FILE; raises ESaverPackError when FILE cannot be read or
// holds no package at all.
nlohmann::ordered_json ListPackage(const std::string& path);

// Where the header of the saver at path begins; -1 when it is no saver.
int64_t SaverHeaderOffset(const std::string& path);
// Opens the package of a saver; raises ESaverPackError when there is none.
void OpenSaver(TScreenSaverFile& file, const std::string& path);

// A file to copy into the package, and where its offset and size go.
struct TEmbed {
  std::string Key;   // manifest key, for messages
  std::string Path;  // resolved local path
  int32_t* Offset;
  int32_t* Size;
  bool Picture;  // a media picture: stored as JPEG, the one form the player shows
};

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

// The kind an author almost always means for a file of this extension.
std::optional<uint8_t> GuessKind(const std::string& ext);
// Sound files, which go to the music list.
bool IsMusicExtension(const std::string& ext);

// A JPEG of the bitmap (quality 92).
std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap);

// saverpack install / uninstall: the saver copied into folder and added to
// (taken out of) the user's xscreensaver program list. They return what to
// tell the user.
std::string InstallSaver(const std::string& saverPath, const std::string& folder);
std::string UninstallSaver(const std::string& name, const std::string& folder);

// For a saver with Flash movies that reaches no Flash engine from its
// folder: one line that says so and what to do. Empty otherwise.
std::string FlashEngineWarning(const std::string& saverPath);

// The xscreensaver preferences text with command added as the last program
// (unchanged when a program already runs it), or taken out. defaults is the
// system's list, used when the text has no list of its own.
std::string AddProgram(const std::string& text, const std::string& defaults,
                       const std::string& title, const std::string& path, int& number);
std::string RemoveProgram(const std::string& text, const std::string& path, bool& removed);
