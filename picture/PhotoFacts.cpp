/*
 * Gathers a photo's title, date and orientation from its EXIF and XMP metadata. JpegPhotoFacts
 * walks the segments of a JPEG stream and hands their bodies to ReadExifFacts and ReadXmpFacts,
 * which can also be called with blocks taken from another container. EXIF fills a title or date
 * that is still unset, while an XMP title is held back and applied last, so it wins in any segment
 * order. Missing or malformed metadata raises no error; the fields concerned keep what they had.
 */
#include "PhotoFacts.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "UnitGlobe.h"

namespace {

// Zero bytes count as blank too, since fixed-length text fields may be padded with them. Text that
// is all blank comes back empty.
std::string Trimmed(std::string s) {
  const auto blank = [](unsigned char c) { return std::isspace(c) || c == 0; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t start = 0;
  while (start < s.size() && blank(static_cast<unsigned char>(s[start]))) ++start;
  return s.substr(start);
}

// Cameras fill the description with their own name or a fixed phrase.
bool IsCameraDescription(const std::string& text, const std::string& make,
                         const std::string& model) {
  // Compared whole with Lower(text), so they stand in lower case here: "Picture" is dropped,
  // "Picture of Anna" is kept.
  static const char* const phrases[] = {
      "sony dsc", "exif_jpeg_picture", "default", "image", "picture", "jpeg", "photo", "camera"};
  const std::string lower = Lower(text);
  if (lower == Lower(make) || lower == Lower(model)) return true;
  if (lower.find("digital camera") != std::string::npos ||
      lower.find("digital still camera") != std::string::npos)
    return true;
  return std::any_of(std::begin(phrases), std::end(phrases),
                     [&](const char* p) { return lower == p; });
}

// Empty when the entry is missing or is not ASCII, so callers need no test of their own. strnlen
// stops at the entry's size, because the text may lack its closing zero.
std::string EntryText(ExifData* exif, ExifIfd ifd, ExifTag tag) {
  ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], tag);
  if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->data == nullptr) return {};
  const char* text = reinterpret_cast<const char*>(entry->data);
  return Trimmed(std::string(text, strnlen(text, entry->size)));
}

struct TExifDeleter {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};

// The five XML escapes and numeric character references, as UTF-8.
std::string XmlText(const std::string& raw) {
  // One pass, and what is written is not read again: "&amp;lt;" becomes "&lt;", not "<".
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const size_t end = raw.find(';', i);
    // A semicolon more than 10 characters on is taken as ordinary text, and the ampersand stays as
    // it is. "&#x1F600;" has its semicolon at 8.
    if (end == std::string::npos || end - i > 10) {
      out += raw[i];
      continue;
    }
    const std::string name = raw.substr(i + 1, end - i - 1);
    static const std::pair<const char*, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool done = false;
    for (const auto& [n, c] : named)
      if (name == n) out += c, done = true;
    if (!done && name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const unsigned long code = std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
      // strtoul gives 0 when there are no digits, so "&#x;" fails here and stays as written.
      // Unicode ends at 0x10FFFF.
      if (code > 0 && code < 0x110000) {
        if (code < 0x80) {
          out += char(code);
        } else if (code < 0x800) {
          // Two bytes of UTF-8, the upper bits first: 0xE9 gives C3 A9. The branches below do the
          // same with three and four bytes, 0x20AC giving E2 82 AC.
          out += char(0xC0 | (code >> 6)), out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
          out += char(0xE0 | (code >> 12)), out += char(0x80 | ((code >> 6) & 0x3F));
          out += char(0x80 | (code & 0x3F));
        } else {
          out += char(0xF0 | (code >> 18)), out += char(0x80 | ((code >> 12) & 0x3F));
          out += char(0x80 | ((code >> 6) & 0x3F)), out += char(0x80 | (code & 0x3F));
        }
        done = true;
      }
    }
    // Puts out just the ampersand; the loop then copies the rest, so "&nbsp;" comes through
    // unchanged.
    if (!done) {
      out += raw[i];
      continue;
    }
    // The loop's own ++i then steps over the semicolon.
    i = end;
  }
  return out;
}

}  // namespace

std::optional<TPhotoDate> ParseExifDate(const std::string& text) {
  TPhotoDate d;
  char tail = 0;
  // Exactly six conversions: fewer means an incomplete date, and a seventh means that text follows
  // the seconds.
  if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &d.Year, &d.Month, &d.Day, &d.Hour,
                  &d.Minute, &d.Second, &tail) != 6)
    return std::nullopt;
  // "0000:00:00 00:00:00" converts well but falls here on its year. %2d accepts a minus sign,
  // hence the tests below 0, and second 60 admits a leap second. The day is not checked against
  // its month.
  if (d.Year < 1800 || d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Day > 31 || d.Hour > 23 ||
      d.Minute > 59 || d.Second > 60 || d.Hour < 0 || d.Minute < 0 || d.Second < 0)
    return std::nullopt;
  return d;
}

