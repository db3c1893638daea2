// libcurl, loaded on the first call of one of its functions rather than at
// process start. Loading it with its thirty-odd libraries takes longer than
// a whole command-line run without "--db", so the program is not linked
// against it: these definitions stand in for the libcurl functions that
// http_client.cpp calls and forward each to the library, loaded once by its
// versioned name from the system's library path (as the dynamic linker would
// have found it at start). When it cannot be loaded, every call fails the
// way libcurl reports a failure (a null handle, CURLE_FAILED_INIT).
#define CURL_DISABLE_TYPECHECK 1  // the type-checking macros would rename the definitions
#include <curl/curl.h>

#include <cstdarg>

#include "core/platform/loaded_library.h"

namespace {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  bool loaded = false;
};

template <typename F>
bool bind(const reelwright::platform::LoadedLibrary& library, const char* name, F& out) {
  out = reinterpret_cast<F>(library.symbol(name));
  return out != nullptr;
}

CurlLibrary load() {
  CurlLibrary lib;
  // Never closed: handles and the connection cache live until the process ends.
  const auto loaded = reelwright::platform::LoadedLibrary::load("libcurl.so.4");
  if (!loaded) return lib;
  const reelwright::platform::LoadedLibrary& handle = *loaded;
  lib.loaded = bind(handle, "curl_global_init", lib.global_init) &&
               bind(handle, "curl_easy_init", lib.easy_init) &&
               bind(handle, "curl_easy_reset", lib.easy_reset) &&
               bind(handle, "curl_easy_cleanup", lib.easy_cleanup) &&
               bind(handle, "curl_easy_perform", lib.easy_perform) &&
               bind(handle, "curl_easy_setopt", lib.easy_setopt) &&
               bind(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
               bind(handle, "curl_slist_append", lib.slist_append) &&
               bind(handle, "curl_slist_free_all", lib.slist_free_all) &&
               bind(handle, "curl_free", lib.free) && bind(handle, "curl_url", lib.url) &&
               bind(handle, "curl_url_cleanup", lib.url_cleanup) &&
               bind(handle, "curl_url_get", lib.url_get) &&
               bind(handle, "curl_url_set", lib.url_set);
  return lib;
}

const CurlLibrary& curl_library() {
  // Immutable once built; the first caller loads it, thread-safely.
  static const CurlLibrary lib = load();
  return lib;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const auto& lib = curl_library();
  return lib.loaded ? lib.global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  const auto& lib = curl_library();
  return lib.loaded ? lib.easy_init() : nullptr;
}

void curl_easy_reset(CURL* curl) {
  if (curl) curl_library().easy_reset(curl);
}

void curl_easy_cleanup(CURL* curl) {
  if (curl) curl_library().easy_cleanup(curl);
}

CURLcode curl_easy_perform(CURL* curl) {
  const auto& lib = curl_library();
  return lib.loaded ? lib.easy_perform(curl) : CURLE_FAILED_INIT;
}

// libcurl takes one argument after the option, of the type its number range
// says, as it reads the argument itself.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  const auto& lib = curl_library();
  if (!lib.loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    code = lib.easy_setopt(curl, option, va_arg(args, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    code = lib.easy_setopt(curl, option, va_arg(args, curl_off_t));
  } else {
    // Object, function and blob pointers.
    code = lib.easy_setopt(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return code;
}

// Every information query takes one pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  const auto& lib = curl_library();
  if (!lib.loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return lib.easy_getinfo(curl, info, out);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const auto& lib = curl_library();
  return lib.loaded ? lib.slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (list) curl_library().slist_free_all(list);
}

void curl_free(void* p) {
  if (p) curl_library().free(p);
}

CURLU* curl_url(void) {
  const auto& lib = curl_library();
  return lib.loaded ? lib.url() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  if (url) curl_library().url_cleanup(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
  const auto& lib = curl_library();
  return lib.loaded ? lib.url_get(url, part, out, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  const auto& lib = curl_library();
  return lib.loaded ? lib.url_set(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
