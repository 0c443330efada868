// libFuzzer target for the rules of fetching a picture by address: the file
// name made from a server's content type and the split of an address. The
// first byte of the input tells how many of the rest are the content type;
// the others are the address. A name, when one is given, must be one plain
// name inside the download folder, made of the media type alone; an address,
// once split, must give a request whose split is the same host and scheme,
// with nothing in its path a server or parser would refuse raw.

#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "RemotePicture.h"

namespace {

bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '+' || c == '-';
}

void CheckFileName(std::string_view contentType) {
  const std::optional<std::string> name = DownloadFileName(contentType);
  if (!name) return;
  Check(!name->empty() && name->size() <= MaxDownloadNameLength);
  for (const char c : *name) Check(Allowed(c));
  Check(name->front() != '.' && name->find("..") == std::string::npos);
  // The media type itself, one of its dots the "/" it had, stands before any
  // parameter; and the parameters never change the name.
  const std::string_view type = contentType.substr(0, contentType.find(';'));
  bool found = false;
  for (size_t dot = name->find('.'); dot != std::string::npos && !found;
       dot = name->find('.', dot + 1)) {
    std::string slashed = *name;
    slashed[dot] = '/';
    found = type.find(slashed) != std::string_view::npos;
  }
  Check(found);
  Check(DownloadFileName(std::string(type) + "; charset=binary") == name);
}

void CheckAddress(std::string_view url) {
  const std::optional<TRemoteAddress> address = SplitAddress(url);
  if (!address) return;
  Check(!address->Host.empty() && !address->Path.empty() && address->Path.front() == '/');
  const std::string request = RequestURL(*address);
  for (const char c : request) Check(uint8_t(c) > 0x20 && uint8_t(c) < 0x7F);
  const std::optional<TRemoteAddress> again = SplitAddress(request);
  Check(again && again->Host == address->Host && again->Secure == address->Secure);
  Check(RequestURL(*again) == request);  // encoding twice changes nothing more
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view contentType = input.substr(0, data[0]);
  const std::string_view url = input.substr(contentType.size());
  CheckFileName(contentType);
  Check(IsImageContentType(contentType) == IsImageContentType(std::string(contentType) + "x"));
  CheckAddress(url);
  return 0;
}
