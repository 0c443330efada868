#include "SwfMovie.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t TagEnd = 0;
constexpr uint16_t TagShowFrame = 1;
constexpr uint16_t TagSetBackgroundColor = 9;
constexpr uint16_t TagDoAction = 12;
constexpr uint16_t TagFileAttributes = 69;
constexpr uint8_t FileAttributesActionScript3 = 0x08;
constexpr size_t SwfHeaderSize = 8;  // signature, version, file length

uint32_t ReadU32(std::string_view s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t ReadU16(std::string_view s, size_t at) {
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
void PutU16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// The output grows as the data inflates, never beyond expected: a few bytes
// that claim a movie of 256 MB cost what they really inflate to, not the
// claim. The step is the most that is held without being filled.
constexpr size_t InflateStep = 1 << 20;

std::string InflateZlib(std::string_view body, size_t expected) {
  std::string out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw ESwfError("zlib cannot start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = uInt(body.size());
  int result = Z_OK;
  while (result == Z_OK && out.size() < expected) {
    const size_t produced = out.size();
    out.resize(std::min(expected, produced + InflateStep));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = uInt(out.size() - produced);
    result = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
  }
  inflateEnd(&z);
  // A stream that ends early is a damaged movie; one that would go on past
  // the header's length is cut there, as players do.
  if (result != Z_STREAM_END && out.size() != expected)
    throw ESwfError("the compressed movie is damaged");
  return out;
}

// whole: expected is the whole body, which the decoder is told; otherwise
// only its start is wanted, and the decoder, told of a body of unknown
// length, stops when that much has come out.
std::string InflateLzma(std::string_view movie, size_t expected, bool whole) {
  // "ZWS": header, compressed length (4), LZMA properties (5), raw LZMA data.
  // The .lzma ("alone") form is the properties, the unpacked size (8), the data.
  if (movie.size() < SwfHeaderSize + 4 + 5) throw ESwfError("the LZMA header is cut short");
  std::string alone(movie.substr(SwfHeaderSize + 4, 5));
  // The properties may ask for a dictionary of up to 4 GiB, which the decoder
  // allocates whole; one as large as the movie is all it can ever use.
  const uint32_t dictionary =
      std::min<uint32_t>(ReadU32(alone, 1), std::max<uint32_t>(uint32_t(expected), 4096));
  for (int i = 0; i < 4; ++i) alone[size_t(1 + i)] = char((dictionary >> (8 * i)) & 0xFF);
  const uint64_t told = whole ? uint64_t(expected) : UINT64_MAX;
  for (int i = 0; i < 8; ++i) alone += char((told >> (8 * i)) & 0xFF);
  alone.append(movie.substr(SwfHeaderSize + 4 + 5));

  std::string out;
  lzma_stream z = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&z, UINT64_MAX) != LZMA_OK) throw ESwfError("LZMA cannot start");
  z.next_in = reinterpret_cast<const uint8_t*>(alone.data());
  z.avail_in = alone.size();
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK && out.size() < expected) {
    const size_t produced = out.size();
    out.resize(std::min(expected, produced + InflateStep));
    z.next_out = reinterpret_cast<uint8_t*>(out.data() + produced);
    z.avail_out = out.size() - produced;
    result = lzma_code(&z, LZMA_FINISH);
    out.resize(out.size() - z.avail_out);
  }
  lzma_end(&z);
  if (out.size() != expected || (result != LZMA_STREAM_END && result != LZMA_OK))
    throw ESwfError("the LZMA movie is damaged");
  return out;
}

// Where the tags start in an uncompressed movie: after the stage rectangle
// (bit-packed), the frame rate and the frame count.
size_t TagsStart(std::string_view fws, size_t& rectEnd) {
  if (fws.size() < SwfHeaderSize + 1) throw ESwfError("the movie header is cut short");
  const unsigned bits = uint8_t(fws[SwfHeaderSize]) >> 3;
  rectEnd = SwfHeaderSize + (5 + 4 * bits + 7) / 8;
  const size_t start = rectEnd + 4;
  if (fws.size() < start) throw ESwfError("the movie header is cut short");
  return start;
}

struct TTag {
  uint16_t Code = 0;
  size_t Start = 0;  // of the record header
  size_t Body = 0;
  size_t End = 0;
};

// The top-level tags, up to and including End (or the end of the data).
std::vector<TTag> ReadTags(std::string_view fws, size_t at) {
  std::vector<TTag> tags;
  while (at + 2 <= fws.size()) {
    TTag tag;
    tag.Start = at;
    const uint16_t head = ReadU16(fws, at);
    tag.Code = head >> 6;
    size_t length = head & 0x3F;
    at += 2;
    if (length == 0x3F) {
      if (at + 4 > fws.size()) throw ESwfError("a tag header is cut short");
      length = ReadU32(fws, at);
      at += 4;
    }
    if (length > fws.size() - at) throw ESwfError("a tag runs past the end of the movie");
    tag.Body = at;
    tag.End = at + length;
    tags.push_back(tag);
    at = tag.End;
    if (tag.Code == TagEnd) break;
  }
  return tags;
}

