#include "MpvLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "MediaControls.h"

namespace {

struct TLoaded {
  TMpvApi Api;
  std::string Error;  // empty when Api is complete
};

TLoaded Load() {
  TLoaded loaded;
  // Version 2 is the current interface; 1 from 1.108 on already has every
  // function and event field used here.
  void* library = nullptr;
  for (const char* name : {"libmpv.so.2", "libmpv.so.1"})
    if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
  if (!library) {
    const char* reason = dlerror();
    loaded.Error = std::string("The media engine is not installed: ") + (reason ? reason : "");
    return loaded;
  }
  // Never closed: the engine's threads and codecs may outlive any one control.
  bool complete = true;
#define SAVER_MPV_RESOLVE(name)                                                 \
  loaded.Api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  complete = complete && loaded.Api.name;
  SAVER_MPV_FUNCTIONS(SAVER_MPV_RESOLVE)
#undef SAVER_MPV_RESOLVE
  const unsigned long version = complete ? loaded.Api.mpv_client_api_version() : 0;
  if (!complete || version < MPV_MAKE_VERSION(1, 108) || version >= MPV_MAKE_VERSION(3, 0)) {
    loaded.Error = "The installed media engine is too old or of an unknown kind";
    loaded.Api = {};
  }
  return loaded;
}

}  // namespace

const TMpvApi& MpvApi() {
  static std::once_flag once;
  static TLoaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.Error.empty()) throw EControlUnavailable(loaded.Error);
  return loaded.Api;
}
