#include "transfer/http_post.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "frame/settings.h"
#include "transfer/exchange_limits.h"
#include "transfer/proxy_login.h"

namespace {

// Before a piece that does not fit, the answer's room is at least doubled:
// a long answer arrives in thousands of pieces, and growing by the piece
// alone would move the whole answer each time on a heap that cannot grow a
// block in place. Past what a TOLMAString holds, the append itself refuses.
void makeRoomAhead(TOLMAString& answer, std::size_t piece) {
  const int64_t needed = int64_t{answer.length()} + static_cast<int64_t>(piece) + 1;
  if (needed + 1 < answer.capacity()) {
    return;
  }
  const int64_t room =
      std::min(std::max<int64_t>(needed, int64_t{answer.capacity()} * 2), int64_t{TOLMAString::kMostBytes});
  if (room >= needed) {
    answer.reserve(static_cast<int32_t>(room));
  }
}

}  // namespace

std::size_t appendAnswer(char* data, std::size_t size, std::size_t count, void* sink) {
  AnswerSink& target = *static_cast<AnswerSink*>(sink);
  const std::size_t bytes = size * count;
  try {
    makeRoomAhead(target.answer, bytes);
    target.answer.appendRange(data, data + bytes);
  } catch (const std::bad_alloc&) {
    target.exhausted = true;
    return 0;
  }
  return bytes;
}

namespace {

// libcurl keeps its own copy of a text option; a copy the heap cannot hold
// is an exhausted heap, not a send that fails later for want of a URL.
void setCopiedText(CURL* handle, CURLoption option, const char* text) {
  if (curl_easy_setopt(handle, option, text) == CURLE_OUT_OF_MEMORY) {
    throw std::bad_alloc();
  }
}

}  // namespace

int httpPost(CURL* handle, const Settings& current, const char* host, int32_t port, const char* path, const char* body,
             TOLMAString& answer, char* errorBuffer) {
  std::vector<char> url(std::strlen(host) + std::strlen(path) + 50);
  std::snprintf(url.data(), url.size(), "http://%s:%d%s", host, port, path);

  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendAnswer);
  answer.assign("");
  AnswerSink sink{answer, false};
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  setCopiedText(handle, CURLOPT_URL, url.data());
  if (current.proxyServer.length() > 0) {
    const bool withCredentials = current.proxyUser.length() > 0;
    const ProxyLogin login =
        withCredentials ? proxyLogin(current.proxyServer.text(), current.proxyUser.text(), current.proxyPwd.text())
                        : ProxyLogin{current.proxyServer, TOLMAString()};
    setCopiedText(handle, CURLOPT_PROXY, login.proxy.text());
    curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(std::atoi(current.proxyPort.text())));
    if (withCredentials) {
      // Where the proxy text carries the credentials, none may stay set from
      // an earlier exchange on the handle: libcurl would decode those again
      // on every connection.
      setCopiedText(handle, CURLOPT_PROXYUSERPWD,
                    login.userPassword.length() > 0 ? login.userPassword.text() : nullptr);
      curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
  }
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body != nullptr ? body : "");
  setCopiedText(handle, CURLOPT_USERAGENT, "TOLMA");
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, exchange_limits::kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, exchange_limits::kStallBytesPerSecond);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, exchange_limits::kStallSeconds);
  // No signals: libcurl would otherwise set and restore the process-wide
  // SIGPIPE disposition around each exchange, which races between threads.
  // Sockets are written without raising SIGPIPE either way.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);

  // libcurl copies the URL, the proxy and the credentials; the body it reads
  // in place.
  const CURLcode result = curl_easy_perform(handle);
  // A write error of our own making is an exhausted heap, not a failed send.
  if (sink.exhausted) {
    throw std::bad_alloc();
  }
  return static_cast<int>(result);
}