std::string TagRecord(uint16_t code, const std::string& body) {
  std::string out;
  // The long form always: some players insist on it for action tags.
  PutU16(out, uint32_t(code) << 6 | 0x3F);
  PutU32(out, uint32_t(body.size()));
  return out + body;
}

// A tiny assembler for the ActionScript 1 byte code the rewrite needs.
class TActions {
 public:
  TActions& PushString(const std::string& s) {
    std::string item(1, '\0');
    item += s;
    item += '\0';
    return Action(0x96, item);
  }
  TActions& PushInt(uint32_t v) {
    std::string item(1, '\x07');
    PutU32(item, v);
    return Action(0x96, item);
  }
  TActions& PushNull() { return Action(0x96, std::string(1, '\x02')); }
  TActions& GetVariable() { return Op(0x1C); }
  TActions& GetMember() { return Op(0x4E); }
  TActions& CallMethod() { return Op(0x52); }
  TActions& Pop() { return Op(0x17); }
  TActions& Return() { return Op(0x3E); }
  TActions& Stop() { return Op(0x07); }
  TActions& GetUrl(const std::string& url, const std::string& target) {
    return Action(0x83, url + '\0' + target + '\0');
  }
  // An anonymous function without parameters, left on the stack.
  TActions& Function(const TActions& body) {
    std::string fields(1, '\0');  // no name
    PutU16(fields, 0);            // no parameters
    PutU16(fields, uint32_t(body.Code.size()));
    Action(0x9B, fields);
    Code += body.Code;
    return *this;
  }
  // target.method() with no arguments, its result dropped.
  TActions& CallOn(const std::string& target, const std::string& method) {
    return PushInt(0).PushString(target).GetVariable().PushString(method).CallMethod().Pop();
  }
  std::string Code;

 private:
  TActions& Op(uint8_t op) {
    Code += char(op);
    return *this;
  }
  TActions& Action(uint8_t op, const std::string& payload) {
    Code += char(op);
    PutU16(Code, uint32_t(payload.size()));
    Code += payload;
    return *this;
  }
};

// flash.external.ExternalInterface.addCallback(name, null, function).
void AddCallback(TActions& a, const char* name, const TActions& body) {
  a.Function(body).PushNull().PushString(name).PushInt(3);
  a.PushString("flash").GetVariable().PushString("external").GetMember();
  a.PushString("ExternalInterface").GetMember();
  a.PushString("addCallback").CallMethod().Pop();
}

// The four callbacks, answering for target ("_root" or "_level1").
TActions Callbacks(const std::string& target) {
  TActions a;
  TActions frame;
  frame.PushString(target).GetVariable().PushString("_currentframe").GetMember().Return();
  AddCallback(a, SwfCallbackFrame, frame);
  TActions rewind;
  rewind.PushInt(1).PushInt(1).PushString(target).GetVariable();
  rewind.PushString("gotoAndStop").CallMethod().Pop();
  AddCallback(a, SwfCallbackRewind, rewind);
  AddCallback(a, SwfCallbackPlay, TActions().CallOn(target, "play"));
  AddCallback(a, SwfCallbackStop, TActions().CallOn(target, "stop"));
  return a;
}

std::string WithLength(std::string movie) {
  const uint32_t length = uint32_t(movie.size());
  for (int i = 0; i < 4; ++i) movie[4 + i] = char((length >> (8 * i)) & 0xFF);
  return movie;
}

// The movie with the callbacks' DoAction placed before the first frame ends.
std::string WithCallbacks(std::string_view fws) {
  size_t rectEnd = 0;
  const size_t tagsStart = TagsStart(fws, rectEnd);
  const std::vector<TTag> tags = ReadTags(fws, tagsStart);
  // With no frame end, behind the last whole tag: a stray byte after it must
  // not become the start of the new tag's header.
  size_t insertAt = tags.empty() ? tagsStart : tags.back().End;
  for (const TTag& tag : tags) {
    if (tag.Code == TagShowFrame || tag.Code == TagEnd) {
      insertAt = tag.Start;
      break;
    }
  }
  TActions actions = Callbacks("_root");
  actions.Code += '\0';
  std::string out(fws.substr(0, insertAt));
  out += TagRecord(TagDoAction, actions.Code);
  out.append(fws.substr(insertAt));
  out[0] = 'F';
  return WithLength(std::move(out));
}

// A version-8 movie of the original's stage, rate and background that loads
// the original into level 1 and answers for it.
std::string Controller(std::string_view fws, const std::string& levelUrl) {
  size_t rectEnd = 0;
  const size_t tagsStart = TagsStart(fws, rectEnd);
  std::string out("FWS\x08", 4);
  PutU32(out, 0);
  out.append(fws.substr(SwfHeaderSize, rectEnd - SwfHeaderSize));
  out.append(fws.substr(rectEnd, 2));  // frame rate: loaded movies play at the root's
  PutU16(out, 1);
  std::string attributes;
  PutU32(attributes, 0);
  out += TagRecord(TagFileAttributes, attributes);
  for (const TTag& tag : ReadTags(fws, tagsStart)) {
    if (tag.Code == TagSetBackgroundColor) {
      out.append(fws.substr(tag.Start, tag.End - tag.Start));
      break;
    }
    if (tag.Code == TagShowFrame) break;
  }
  TActions actions = Callbacks("_level1");
  actions.GetUrl(levelUrl, "_level1").Stop();
  actions.Code += '\0';
  out += TagRecord(TagDoAction, actions.Code);
  PutU16(out, TagShowFrame << 6);
  PutU16(out, TagEnd << 6);
  return WithLength(std::move(out));
}

}  // namespace

