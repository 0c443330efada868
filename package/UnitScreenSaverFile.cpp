#include "UnitScreenSaverFile.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "UnitGlobe.h"

namespace {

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
    const int64_t size = PackageStream->Size();
    // Shorter than a trailer: no package, like a wrong magic. The stream
    // stays open until Close, as with a wrong magic.
    if (size < 8) return false;
    uint32_t raw;
    PackageStream->Seek(size - 4);
    PackageStream->ReadBuffer(&raw, 4);
    if (THeaderReader::Le32(raw) != TrailerMagic) return false;
    PackageStream->Seek(size - 8);
    PackageStream->ReadBuffer(&raw, 4);
    const int32_t headerOffset = static_cast<int32_t>(THeaderReader::Le32(raw));
    if (headerOffset < 0) throw EReadError("The package's header offset is negative", path);
    PackageStream->Seek(headerOffset);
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

bool TScreenSaverFile::ReadHeader() {
  THeaderReader in(*PackageStream);
  {
    uint32_t raw;
    // Nothing where the header should be counts as a header that does not match.
    if (!in.TryRead(&raw, 4)) return false;
    HeaderMagic = static_cast<int32_t>(~THeaderReader::Le32(raw));
    if (HeaderMagic != HeaderMagicValue) return false;
  }
  FormatVersion = in.ReadInt();
  Title = in.ReadString();
  AuthorName = in.ReadString();
  CopyrightNotice = in.ReadString();
  WebSite = in.ReadString();
  EMail = in.ReadString();
  DisableMouse = in.ReadByte();
  DisableKeyPress = in.ReadByte();
  CaptionLocation = in.ReadByte();
  CaptionFont.Name = in.ReadString();
  CaptionFont.Color = TColor(in.ReadInt());
  CaptionFont.Charset = uint8_t(in.ReadInt() & 0xFF);
  CaptionFont.Size = in.ReadInt();
  CaptionFont.Style |= uint8_t(in.ReadInt() & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  MediaPlayOrder = in.ReadByte();
  ImageInterval = in.ReadInt();
  ImageEnlargeFit = in.ReadByte();
  ImageTile = in.ReadByte();
  ImageRandomPosition = in.ReadByte();
  MovieDisplaySize = in.ReadByte();
  MovieRandomPosition = in.ReadByte();
  MovieMute = in.ReadByte();
  FlashDisplaySize = in.ReadByte();
  FlashRandomPosition = in.ReadByte();
  FlashAutoFlip = in.ReadByte();
  FlashAllowMouse = in.ReadByte();
  MusicPlayOrder = in.ReadByte();
  MusicInterval = in.ReadInt();
  MusicRandomOne = in.ReadByte();
  MusicMute = in.ReadByte();
  BackgroundStyle = in.ReadByte();
  BackgroundColor = TColor(in.ReadInt());
  BackgroundExtra = in.ReadByte();
  GradientStartColor = TColor(in.ReadInt());
  GradientEndColor = TColor(in.ReadInt());
  GradientDirection = in.ReadByte();
  BackgroundPicture = in.ReadString();
  BackgroundPictureOffset = in.ReadInt();
  BackgroundPictureSize = in.ReadInt();
  BackgroundPictureMode = in.ReadByte();
  TransitionExtra = in.ReadInt();
  TransitionOrder = in.ReadByte();

  // Only 256 entries fit: the rest of a longer list is passed over so that the
  // fields behind it are still read from their place.
  const int32_t styleCount = in.ReadInt();
  TransitionStyleCount = std::min(styleCount, MaxTransitionStyles);
  for (int32_t i = 0; i < TransitionStyleCount; ++i) TransitionStyles[i] = in.ReadInt();
  if (styleCount > MaxTransitionStyles) in.Skip(int64_t(styleCount - MaxTransitionStyles) * 4);

  NoteText = in.ReadString();
  BannerImage = in.ReadString();
  ReservedString1 = in.ReadString();
  ReservedString2 = in.ReadString();
  ReservedString3 = in.ReadString();
  ReservedString4 = in.ReadString();
  ReservedByte1 = in.ReadByte();
  ShowOptionPage = in.ReadByte();
  ShowBanner = in.ReadByte();
  ReservedByte2 = in.ReadByte();
  ReservedByte3 = in.ReadByte();
  ReservedByte4 = in.ReadByte();
  ReservedByte5 = in.ReadByte();
  ReservedByte6 = in.ReadByte();
  ReservedInt = in.ReadInt();
  BannerImageSize = in.ReadInt();
  BannerImageOffset = in.ReadInt();
  ExtraFile = in.ReadString();
  ExtraFileFlag = in.ReadByte();
  ExtraFileSize = in.ReadInt();
  ExtraFileOffset = in.ReadInt();
  if (AtLeast(FormatVersion, FormatVersion10001)) ReservedByte7 = in.ReadByte();
  if (AtLeast(FormatVersion, FormatVersionCurrent)) ExtraText = in.ReadString();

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

bool TScreenSaverFile::WriteHeader() {
  HeaderMagic = HeaderMagicValue;
  FormatVersion = FormatVersionCurrent;
  THeaderWriter out;
  out.WriteInt(HeaderMagic);
  out.WriteInt(FormatVersion);
  out.WriteString(Title);
  out.WriteString(AuthorName);
  out.WriteString(CopyrightNotice);
  out.WriteString(WebSite);
  out.WriteString(EMail);
  out.WriteByte(DisableMouse);
  out.WriteByte(DisableKeyPress);
  out.WriteByte(CaptionLocation);
  out.WriteString(CaptionFont.Name);
  out.WriteInt(int32_t(CaptionFont.Color));
  out.WriteInt(CaptionFont.Charset);
  out.WriteInt(CaptionFont.Size);
  out.WriteInt(CaptionFont.Style & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  out.WriteByte(MediaPlayOrder);
  out.WriteInt(ImageInterval);
  out.WriteByte(ImageEnlargeFit);
  out.WriteByte(ImageTile);
  out.WriteByte(ImageRandomPosition);
  out.WriteByte(MovieDisplaySize);
  out.WriteByte(MovieRandomPosition);
  out.WriteByte(MovieMute);
  out.WriteByte(FlashDisplaySize);
  out.WriteByte(FlashRandomPosition);
  out.WriteByte(FlashAutoFlip);
  out.WriteByte(FlashAllowMouse);
  out.WriteByte(MusicPlayOrder);
  out.WriteInt(MusicInterval);
  out.WriteByte(MusicRandomOne);
  out.WriteByte(MusicMute);
  out.WriteByte(BackgroundStyle);
  out.WriteInt(int32_t(BackgroundColor));
  out.WriteByte(BackgroundExtra);
  out.WriteInt(int32_t(GradientStartColor));
  out.WriteInt(int32_t(GradientEndColor));
  out.WriteByte(GradientDirection);
  out.WriteString(BackgroundPicture);
  out.WriteInt(BackgroundPictureOffset);
  out.WriteInt(BackgroundPictureSize);
  out.WriteByte(BackgroundPictureMode);
  out.WriteInt(TransitionExtra);
  out.WriteByte(TransitionOrder);
  out.WriteInt(TransitionStyleCount);
  for (int32_t i = 0; i < std::min(TransitionStyleCount, MaxTransitionStyles); ++i)
    out.WriteInt(TransitionStyles[i]);
  out.WriteString(NoteText);
  out.WriteString(BannerImage);
  out.WriteString(ReservedString1);
  out.WriteString(ReservedString2);
  out.WriteString(ReservedString3);
  out.WriteString(ReservedString4);
  out.WriteByte(ReservedByte1);
  out.WriteByte(ShowOptionPage);
  out.WriteByte(ShowBanner);
  out.WriteByte(ReservedByte2);
  out.WriteByte(ReservedByte3);
  out.WriteByte(ReservedByte4);
  out.WriteByte(ReservedByte5);
  out.WriteByte(ReservedByte6);
  out.WriteInt(ReservedInt);
  out.WriteInt(BannerImageSize);
  out.WriteInt(BannerImageOffset);
  out.WriteString(ExtraFile);
  out.WriteByte(ExtraFileFlag);
  out.WriteInt(ExtraFileSize);
  out.WriteInt(ExtraFileOffset);
  out.WriteByte(ReservedByte7);
  out.WriteString(ExtraText);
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
  HeaderMagic = HeaderMagicValue;
  FormatVersion = FormatVersionCurrent;
  Title.clear();
  AuthorName.clear();
  CopyrightNotice.clear();
  WebSite.clear();
  EMail.clear();
  DisableMouse = 0;
  DisableKeyPress = 0;
  CaptionLocation = 0;
  CaptionFont = TFont();
  MediaPlayOrder = 0;
  ImageInterval = 15;
  ImageEnlargeFit = ImageTile = ImageRandomPosition = 0;
  MovieDisplaySize = MovieRandomPosition = MovieMute = 0;
  FlashDisplaySize = FlashRandomPosition = FlashAutoFlip = FlashAllowMouse = 0;
  MusicPlayOrder = 0;
  MusicInterval = 5;
  MusicRandomOne = MusicMute = 0;
  BackgroundStyle = 0;
  BackgroundColor = clBlack;
  BackgroundExtra = 0;
  GradientStartColor = clWhite;
  GradientEndColor = clBlack;
  GradientDirection = 0;
  BackgroundPicture.clear();
  BackgroundPictureOffset = 0;
  BackgroundPictureSize = 0;
  BackgroundPictureMode = 1;
  NoteText.clear();
  BannerImage.clear();
  ReservedString1.clear();
  ReservedString2.clear();
  ReservedString3.clear();
  ReservedString4.clear();
  ReservedByte1 = ReservedByte2 = ReservedByte3 = ReservedByte4 = ReservedByte5 = ReservedByte6 = 0;
  ReservedInt = 0;
  ShowOptionPage = ShowBanner = 0;
  BannerImageSize = 0;
  BannerImageOffset = -1;
  ExtraFile.clear();
  ExtraFileFlag = 0;
  ExtraFileSize = 0;
  ExtraFileOffset = -1;
  TransitionExtra = 40;
  TransitionOrder = 0;
  TransitionStyleCount = 0;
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
