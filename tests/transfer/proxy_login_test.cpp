// Which way the proxy credentials go to libcurl, and that libcurl's own
// decoding of either way gives back the bytes as set.
#include "transfer/proxy_login.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct LoginCase {
  const char* what;
  const char* proxyServer;
  const char* user;
  const char* password;
  // The expected texts for CURLOPT_PROXY and CURLOPT_PROXYUSERPWD.
  const char* proxy;
  const char* userPassword;
};

const LoginCase kCases[] = {
    {"plain credentials", "127.0.0.1", "kuehn", "geheim", "127.0.0.1", "kuehn:geheim"},
    {"colon, at sign, blank and lone percent", "127.0.0.1", "buero:kuehn@a b", "97%ig:", "127.0.0.1",
     "buero%3Akuehn%40a%20b:97%25ig%3A"},
    {"Latin-1 bytes", "127.0.0.1", "K\xfchn", "Gr\xfc\337e", "127.0.0.1", "K%FChn:Gr%FC%DFe"},
    {"empty password", "127.0.0.1", "kuehn", "", "127.0.0.1", "kuehn:"},
    {"%41 in the password rides in the proxy URL", "127.0.0.1:3128", "kuehn", "a%41b",
     "http://kuehn:a%2541b@127.0.0.1:3128/", ""},
    {"%25 in the user name rides in the proxy URL", "http://127.0.0.1", "kuehn%25", "x",
     "http://kuehn%2525:x@127.0.0.1/", ""},
    {"%41 in the user name and an empty password", "127.0.0.1", "kuehn%41", "", "http://kuehn%2541:@127.0.0.1/", ""},
    {"a proxy URL with credentials of its own stays as given", "http://owner:pw@127.0.0.1", "kuehn", "a%41b",
     "http://owner:pw@127.0.0.1", "kuehn:a%2541b"},
    {"a SOCKS proxy stays as given", "socks5://127.0.0.1", "kuehn", "a%41b", "socks5://127.0.0.1", "kuehn:a%2541b"},
    {"a control character keeps the credentials out of the URL", "127.0.0.1", "kuehn", "a%41\tb", "127.0.0.1",
     "kuehn:a%2541%09b"},
    {"a proxy text libcurl cannot parse stays as given", "127.0.0.1:99999", "kuehn", "a%41b", "127.0.0.1:99999",
     "kuehn:a%2541b"},
};

std::string decoded(const std::string& text) {
  int length = 0;
  char* bytes = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
  std::string result(bytes, static_cast<std::size_t>(length));
  curl_free(bytes);
  return result;
}

// A part of the proxy URL as libcurl takes it from a proxy text.
std::string urlPart(const std::string& url, CURLUPart part) {
  CURLU* handle = curl_url();
  char* text = nullptr;
  std::string result = "(none)";
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) == CURLUE_OK &&
      curl_url_get(handle, part, &text, CURLU_URLDECODE) == CURLUE_OK) {
    result = text;
  }
  curl_free(text);
  curl_url_cleanup(handle);
  return result;
}

TEST(ProxyLogin, HandsLibcurlTextsThatDecodeToTheCredentialsAsSet) {
  for (const LoginCase& row : kCases) {
    SCOPED_TRACE(row.what);
    const ProxyLogin login = proxyLogin(row.proxyServer, row.user, row.password);
    EXPECT_STREQ(login.proxy.text(), row.proxy);
    EXPECT_STREQ(login.userPassword.text(), row.userPassword);
    const std::string userPassword = login.userPassword.text();
    if (!userPassword.empty()) {
      // libcurl splits at the first colon, then decodes each part.
      const std::size_t colon = userPassword.find(':');
      EXPECT_EQ(decoded(userPassword.substr(0, colon)), row.user);
      EXPECT_EQ(decoded(userPassword.substr(colon + 1)), row.password);
    } else {
      EXPECT_EQ(urlPart(login.proxy.text(), CURLUPART_USER), row.user);
      EXPECT_EQ(urlPart(login.proxy.text(), CURLUPART_PASSWORD), row.password);
    }
  }
}

}  // namespace