namespace {

// The movie's stated length, checked; raises ESwfError for anything that is
// no movie.
uint32_t CheckedLength(std::string_view movie) {
  if (movie.size() < SwfHeaderSize) throw ESwfError("not a Flash movie: too short");
  const std::string_view signature = movie.substr(1, 2);
  const char kind = movie[0];
  if (signature != "WS" || (kind != 'F' && kind != 'C' && kind != 'Z'))
    throw ESwfError("not a Flash movie");
  const uint32_t length = ReadU32(movie, 4);
  if (length < SwfHeaderSize || length > SwfMaxLength)
    throw ESwfError("the movie's length is out of range");
  return length;
}

// The uncompressed form of the movie's first limit bytes (all of them when
// the movie is shorter).
std::string Uncompressed(std::string_view movie, uint32_t length, uint32_t limit) {
  const uint32_t wanted = std::min(length, limit);
  if (movie[0] == 'F') return std::string(movie.substr(0, wanted));
  std::string out(movie.substr(0, SwfHeaderSize));
  out[0] = 'F';
  out += movie[0] == 'C' ? InflateZlib(movie.substr(SwfHeaderSize), wanted - SwfHeaderSize)
                         : InflateLzma(movie, wanted - SwfHeaderSize, wanted == length);
  return out;
}

// Version, stage size, frame rate and frame count.
TSwfInfo ReadHeaderFields(std::string_view fws, size_t& tagsStart) {
  size_t rectEnd = 0;
  tagsStart = TagsStart(fws, rectEnd);
  TSwfInfo info;
  info.Version = uint8_t(fws[3]);
  // The stage rectangle: 5 bits of field width, then xmin, xmax, ymin, ymax.
  const unsigned bits = uint8_t(fws[SwfHeaderSize]) >> 3;
  size_t bit = SwfHeaderSize * 8 + 5;
  auto field = [&] {
    int64_t v = 0;
    for (unsigned i = 0; i < bits; ++i, ++bit)
      v = v << 1 | ((uint8_t(fws[bit / 8]) >> (7 - bit % 8)) & 1);
    if (bits > 0 && (v >> (bits - 1)) & 1) v -= int64_t(1) << bits;  // signed
    return v;
  };
  const int64_t xMin = field(), xMax = field(), yMin = field(), yMax = field();
  info.Width = int32_t((xMax - xMin) / 20);  // twips
  info.Height = int32_t((yMax - yMin) / 20);
  info.FrameRate = uint8_t(fws[rectEnd + 1]) + uint8_t(fws[rectEnd]) / 256.0;
  info.FrameCount = ReadU16(fws, rectEnd + 2);
  return info;
}

}  // namespace

std::string InflateSwf(std::string_view movie) {
  const uint32_t length = CheckedLength(movie);
  // An uncompressed movie is cut at its stated length, like an inflated one,
  // and one that ends before it (a player shows what arrived) is given its
  // true length: the engine is never told of bytes that are not there.
  return WithLength(Uncompressed(movie, length, length));
}

TSwfInfo ReadSwfHeader(std::string_view movieStart) {
  // The signature and length, the stage rectangle (at most 17 bytes), the
  // frame rate and count.
  constexpr uint32_t headerBytes = SwfHeaderSize + 17 + 4;
  const uint32_t length = CheckedLength(movieStart);
  size_t tagsStart = 0;
  return ReadHeaderFields(Uncompressed(movieStart, length, headerBytes), tagsStart);
}

TSwfInfo ReadSwfInfo(std::string_view fws) {
  size_t tagsStart = 0;
  TSwfInfo info = ReadHeaderFields(fws, tagsStart);
  const std::vector<TTag> tags = ReadTags(fws, tagsStart);
  if (!tags.empty() && tags[0].Code == TagFileAttributes && tags[0].End > tags[0].Body)
    info.ActionScript3 = (uint8_t(fws[tags[0].Body]) & FileAttributesActionScript3) != 0;
  return info;
}

TPreparedMovie PrepareMovie(std::string_view movie, const std::string& levelUrl) {
  TPreparedMovie prepared;
  std::string fws = InflateSwf(movie);
  prepared.Info = ReadSwfInfo(fws);
  if (prepared.Info.ActionScript3 && prepared.Info.Version >= 9) {
    prepared.Bytes = std::move(fws);
  } else if (prepared.Info.Version >= 8) {
    prepared.Bytes = WithCallbacks(fws);
    prepared.FrameAccess = true;
  } else {
    prepared.Bytes = Controller(fws, levelUrl);
    prepared.Level1 = std::move(fws);
    prepared.FrameAccess = true;
  }
  return prepared;
}
