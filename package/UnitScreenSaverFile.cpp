#include "UnitScreenSaverFile.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "SettingsTable.h"
#include "Trailer.h"
#include "UnitGlobe.h"

namespace {

using T = TScreenSaverFile;

// Reads the header through a window of the stream, so that a header of many
// thousand items does not cost a system call per field. Every read is checked
// against the data that is really there: a header that ends early, or that
// claims more bytes than the file holds, raises EReadError instead of reading
// or allocating past the end.
class THeaderReader {
 public:
  // The size is taken once: asking the file system for it on every string
  // made opening a package of many items cost one system call per field.
  explicit THeaderReader(TStream& stream)
      : Stream(stream), Pos(stream.Position()), Size(stream.Size()) {}
  // Leaves the stream right behind what was consumed, whatever happened.
  ~THeaderReader() { Stream.Seek(Pos); }

  int64_t Remaining() const { return std::max<int64_t>(Size - Pos, 0); }

  bool TryRead(void* out, size_t count) {
    auto* dst = static_cast<uint8_t*>(out);
    while (count > 0) {
      if (Pos < WindowStart || Pos >= WindowStart + int64_t(WindowLength)) {
        WindowStart = Pos;
        Stream.Seek(Pos);
        WindowLength = Stream.Read(Window, sizeof Window);
        if (WindowLength == 0) return false;
      }
      const size_t offset = size_t(Pos - WindowStart);
      const size_t n = std::min(count, WindowLength - offset);
      std::memcpy(dst, Window + offset, n);
      dst += n;
      count -= n;
      Pos += int64_t(n);
    }
    return true;
  }

  void Read(void* out, size_t count) {
    if (!TryRead(out, count)) throw EReadError("The settings header ends early", "");
  }

  void Skip(int64_t count) {
    if (count > Remaining()) throw EReadError("The settings header ends early", "");
    Pos += count;
  }

  int32_t ReadInt() {
    uint32_t raw;
    Read(&raw, 4);
    return static_cast<int32_t>(~Le32(raw));
  }

  uint8_t ReadByte() { return static_cast<uint8_t>(ReadInt() & 0xFF); }

  std::string ReadString() {
    uint32_t raw;
    Read(&raw, 4);
    const int32_t length = static_cast<int32_t>(Le32(raw));
    // A negative length is taken as an empty string with nothing stored.
    if (length <= 0) return {};
    if (length > Remaining()) throw EReadError("The settings header ends early", "");
    const size_t kept = std::min<size_t>(size_t(length), HeaderStringLimit);
    Read(Buffer, kept);
    Skip(int64_t(length) - int64_t(kept));
    size_t n = 0;
    while (n < kept && uint8_t(~Buffer[n]) != 0) ++n;
    std::string value(n, '\0');
    for (size_t i = 0; i < n; ++i) value[i] = char(~Buffer[i]);
    return value;
  }

  static uint32_t Le32(uint32_t v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  }

 private:
  TStream& Stream;
  int64_t Pos;
  const int64_t Size;
  uint8_t Window[64 * 1024];
  int64_t WindowStart = 0;
  size_t WindowLength = 0;
  uint8_t Buffer[HeaderStringLimit];
};

// Collects the header in memory and hands it to the stream in one write.
class THeaderWriter {
 public:
  void WriteInt(int32_t value) {
    const uint32_t v = ~static_cast<uint32_t>(value);
    PutLe32(v);
  }
  void WriteByte(uint8_t value) { WriteInt(value); }
  void WriteString(const std::string& value) {
    PutLe32(static_cast<uint32_t>(value.size()));
    for (const char c : value) Bytes.push_back(uint8_t(~uint8_t(c)));
  }
  std::vector<uint8_t> Bytes;

 private:
  void PutLe32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes.push_back(uint8_t(v >> (8 * i)));
  }
};

bool AtLeast(int32_t version, int32_t gate) { return uint32_t(version) >= uint32_t(gate); }

}  // namespace

std::string DeriveMediaExt(const std::string& mediaFile) {
  const size_t dot = mediaFile.rfind('.');
  if (dot == std::string::npos) return {};
  if (mediaFile.find_first_of("\\/:", dot) != std::string::npos) return {};
  return mediaFile.substr(dot);
}

// ---------------------------------------------------------------- lifecycle

TScreenSaverFile::TScreenSaverFile() { Reset(); }

TScreenSaverFile::~TScreenSaverFile() { Close(); }

