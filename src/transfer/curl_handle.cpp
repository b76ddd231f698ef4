#include "transfer/curl_handle.h"

#include <mutex>

CurlHandle makeCurlHandle() {
  // libcurl's global initialisation is not safe to run from two threads at
  // once; curl_easy_init would run it unguarded on first use.
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return CurlHandle(curl_easy_init());
}
