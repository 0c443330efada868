#pragma once
// Libraries the player loads when it first needs them rather than at every
// start: a table of the library's functions under their own names, filled
// once per process. A library that is missing, or lacks a function, leaves
// an empty table and says why.

#include <dlfcn.h>

#include <initializer_list>
#include <mutex>
#include <string>

// For a table's list of functions: one member per function, of the type the
// library's header declares.
#define SAVER_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;

// Inside a loader, for the same list: fills loaded.Api from loaded.Handle;
// `complete` turns false at a missing function.
#define SAVER_LIBRARY_RESOLVE(name)                                                   \
  loaded.Api.name = reinterpret_cast<decltype(&::name)>(dlsym(loaded.Handle, #name)); \
  complete = complete && loaded.Api.name;

template <class TApi>
struct TRuntimeLibrary {
  TApi Api;
  void* Handle = nullptr;
  std::string Error;  // empty when Api is complete

  // Opens the first of the names that loads. It is never closed: a library's
  // global state and threads may outlive any one user of it.
  bool Open(std::initializer_list<const char*> names, const std::string& missing) {
    for (const char* name : names)
      if ((Handle = dlopen(name, RTLD_NOW | RTLD_LOCAL))) return true;
    const char* reason = dlerror();
    Error = missing + ": " + (reason ? reason : "");
    return false;
  }
  TRuntimeLibrary& Fail(const std::string& why) {
    Api = {};
    Error = why;
    return *this;
  }
};

// Runs the loader once per process; every later call gets its result.
template <class TApi>
const TRuntimeLibrary<TApi>& LoadOnce(TRuntimeLibrary<TApi> (*load)()) {
  static std::once_flag once;
  static TRuntimeLibrary<TApi> loaded;
  std::call_once(once, [load] { loaded = load(); });
  return loaded;
}