// Runs one open attempt; any error on the way releases the stream and makes
// the open fail. Settings that the header reader stored before it keep them.
template <typename TOpen>
bool TScreenSaverFile::GuardedOpen(TOpen&& open) {
  try {
    if (!open()) return false;
    ReadHeader();
    IsOpen = true;
    return true;
  } catch (const std::exception&) {
    PackageStream.reset();
    IsOpen = false;
    return false;
  }
}

bool TScreenSaverFile::OpenFromExecutable(const std::string& path) {
  PackagePath = path;
  if (!PathExists(path)) return false;
  return GuardedOpen([&] {
    PackageStream = std::make_unique<TFileStream>(path, TFileStream::fmOpenRead);
    // No trailer (also a file shorter than one): no package. The stream
    // stays open until Close.
    const std::optional<TTrailer> trailer = ReadTrailer(*PackageStream);
    if (!trailer) return false;
    if (trailer->HeaderOffset < 0)
      throw EReadError("The package's header offset is negative", path);
    // An offset at or behind the trailer finds no header there: the open
    // succeeds with the defaults, as for any place that holds no header.
    PackageStream->Seek(trailer->HeaderOffset);
    return true;
  });
}

bool TScreenSaverFile::OpenPackageFile(const std::string& path, bool writable) {
  PackagePath = path;
  if (!PathExists(path)) return false;
  return GuardedOpen([&] {
    PackageStream = std::make_unique<TFileStream>(
        path, writable ? TFileStream::fmOpenReadWrite : TFileStream::fmOpenRead);
    PackageStream->Seek(0);
    return true;
  });
}

bool TScreenSaverFile::Close() {
  if (PackageStream) {
    PackageStream.reset();
    PackagePath.clear();
    IsOpen = false;
  }
  Reset();
  MediaItems.Clear();
  MusicItems.Clear();
  return true;
}

bool TScreenSaverFile::Save() {
  if (!PackageStream) return false;
  PackageStream->Seek(0);
  PackageStream->Truncate(0);
  WriteHeader();
  return true;
}

// ---------------------------------------------------------------- extraction

namespace {

// Copies exactly size bytes from offset of source into target; false when the
// source ends early or a write fails. Uses the kernel's copy where it can.
bool CopyRange(int source, int target, int64_t offset, int64_t size) {
  off_t inPos = offset;
  int64_t left = size;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(source, &inPos, target, nullptr, size_t(left), 0);
    if (n > 0) {
      left -= n;
      continue;
    }
    if (n == 0) return false;  // source ended early
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return false;
    // The kernel cannot copy between these files: fall back to plain reads.
    std::vector<uint8_t> buffer(std::min<int64_t>(left, 1 << 20));
    while (left > 0) {
      const ssize_t got = ::pread(source, buffer.data(),
                                  size_t(std::min<int64_t>(left, int64_t(buffer.size()))), inPos);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(target, buffer.data() + done, size_t(got - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += put;
      }
      inPos += got;
      left -= got;
    }
  }
  return true;
}

}  // namespace

void TScreenSaverFile::ExtractToFile(const std::string& sourcePath, const std::string& targetPath,
                                     int32_t offset, int32_t size, std::string& resultPath) {
  TFileStream source(sourcePath, TFileStream::fmOpenRead);
  if (PathExists(targetPath)) DeleteFileQuietly(targetPath);
  TFileStream target(targetPath, TFileStream::fmCreate);
  const bool copied = offset >= 0 && size >= 0 &&
                      (size == 0 || CopyRange(source.Handle(), target.Handle(), offset, size));
  resultPath = copied ? targetPath : std::string();
}

bool TScreenSaverFile::ExtractToStream(const std::string& sourcePath, std::vector<uint8_t>& stream,
                                       int32_t offset, int32_t size) {
  TFileStream source(sourcePath, TFileStream::fmOpenRead);
  try {
    stream.clear();
    // Checked before allocating: a damaged package must not make us reserve
    // more memory than the file could ever fill.
    if (offset < 0 || size < 0 || int64_t(offset) + size > source.Size()) return false;
    stream.resize(size_t(size));
    source.Seek(offset);
    source.ReadBuffer(stream.data(), size_t(size));
    return true;
  } catch (const EFileError&) {
    return false;
  }
}

// ---------------------------------------------------------------- header codec

