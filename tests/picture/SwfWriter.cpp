/*
 * Builds small movies in memory as byte strings. WriteSwf assembles the tags in playing order,
 * with Tag framing the bodies and TBits packing the fields that are not byte aligned, then puts
 * the header in front and may compress what follows its first 8 bytes. LzmaSwf starts from an
 * uncompressed movie and repacks it. Whole numbers are stored low byte first, bit fields high bit
 * first.
 */
#include "SwfWriter.h"

#include <lzma.h>
#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace {

void PutU16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// Bit fields, most significant bit first, as shapes and rectangles store them.
class TBits {
 public:
  // Bits above the width are dropped, so a negative number cast to unsigned is stored in two's
  // complement: -4000 in 16 bits becomes 0xF060.
  void Put(uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      Current = uint8_t(Current << 1 | ((value >> i) & 1));
      if (++Used == 8) Flush();
    }
  }
  // Zeros fill up the last byte, since whatever follows starts on a byte boundary. Out is moved
  // away, so this call ends the use of the object.
  std::string Take() {
    if (Used > 0) {
      Current = uint8_t(Current << (8 - Used));
      Flush();
    }
    return std::move(Out);
  }

 private:
  void Flush() {
    Out += char(Current);
    Current = 0;
    Used = 0;
  }
  std::string Out;
  uint8_t Current = 0;
  unsigned Used = 0;
};

constexpr unsigned RectBits = 16;  // enough for 1638 pixels in twips

std::string Rect(int32_t w, int32_t h) {
  TBits b;
  b.Put(RectBits, 5);
  // The order is left, right, top, bottom; 5 + 4 * 16 = 69 bits take 9 bytes.
  for (int32_t v : {0, w * 20, 0, h * 20}) b.Put(uint32_t(v), RectBits);
  return b.Take();
}

std::string Tag(uint16_t code, const std::string& body) {
  std::string out;
  // The value 63 in the length field announces a 32-bit length, so a body of exactly 63 bytes
  // needs the long form. Code 9 with 3 bytes gives 0x0243.
  if (body.size() < 0x3F) {
    PutU16(out, uint32_t(code) << 6 | uint32_t(body.size()));
  } else {
    PutU16(out, uint32_t(code) << 6 | 0x3F);
    PutU32(out, uint32_t(body.size()));
  }
  return out + body;
}

std::string Rgb(uint32_t rgb) {
  return {char((rgb >> 16) & 0xFF), char((rgb >> 8) & 0xFF), char(rgb & 0xFF)};
}

// DefineShape: one rectangle over the whole stage in one solid fill.
std::string Shape(uint16_t id, int32_t w, int32_t h, uint32_t rgb) {
  std::string body;
  PutU16(body, id);
  body += Rect(w, h);
  body += '\x01';  // one fill style
  body += '\x00';  // solid
  body += Rgb(rgb);
  body += '\x00';  // no line styles
  body += '\x10';  // one fill bit, no line bits
  TBits b;
  // Style change: move to (0, 0), fill style 1.
  b.Put(0, 1);
  b.Put(0b00101, 5);
  b.Put(RectBits, 5);
  b.Put(0, RectBits);
  b.Put(0, RectBits);
  b.Put(1, 1);
  // Four straight edges, each vertical or horizontal.
  auto edge = [&](bool vertical, int32_t delta) {
    b.Put(1, 1);
    b.Put(1, 1);
    // The format stores the width less two, so 14 here means 16 bits.
    b.Put(RectBits - 2, 4);
    b.Put(0, 1);  // not a general line
    b.Put(vertical ? 1 : 0, 1);
    b.Put(uint32_t(delta), RectBits);
  };
  // Edges are relative to the pen, and the four add up to zero, which closes the outline.
  edge(false, w * 20);
  edge(true, h * 20);
  edge(false, -w * 20);
  edge(true, -h * 20);
  b.Put(0, 6);  // end of shape
  return Tag(2, body + b.Take());
}

}  // namespace

std::string WriteSwf(const TSwfDesign& design) {
  std::string tags;
  if (design.Version >= 8) {
    std::string flags;
    PutU32(flags, design.ActionScript3 ? 0x08 : 0x00);
    tags += Tag(69, flags);
  }
  tags += Tag(9, Rgb(design.Background));
  for (size_t i = 0; i < design.Frames.size(); ++i) {
    const uint16_t id = uint16_t(i + 1);
    tags += Shape(id, design.Width, design.Height, design.Frames[i]);
    std::string place;
    place += char(i == 0 ? 0x02 : 0x03);  // has character (and replaces it later)
    PutU16(place, 1);                     // depth
    PutU16(place, id);
    tags += Tag(26, place);
    if (i == 0 && !design.FirstFrameActions.empty()) tags += Tag(12, design.FirstFrameActions);
    // The length is passed because the zero byte would otherwise end the literal.
    if (design.StopAtEnd && i + 1 == design.Frames.size())
      tags += Tag(12, std::string("\x07\x00", 2));
    tags += Tag(1, "");
  }
  tags += Tag(0, "");

  std::string body = Rect(design.Width, design.Height);
  // The rate is 8.8 fixed point, low byte first, so the zero fraction comes before the whole
  // number.
  body += '\0';
  body += char(design.FrameRate);
  PutU16(body, uint32_t(design.Frames.size()));
  body += tags;

  std::string out(design.Compressed ? "CWS" : "FWS");
  out += char(design.Version);
  // The length counts the unpacked movie with its 8 header bytes, even when the body is
  // compressed.
  PutU32(out, uint32_t(8 + body.size()));
  if (!design.Compressed) return out + body;
  uLongf size = compressBound(uLong(body.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(body.data()), uLong(body.size()));
  packed.resize(size);
  return out + packed;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(file);
}

std::string LzmaSwf(const std::string& fws) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream z = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&z, &options) != LZMA_OK) throw std::runtime_error("LZMA cannot start");
  const std::string body = fws.substr(8);
  std::string alone(body.size() + 1024, '\0');
  z.next_in = reinterpret_cast<const uint8_t*>(body.data());
  z.avail_in = body.size();
  z.next_out = reinterpret_cast<uint8_t*>(alone.data());
  z.avail_out = alone.size();
  // If the output does not fit, the result is not LZMA_STREAM_END; the encoder is freed before the
  // throw.
  const lzma_ret result = lzma_code(&z, LZMA_FINISH);
  alone.resize(alone.size() - z.avail_out);
  lzma_end(&z);
  if (result != LZMA_STREAM_END) throw std::runtime_error("LZMA failed");
  // .lzma: properties (5), size (8), data. The movie: header, data length, properties, data.
  std::string out = "ZWS" + fws.substr(3, 5);
  // The 13 bytes of properties and size are not counted.
  const uint32_t packed = uint32_t(alone.size() - 13);
  for (int i = 0; i < 4; ++i) out += char((packed >> (8 * i)) & 0xFF);
  return out + alone.substr(0, 5) + alone.substr(13);
}
