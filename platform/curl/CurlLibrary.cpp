#include "CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace {

struct TLoaded {
  TCurlApi Api;
  std::string Error;  // empty when Api is complete
};

TLoaded Load() {
  TLoaded loaded;
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = dlerror();
    loaded.Error = std::string("libcurl is not installed: ") + (reason ? reason : "");
    return loaded;
  }
  // Never closed: the library keeps global state of its own.
  bool complete = true;
#define SAVER_CURL_RESOLVE(name)                                                \
  loaded.Api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  complete = complete && loaded.Api.name;
  SAVER_CURL_FUNCTIONS(SAVER_CURL_RESOLVE)
#undef SAVER_CURL_RESOLVE
  if (!complete) {
    loaded.Error = "The installed libcurl is too old";
    loaded.Api = {};
    return loaded;
  }
  loaded.Api.curl_global_init(CURL_GLOBAL_DEFAULT);
  return loaded;
}

}  // namespace

const TCurlApi& CurlApi() {
  static std::once_flag once;
  static TLoaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.Error.empty()) throw std::runtime_error(loaded.Error);
  return loaded.Api;
}
