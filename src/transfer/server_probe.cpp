#include "transfer/server_probe.h"

#include <cstring>

#include "transfer/curl_handle.h"
#include "transfer/http_post.h"

bool probeServer(const Settings& settings, const char* host, int32_t port) {
  CurlHandle handle = makeCurlHandle();
  TOLMAString answer;
  char errorBuffer[kErrorBufferSize] = {};
  const int result = httpPost(handle.get(), settings, host, port, "/Varnek2/serversnoop", "", answer, errorBuffer);
  return result == CURLE_OK && std::strstr(answer.text(), "Uhrzeit") != nullptr;
}
