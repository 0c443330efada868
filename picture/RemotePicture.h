#pragma once
// The rules of fetching a picture by web address, apart from any transfer:
// how an address is split into host and path, which responses count as a
// picture, and which file a picture is saved to. Plain functions, so the
// downloader, the tests and the fuzzer share them.

#include <optional>
#include <string>
#include <string_view>

struct TRemoteAddress {
  bool Secure = false;  // "https://" was given
  std::string Host;     // may carry a port: "example.org:8080"
  std::string Path;     // from the first "/" on, query included
};

// A leading "http://" or "https://" (any letter case) is removed; the host is
// the text before the first "/", the path the rest from that "/" on. Empty
// when there is no "/" (no host), the host is empty, or the host holds a
// character no host name, address or port has (a user name, another scheme).
std::optional<TRemoteAddress> SplitAddress(std::string_view url);

// The address handed to the transfer: scheme, host and the path with spaces,
// control characters and bytes above 127 percent-encoded, which servers
// expect and some parsers refuse raw.
std::string RequestURL(const TRemoteAddress& address);

// True when the content type, in upper case, contains "IMAGE/".
bool IsImageContentType(std::string_view contentType);

// Longest file name DownloadFileName gives.
constexpr size_t MaxDownloadNameLength = 100;

// The name of the saved picture: the media type without its parameters, the
// first "/" turned into "." (image/jpeg gives image.jpeg). The type comes
// from a server, so anything but one plain name inside the folder is refused
// (empty result): characters other than letters, digits, ".", "+" and "-",
// an empty type or subtype, "..", a leading ".", more than
// MaxDownloadNameLength characters.
std::optional<std::string> DownloadFileName(std::string_view contentType);
