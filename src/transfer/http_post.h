#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>

#include "frame/settings.h"
#include "frame/tolma_string.h"

// libcurl's error text buffer (CURL_ERROR_SIZE plus one), zero-filled by the
// owner before the first exchange.
constexpr std::size_t kErrorBufferSize = CURL_ERROR_SIZE + 1;

// One HTTP POST of the NUL-terminated `body` (a null body sends the empty
// text) to http://host:port/path, through the proxy that `settings` name,
// under the limits of exchange_limits.h. `answer` is emptied first and then
// receives the answer body as text. Returns libcurl's result code unchanged;
// a failed exchange leaves libcurl's error text in `errorBuffer`
// (kErrorBufferSize bytes). Statuses of 400 and more fail with 22. Throws
// std::bad_alloc when the heap could not hold the answer.
int httpPost(CURL* handle, const Settings& settings, const char* host, int32_t port, const char* path, const char* body,
             TOLMAString& answer, char* errorBuffer);

// Where libcurl's write callback puts the answer, and whether the heap ran
// out while it grew.
struct AnswerSink {
  TOLMAString& answer;
  bool exhausted;
};

// libcurl's write callback: appends the piece to the answer of the
// AnswerSink at `sink` (up to a NUL inside the piece) and returns
// size * count. Only when the answer cannot grow does it mark the sink
// exhausted and return 0, so that libcurl ends the exchange instead of an
// exception crossing libcurl.
std::size_t appendAnswer(char* data, std::size_t size, std::size_t count, void* sink);
