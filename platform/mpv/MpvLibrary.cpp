#include "MpvLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "MediaControls.h"

namespace {

// The sound libraries the engine tries print their complaints themselves
// (no sound server, no sound card), past the engine's own log.
void SilenceSoundLibraries() { setenv("PIPEWIRE_DEBUG", "0", 0); }

void SilentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
  // Loaded with the engine, if at all.
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) return;
  using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto setHandler =
          reinterpret_cast<int (*)(THandler)>(dlsym(alsa, "snd_lib_error_set_handler")))
    setHandler(&SilentAlsaHandler);
  dlclose(alsa);
}

struct TLoaded {
  TMpvApi Api;
  std::string Error;  // empty when Api is complete
};

TLoaded Load() {
  TLoaded loaded;
  // Version 2 is the current interface; 1 from 1.108 on already has every
  // function and event field used here.
  // Before the engine starts any thread that could read the environment.
  if (!MediaLogLevel()) SilenceSoundLibraries();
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
  if (!MediaLogLevel()) SilenceAlsa();
  return loaded;
}

}  // namespace

const char* MediaLogLevel() {
  const char* wanted = std::getenv("SAVER_MEDIA_LOG");
  if (!wanted || !*wanted) return nullptr;
  for (const char* level : {"fatal", "error", "warn", "info", "status", "v", "debug", "trace"})
    if (std::strcmp(wanted, level) == 0) return level;
  return "info";
}

const TMpvApi& MpvApi() {
  static std::once_flag once;
  static TLoaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.Error.empty()) throw EControlUnavailable(loaded.Error);
  return loaded.Api;
}
