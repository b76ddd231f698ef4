#include "transfer/curl_handle.h"

#include <mutex>

#include "platform/unload.h"

CurlHandle makeCurlHandle() {
  // libcurl's global initialisation is not safe to run from two threads at
  // once; curl_easy_init would run it unguarded on first use. It is undone
  // only when the library is unloaded from a running process.
  static std::once_flag initialised;
  std::call_once(initialised, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
      platform::releaseAtUnload([](void*) { curl_global_cleanup(); }, nullptr);
    }
  });
  return CurlHandle(curl_easy_init());
}
