#include "MpvLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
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

TRuntimeLibrary<TMpvApi> Load() {
  TRuntimeLibrary<TMpvApi> loaded;
  // Before the engine starts any thread that could read the environment.
  if (!MediaLogLevel()) SilenceSoundLibraries();
  // Version 2 is the current interface; 1 from 1.108 on already has every
  // function and event field used here.
  if (!loaded.Open({"libmpv.so.2", "libmpv.so.1"}, "The media engine is not installed"))
    return loaded;
  bool complete = true;
  SAVER_MPV_FUNCTIONS(SAVER_LIBRARY_RESOLVE)
  const unsigned long version = complete ? loaded.Api.mpv_client_api_version() : 0;
  if (!complete || version < MPV_MAKE_VERSION(1, 108) || version >= MPV_MAKE_VERSION(3, 0))
    return loaded.Fail("The installed media engine is too old or of an unknown kind");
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
  const TRuntimeLibrary<TMpvApi>& loaded = LoadOnce(&Load);
  if (!loaded.Error.empty()) throw EControlUnavailable(loaded.Error);
  return loaded.Api;
}
