#include "post_floor.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

struct EasyFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

}  // namespace

void postFloor(const std::string& url, const std::string& body, std::string* answer) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
  if (!handle) {
    throw std::runtime_error("post floor: curl_easy_init failed");
  }
  answer->clear();
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, answer);
  curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  // The request and the limits of the library's own exchange: the same
  // User-Agent, an HTTP error as a failure, the connect and stall limits.
  curl_easy_setopt(handle.get(), CURLOPT_USERAGENT, "TOLMA");
  curl_easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  const CURLcode result = curl_easy_perform(handle.get());
  long code = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &code);
  if (result != CURLE_OK) {
    throw std::runtime_error("post floor: the POST to " + url + " failed: " + curl_easy_strerror(result));
  }
  if (code != 200) {
    throw std::runtime_error("post floor: the POST to " + url + " was answered with HTTP status " +
                             std::to_string(code));
  }
}
