#pragma once
// The package object: finds the package appended to an executable (or opens a
// stand-alone package file), decodes the settings header into the show
// settings and the two item lists, copies embedded files out, and writes the
// header back.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileErrors.h"
#include "ItemList.h"
#include "Streams.h"
#include "Types.h"

constexpr int32_t HeaderMagicValue = static_cast<int32_t>(0xFFEEFFEE);
constexpr uint32_t TrailerMagic = 0xFFEEFFEE;
constexpr int32_t FormatVersion10001 = 0x10001;
constexpr int32_t FormatVersionCurrent = 0x10005;
constexpr int MaxTransitionStyles = 256;
constexpr size_t HeaderStringLimit = 256;

// Font style flags as the header stores them.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
constexpr uint8_t DEFAULT_CHARSET = 1;

struct TFont {
  std::string Name = "MS Sans Serif";
  TColor Color = clWindowText;
  uint8_t Charset = DEFAULT_CHARSET;
  int32_t Size = 8;   // points
  uint8_t Style = 0;  // TFontStyle flags
  friend bool operator==(const TFont&, const TFont&) = default;
};

class TScreenSaverFile {
 public:
  TScreenSaverFile();
  virtual ~TScreenSaverFile();
  TScreenSaverFile(const TScreenSaverFile&) = delete;
  TScreenSaverFile& operator=(const TScreenSaverFile&) = delete;

  // --- container (open, close, save, extract) ---
  bool OpenFromExecutable(const std::string& path);
  virtual bool OpenPackageFile(const std::string& path, bool writable);
  bool Close();
  // False when no file is open; raises EWriteError when the file is open for
  // reading only (then nothing has been written).
  bool Save();
  // Raise EFOpenError / EFCreateError; a failed copy leaves resultPath empty.
  static void ExtractToFile(const std::string& sourcePath, const std::string& targetPath,
                            int32_t offset, int32_t size, std::string& resultPath);
  // Raises EFOpenError; false when the copy failed.
  static bool ExtractToStream(const std::string& sourcePath, std::vector<uint8_t>& stream,
                              int32_t offset, int32_t size);

  // --- header codec ---
  virtual bool ReadHeader();
  virtual bool WriteHeader();
  // Reads a header from any stream (the fuzzer and tests use memory streams).
  void AttachStream(std::unique_ptr<TStream> stream) { PackageStream = std::move(stream); }

  // --- settings ---
  virtual bool Reset();
  void Changed();
  void GetTransitionStyles(int32_t (&styles)[MaxTransitionStyles], int32_t& count) const;

  void SetDisableMouse(uint8_t v);
  void SetDisableKeyPress(uint8_t v);
  void SetCaptionLocation(uint8_t v);
  void SetCaptionFont(const TFont& font);
  void SetMediaPlayOrder(uint8_t v);
  void SetImageInterval(int32_t v);
  void SetImageEnlargeFit(uint8_t v);
  void SetImageTile(uint8_t v);
  void SetImageRandomPosition(uint8_t v);
  void SetMovieDisplaySize(uint8_t v);
  void SetMovieRandomPosition(uint8_t v);
  void SetMovieMute(uint8_t v);
  void SetFlashDisplaySize(uint8_t v);
  void SetFlashRandomPosition(uint8_t v);
  void SetFlashAutoFlip(uint8_t v);
  void SetFlashAllowMouse(uint8_t v);
  void SetMusicPlayOrder(uint8_t v);
  void SetMusicInterval(int32_t v);
  void SetMusicRandomOne(uint8_t v);
  void SetMusicMute(uint8_t v);

  // Container state.
  bool IsOpen = false;
  std::string PackagePath;
  std::unique_ptr<TStream> PackageStream;

  // Settings, in declaration order (bools are bytes: 0 false, else true).
  int32_t HeaderMagic;
  int32_t FormatVersion;
  std::string Title;
  std::string AuthorName;
  std::string CopyrightNotice;
  std::string WebSite;
  std::string EMail;
  uint8_t DisableMouse;
  uint8_t DisableKeyPress;
  uint8_t CaptionLocation;
  TFont CaptionFont;
  uint8_t MediaPlayOrder;
  int32_t ImageInterval;
  uint8_t ImageEnlargeFit;
  uint8_t ImageTile;
  uint8_t ImageRandomPosition;
  uint8_t MovieDisplaySize;
  uint8_t MovieRandomPosition;
  uint8_t MovieMute;
  uint8_t FlashDisplaySize;
  uint8_t FlashRandomPosition;
  uint8_t FlashAutoFlip;
  uint8_t FlashAllowMouse;
  uint8_t MusicPlayOrder;
  int32_t MusicInterval;
  uint8_t MusicRandomOne;
  uint8_t MusicMute;
  uint8_t BackgroundStyle;
  TColor BackgroundColor;
  uint8_t BackgroundExtra;
  TColor GradientStartColor;
  TColor GradientEndColor;
  uint8_t GradientDirection;
  std::string BackgroundPicture;
  int32_t BackgroundPictureOffset;
  int32_t BackgroundPictureSize;
  uint8_t BackgroundPictureMode;
  int32_t TransitionExtra;
  uint8_t TransitionOrder;
  int32_t TransitionStyleCount;
  int32_t TransitionStyles[MaxTransitionStyles] = {};
  std::string NoteText;
  std::string BannerImage;
  std::string ReservedString1;
  std::string ReservedString2;
  std::string ReservedString3;
  std::string ReservedString4;
  uint8_t ReservedByte1;
  uint8_t ShowOptionPage;
  uint8_t ShowBanner;
  uint8_t ReservedByte2;
  uint8_t ReservedByte3;
  uint8_t ReservedByte4;
  uint8_t ReservedByte5;
  uint8_t ReservedByte6;
  int32_t ReservedInt;
  int32_t BannerImageSize;
  int32_t BannerImageOffset;
  std::string ExtraFile;
  uint8_t ExtraFileFlag;
  int32_t ExtraFileSize;
  int32_t ExtraFileOffset;
  uint8_t ReservedByte7 = 0;  // untouched by Reset
  std::string ExtraText;      // untouched by Reset
  TItemList MediaItems;
  TItemList MusicItems;
  std::function<void(TScreenSaverFile& sender)> OnChange;

 private:
  template <typename T>
  void SetValue(T& field, T value);
  template <typename TOpen>
  bool GuardedOpen(TOpen&& open);
};

class TMulitFile : public TScreenSaverFile {};
class TSingleFile : public TMulitFile {};

// The extension of a file name, dot included, when no "\", "/" or ":"
// follows the last dot; else empty.
std::string DeriveMediaExt(const std::string& mediaFile);
