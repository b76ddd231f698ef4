#include "transfer/proxy_login.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A text that libcurl made for us. Those made here may hold the
// credentials, so each is wiped before libcurl takes its block back.
struct CurlFree {
  void operator()(char* text) const {
    OPENSSL_cleanse(text, std::strlen(text));
    curl_free(text);
  }
};
using CurlText = std::unique_ptr<char, CurlFree>;

struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;

// Every byte but letters, digits and "-._~" as %XX.
CurlText percentEncoded(const char* text) {
  CurlText encoded(curl_easy_escape(nullptr, text, static_cast<int>(std::strlen(text))));
  if (!encoded) {
    throw std::bad_alloc();
  }
  return encoded;
}

// Whether decoding `text` again would change it.
bool decodesFurther(const char* text) {
  for (const char* at = std::strchr(text, '%'); at != nullptr; at = std::strchr(at + 1, '%')) {
    if (std::isxdigit(static_cast<unsigned char>(at[1])) && std::isxdigit(static_cast<unsigned char>(at[2]))) {
      return true;
    }
  }
  return false;
}

bool holdsControlCharacter(const char* text) {
  for (; *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) < 0x20) {
      return true;
    }
  }
  return false;
}

bool isPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  const bool present = curl_url_get(url, part, &text, 0) == CURLUE_OK;
  const CurlText owner(text);
  return present;
}

// `proxyServer` as an http:// URL with the encoded credentials as its user
// part, parsed as libcurl parses a proxy text; null where libcurl would not
// take the credentials from it or would name the text in an error message.
CurlText proxyUrlWith(const char* proxyServer, const char* encodedUser, const char* encodedPassword) {
  CurlUrl url(curl_url());
  if (!url) {
    throw std::bad_alloc();
  }
  if (curl_url_set(url.get(), CURLUPART_URL, proxyServer, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK) {
    return nullptr;
  }
  char* schemeText = nullptr;
  const bool gotScheme = curl_url_get(url.get(), CURLUPART_SCHEME, &schemeText, 0) == CURLUE_OK;
  const CurlText scheme(schemeText);
  if (!gotScheme) {
    throw std::bad_alloc();
  }
  const bool http = curl_strequal(scheme.get(), "http") != 0;
  if (!http || isPart(url.get(), CURLUPART_USER) || isPart(url.get(), CURLUPART_PASSWORD)) {
    return nullptr;
  }
  char* text = nullptr;
  if (curl_url_set(url.get(), CURLUPART_USER, encodedUser, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PASSWORD, encodedPassword, 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
    throw std::bad_alloc();
  }
  return CurlText(text);
}

}  // namespace

ProxyLogin proxyLogin(const char* proxyServer, const char* user, const char* password) {
  const CurlText encodedUser = percentEncoded(user);
  const CurlText encodedPassword = percentEncoded(password);
  ProxyLogin login;
  if ((decodesFurther(user) || decodesFurther(password)) && !holdsControlCharacter(user) &&
      !holdsControlCharacter(password)) {
    if (const CurlText url = proxyUrlWith(proxyServer, encodedUser.get(), encodedPassword.get())) {
      login.proxy.assign(url.get());
      return login;
    }
  }
  login.proxy.assign(proxyServer);
  login.userPassword.append(encodedUser.get()).append(":").append(encodedPassword.get());
  return login;
}
