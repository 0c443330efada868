/*
 * Loads libcurl on first use; a failed load is kept, so every later CurlApi call throws the same
 * error.
 */
#include "CurlLibrary.h"

#include <stdexcept>

namespace {

TRuntimeLibrary<TCurlApi> Load() {
  TRuntimeLibrary<TCurlApi> loaded;
  if (!loaded.Open({"libcurl.so.4"}, "libcurl is not installed")) return loaded;
  bool complete = true;
  SAVER_CURL_FUNCTIONS(SAVER_LIBRARY_RESOLVE)
  if (!complete) return loaded.Fail("The installed libcurl is too old");
  // Called only once the table is complete: before that this pointer may be null.
  loaded.Api.curl_global_init(CURL_GLOBAL_DEFAULT);
  return loaded;
}

}  // namespace

const TCurlApi& CurlApi() {
  const TRuntimeLibrary<TCurlApi>& loaded = LoadOnce(&Load);
  if (!loaded.Error.empty()) throw std::runtime_error(loaded.Error);
  return loaded.Api;
}
