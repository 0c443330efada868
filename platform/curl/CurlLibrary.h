#pragma once
// libcurl, loaded when the first downloader is made. Linked into the player,
// it and its two dozen libraries (TLS, Kerberos, LDAP ...) would be loaded
// and bound at every start, before the first frame, also for the many shows
// that never fetch a picture.

// The library's calls go through pointers: its type-checking macros would
// take them for the functions themselves.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "RuntimeLibrary.h"

// The library functions the downloader calls, under the library's own names.
#define SAVER_CURL_FUNCTIONS(X) \
  X(curl_global_init)           \
  X(curl_version_info)          \
  X(curl_easy_init)             \
  X(curl_easy_cleanup)          \
  X(curl_easy_setopt)           \
  X(curl_easy_getinfo)          \
  X(curl_multi_init)            \
  X(curl_multi_cleanup)         \
  X(curl_multi_add_handle)      \
  X(curl_multi_remove_handle)   \
  X(curl_multi_perform)         \
  X(curl_multi_poll)            \
  X(curl_multi_wakeup)          \
  X(curl_multi_info_read)       \
  X(curl_slist_append)          \
  X(curl_slist_free_all)

struct TCurlApi {
  SAVER_CURL_FUNCTIONS(SAVER_LIBRARY_MEMBER)
};

// The library, loaded and initialised once per process and kept until it
// ends. Raises std::runtime_error when it is missing or lacks a function.
const TCurlApi& CurlApi();
