/*
 * Checks and rewrites the text on both sides of a picture download, without doing any transfer. An
 * address is split and its host checked, and the resulting struct is then turned into the URL to
 * request; for the answer, the content type is tested and turned into a file name. The functions
 * share no state, and refused input gives an empty optional or false, not an exception.
 */
#include "RemotePicture.h"

#include <algorithm>

namespace {

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsPort(std::string_view port) {
  return !port.empty() && port.size() <= 5 &&
         std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name or IPv4 address, or a bracketed IPv6 address, each with an optional
// port. Anything else ("user@host", "ftp:") would make the transfer read the
// address differently from the split, so it has no host.
bool IsHost(std::string_view host) {
  std::string_view rest;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    // A position of 1 means "[]", brackets with nothing between them.
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view inner = host.substr(1, close - 1);
    const bool literal = std::all_of(inner.begin(), inner.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
             c == ':' || c == '.';
    });
    if (!literal) return false;
    rest = host.substr(close + 1);
  } else {
    // Without a colon, find gives npos and substr takes the whole host as the name.
    // "example.org:8080" splits into "example.org" and ":8080".
    const size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
      return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_';
    });
    if (name.empty() || !plain) return false;
    rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
  }
  return rest.empty() || (rest.front() == ':' && IsPort(rest.substr(1)));
}

}  // namespace

std::optional<TRemoteAddress> SplitAddress(std::string_view url) {
  TRemoteAddress address;
  if (StartsWithNoCase(url, "http://")) {
    url.remove_prefix(7);
  } else if (StartsWithNoCase(url, "https://")) {
    url.remove_prefix(8);
    address.Secure = true;
  }
  const size_t slash = url.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  address.Host = std::string(url.substr(0, slash));
  address.Path = std::string(url.substr(slash));
  if (!IsHost(address.Host)) return std::nullopt;
  return address;
}

std::string RequestURL(const TRemoteAddress& address) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string url = address.Secure ? "https://" : "http://";
  url += address.Host;
  for (const char c : address.Path) {
    // Plain char may be signed, so a byte such as 0xE9 could be negative and index outside Hex;
    // unsigned, it gives "%E9". A "%" passes unchanged, so a path already encoded is not encoded
    // twice.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      url += '%';
      url += Hex[byte >> 4];
      url += Hex[byte & 15];
    } else {
      url += c;
    }
  }
  return url;
}

bool IsImageContentType(std::string_view contentType) {
  std::string upper(contentType);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return upper.find("IMAGE/") != std::string::npos;
}

std::optional<std::string> DownloadFileName(std::string_view contentType) {
  // "image/jpeg; charset=binary" is still image/jpeg: the parameters would
  // only spoil the extension the decoder is chosen by.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!type.empty() && isBlank(type.front())) type.remove_prefix(1);
  while (!type.empty() && isBlank(type.back())) type.remove_suffix(1);

  const size_t slash = type.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size())
    return std::nullopt;
  std::string name(type);
  // Only the first slash is replaced, so a second one fails the character check below.
  // "image/svg+xml" becomes "image.svg+xml".
  name[slash] = '.';
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return IsAsciiAlnum(c) || c == '.' || c == '+' || c == '-';
  });
  if (!plain || name.size() > MaxDownloadNameLength || name.front() == '.' ||
      name.find("..") != std::string::npos)
    return std::nullopt;
  return name;
}