// The header is the settings table's fields in its order, then the two item
// lists.
bool TScreenSaverFile::ReadHeader() {
  THeaderReader in(*PackageStream);
  for (size_t i = 0; i < SettingsTableSize; ++i) {
    const TSettingEntry& s = SettingsTable[i];
    if (!AtLeast(FormatVersion, s.Since)) continue;
    switch (s.Type) {
      case stMagic: {
        uint32_t raw;
        // Nothing where the header should be counts as a header that does not match.
        if (!in.TryRead(&raw, 4)) return false;
        int32_t& magic = this->*std::get<int32_t T::*>(s.Field);
        magic = static_cast<int32_t>(~THeaderReader::Le32(raw));
        if (magic != s.Default) return false;
        break;
      }
      case stVersion:
      case stInt:
        this->*std::get<int32_t T::*>(s.Field) = in.ReadInt();
        break;
      case stBool:
      case stByte:
        this->*std::get<uint8_t T::*>(s.Field) = in.ReadByte();
        break;
      case stColor:
        this->*std::get<TColor T::*>(s.Field) = TColor(in.ReadInt());
        break;
      case stString:
        this->*std::get<std::string T::*>(s.Field) = in.ReadString();
        break;
      case stFont: {
        TFont& font = this->*std::get<TFont T::*>(s.Field);
        font.Name = in.ReadString();
        font.Color = TColor(in.ReadInt());
        font.Charset = uint8_t(in.ReadInt() & 0xFF);
        font.Size = in.ReadInt();
        font.Style |= uint8_t(in.ReadInt() & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
        break;
      }
      case stStyleCount: {
        // Only 256 entries fit: the rest of a longer list is passed over so
        // that the fields behind it are still read from their place.
        const int32_t styleCount = in.ReadInt();
        TransitionStyleCount = std::min(styleCount, MaxTransitionStyles);
        for (int32_t n = 0; n < TransitionStyleCount; ++n) TransitionStyles[n] = in.ReadInt();
        if (styleCount > MaxTransitionStyles)
          in.Skip(int64_t(styleCount - MaxTransitionStyles) * 4);
        break;
      }
      case stStyles:
        break;
    }
  }

  // Items are added only once read completely, so a header that ends inside a
  // block leaves no half-filled record behind.
  for (TItemList* list : {&MediaItems, &MusicItems}) {
    const int32_t count = in.ReadInt();
    for (int32_t i = 0; i < count; ++i) {
      TItemRecord item;
      item.Kind = in.ReadByte();
      item.Caption = in.ReadString();
      item.MediaFile = in.ReadString();
      item.MediaExt = AtLeast(FormatVersion, FormatVersion10001) ? in.ReadString()
                                                                 : DeriveMediaExt(item.MediaFile);
      item.Location = in.ReadInt();
      item.Size = in.ReadInt();
      item.Width = in.ReadInt();
      item.Height = in.ReadInt();
      item.Extra = in.ReadInt();
      if (item.Location == locPath && !PathExists(item.MediaFile)) continue;
      list->Add() = std::move(item);
    }
  }
  return true;
}

// Every field is written, whatever version the header was read from: the
// writer always writes the current one.
bool TScreenSaverFile::WriteHeader() {
  THeaderWriter out;
  for (size_t i = 0; i < SettingsTableSize; ++i) {
    const TSettingEntry& s = SettingsTable[i];
    switch (s.Type) {
      case stMagic:
      case stVersion:
        this->*std::get<int32_t T::*>(s.Field) = int32_t(s.Default);
        out.WriteInt(this->*std::get<int32_t T::*>(s.Field));
        break;
      case stInt:
        out.WriteInt(this->*std::get<int32_t T::*>(s.Field));
        break;
      case stBool:
      case stByte:
        out.WriteByte(this->*std::get<uint8_t T::*>(s.Field));
        break;
      case stColor:
        out.WriteInt(int32_t(this->*std::get<TColor T::*>(s.Field)));
        break;
      case stString:
        out.WriteString(this->*std::get<std::string T::*>(s.Field));
        break;
      case stFont: {
        const TFont& font = this->*std::get<TFont T::*>(s.Field);
        out.WriteString(font.Name);
        out.WriteInt(int32_t(font.Color));
        out.WriteInt(font.Charset);
        out.WriteInt(font.Size);
        out.WriteInt(font.Style & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
        break;
      }
      case stStyleCount:
        out.WriteInt(TransitionStyleCount);
        for (int32_t n = 0; n < std::min(TransitionStyleCount, MaxTransitionStyles); ++n)
          out.WriteInt(TransitionStyles[n]);
        break;
      case stStyles:
        break;
    }
  }
  for (const TItemList* list : {&MediaItems, &MusicItems}) {
    out.WriteInt(list->Count());
    for (int32_t i = 0; i < list->Count(); ++i) {
      TItemRecord item;
      list->GetItem(i, item);
      out.WriteByte(item.Kind);
      out.WriteString(item.Caption);
      out.WriteString(item.MediaFile);
      out.WriteString(item.MediaExt);
      out.WriteInt(item.Location);
      out.WriteInt(item.Size);
      out.WriteInt(item.Width);
      out.WriteInt(item.Height);
      out.WriteInt(item.Extra);
    }
  }
  PackageStream->Write(out.Bytes.data(), out.Bytes.size());
  return true;
}

// ---------------------------------------------------------------- settings

bool TScreenSaverFile::Reset() {
  for (size_t i = 0; i < SettingsTableSize; ++i) {
    const TSettingEntry& s = SettingsTable[i];
    if (s.KeptByReset) continue;
    std::visit(
        [&](auto field) {
          using TField = std::remove_reference_t<decltype(this->*field)>;
          if constexpr (std::is_integral_v<TField>)
            this->*field = TField(s.Default);
          else if constexpr (std::is_same_v<TField, std::string> || std::is_same_v<TField, TFont>)
            this->*field = TField();
        },
        s.Field);
  }
  MediaItems.Clear();
  MusicItems.Clear();
  return true;
}

void TScreenSaverFile::Changed() {
  if (OnChange) OnChange(*this);
}

void TScreenSaverFile::GetTransitionStyles(int32_t (&styles)[MaxTransitionStyles],
                                           int32_t& count) const {
  count = TransitionStyleCount;
  for (int32_t i = 0; i < std::min(TransitionStyleCount, MaxTransitionStyles); ++i)
    styles[i] = TransitionStyles[i];
}

template <typename T>
void TScreenSaverFile::SetValue(T& field, T value) {
  if (field == value) return;
  field = value;
  Changed();
}

void TScreenSaverFile::SetCaptionFont(const TFont& font) {
  CaptionFont = font;
  Changed();
}

void TScreenSaverFile::SetDisableMouse(uint8_t v) { SetValue(DisableMouse, v); }
void TScreenSaverFile::SetDisableKeyPress(uint8_t v) { SetValue(DisableKeyPress, v); }
void TScreenSaverFile::SetCaptionLocation(uint8_t v) { SetValue(CaptionLocation, v); }
void TScreenSaverFile::SetMediaPlayOrder(uint8_t v) { SetValue(MediaPlayOrder, v); }
void TScreenSaverFile::SetImageInterval(int32_t v) { SetValue(ImageInterval, v); }
void TScreenSaverFile::SetImageEnlargeFit(uint8_t v) { SetValue(ImageEnlargeFit, v); }
void TScreenSaverFile::SetImageTile(uint8_t v) { SetValue(ImageTile, v); }
void TScreenSaverFile::SetImageRandomPosition(uint8_t v) { SetValue(ImageRandomPosition, v); }
void TScreenSaverFile::SetMovieDisplaySize(uint8_t v) { SetValue(MovieDisplaySize, v); }
void TScreenSaverFile::SetMovieRandomPosition(uint8_t v) { SetValue(MovieRandomPosition, v); }
void TScreenSaverFile::SetMovieMute(uint8_t v) { SetValue(MovieMute, v); }
void TScreenSaverFile::SetFlashDisplaySize(uint8_t v) { SetValue(FlashDisplaySize, v); }
void TScreenSaverFile::SetFlashRandomPosition(uint8_t v) { SetValue(FlashRandomPosition, v); }
void TScreenSaverFile::SetFlashAutoFlip(uint8_t v) { SetValue(FlashAutoFlip, v); }
void TScreenSaverFile::SetFlashAllowMouse(uint8_t v) { SetValue(FlashAllowMouse, v); }
void TScreenSaverFile::SetMusicPlayOrder(uint8_t v) { SetValue(MusicPlayOrder, v); }
void TScreenSaverFile::SetMusicInterval(int32_t v) { SetValue(MusicInterval, v); }
void TScreenSaverFile::SetMusicRandomOne(uint8_t v) { SetValue(MusicRandomOne, v); }
void TScreenSaverFile::SetMusicMute(uint8_t v) { SetValue(MusicMute, v); }