void ReadExifFacts(const uint8_t* data, size_t size, TPhotoFacts& facts) {
  static const uint8_t lead[6] = {'E', 'x', 'i', 'f', 0, 0};
  // libexif takes a block only with its lead.
  std::vector<uint8_t> block;
  // The copy lives in block, declared outside this branch because data points into it until
  // libexif has parsed it.
  if (size < sizeof lead || std::memcmp(data, lead, sizeof lead) != 0) {
    block.assign(lead, lead + sizeof lead);
    block.insert(block.end(), data, data + size);
    data = block.data();
    size = block.size();
  }
  const std::unique_ptr<ExifData, TExifDeleter> exif(
      exif_data_new_from_data(data, static_cast<unsigned int>(size)));
  if (!exif) return;
  if (facts.Title.empty()) {
    const std::string description = EntryText(exif.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION);
    if (!description.empty() &&
        !IsCameraDescription(description, EntryText(exif.get(), EXIF_IFD_0, EXIF_TAG_MAKE),
                             EntryText(exif.get(), EXIF_IFD_0, EXIF_TAG_MODEL)))
      facts.Title = description;
  }
  // The moment of exposure comes first; the moment of digitizing stands in when that is missing or
  // unusable.
  if (!facts.Taken) {
    facts.Taken = ParseExifDate(EntryText(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL));
    if (!facts.Taken)
      facts.Taken =
          ParseExifDate(EntryText(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED));
  }
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // The size test covers the two bytes exif_get_short reads. The block's byte order decides their
  // meaning: 00 06 is 6 in big-endian, 06 00 in little-endian. Values outside 1..8 leave the
  // orientation as it was.
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) {
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    if (value >= 1 && value <= 8) facts.Orientation = value;
  }
}

void ReadXmpFacts(const char* data, size_t size, TPhotoFacts& facts) {
  const std::string xmp(data, size);
  // <dc:title><rdf:Alt><rdf:li xml:lang="x-default">The title</rdf:li>...
  const size_t title = xmp.find("<dc:title");
  if (title == std::string::npos) return;
  const size_t end = xmp.find("</dc:title>", title);
  const size_t item = xmp.find("<rdf:li", title);
  // An item behind the closing tag belongs to another property. Without a closing tag end is npos,
  // which no item exceeds, so a cut-off packet can still give its title.
  if (item == std::string::npos || item > end) return;
  // Searched from the item on, so attributes such as xml:lang are passed over. The first item is
  // taken, whatever its language.
  const size_t open = xmp.find('>', item);
  const size_t close = xmp.find("</rdf:li>", item);
  if (open == std::string::npos || close == std::string::npos || open > close) return;
  const std::string text = Trimmed(XmlText(xmp.substr(open + 1, close - open - 1)));
  if (!text.empty()) facts.Title = text;
}

TPhotoFacts JpegPhotoFacts(const uint8_t* data, size_t size) {
  TPhotoFacts facts;
  std::string xmpTitle;
  static const char xmpLead[] = "http://ns.adobe.com/xap/1.0/";  // with its zero
  // A JPEG stream starts with FF D8; anything else gives empty facts.
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return facts;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) break;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the first scan: no more metadata
    // The length counts its own two bytes but not the marker: 00 10 is 16, so the body has 14
    // bytes and the next marker lies 18 further on. Below 2, bodySize would wrap around.
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (length < 2 || at + 2 + length > size) break;
    const uint8_t* body = data + at + 4;
    const size_t bodySize = length - 2;
    if (marker == 0xE1) {
      // EXIF and XMP share marker E1 and are told apart by their lead. The EXIF lead is passed on,
      // since ReadExifFacts expects it; the XMP one is cut off with its zero.
      if (bodySize > 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
        ReadExifFacts(body, bodySize, facts);
      } else if (bodySize > sizeof xmpLead && std::memcmp(body, xmpLead, sizeof xmpLead) == 0) {
        TPhotoFacts xmp;
        ReadXmpFacts(reinterpret_cast<const char*>(body) + sizeof xmpLead,
                     bodySize - sizeof xmpLead, xmp);
        xmpTitle = xmp.Title;
      }
    }
    at += 2 + length;
  }
  if (!xmpTitle.empty()) facts.Title = xmpTitle;
  return facts;
}
