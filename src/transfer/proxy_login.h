#pragma once

#include "frame/tolma_string.h"

// How the proxy and its credentials are handed to libcurl.
//
// libcurl percent-decodes the "user:password" text of CURLOPT_PROXYUSERPWD
// and splits it at its first colon, so the user name and the password go in
// percent-encoded: what libcurl decodes is then exactly ProxyUser and
// ProxyPwd, a colon, '%' or '@' in them included.
//
// libcurl 7.88 decodes that text once more on every connection it sets up
// within one exchange (after a proxy's 407 the retry is such a connection),
// each time from the result of the decoding before. Credentials that hold no
// '%' followed by two hex digits come through that unchanged; the others
// would not, so for them the credentials ride in the proxy text as the user
// part of an http:// URL, which libcurl decodes once, from the text as
// given, on every connection.
//
// Both texts may hold the credentials and are secret strings (wiped before
// their memory is given back), as are the percent-encoded pieces that
// proxyLogin makes on the way.
struct ProxyLogin {
  // The text for CURLOPT_PROXY: ProxyServer as given, or the URL that
  // carries the credentials.
  TOLMAString proxy{Secrecy::kSecret};
  // The text for CURLOPT_PROXYUSERPWD: the percent-encoded user name, a
  // colon and the percent-encoded password. Empty when `proxy` carries the
  // credentials.
  TOLMAString userPassword{Secrecy::kSecret};
};

// The proxy text and credentials for `proxyServer` with `user` and
// `password`. The credentials stay in CURLOPT_PROXYUSERPWD where the proxy
// text cannot carry them: a text libcurl does not take as an http:// URL,
// one with credentials of its own (which libcurl uses in preference),
// or credentials with control characters (which libcurl refuses in a URL).
// Throws std::bad_alloc when the heap cannot hold the texts.
ProxyLogin proxyLogin(const char* proxyServer, const char* user, const char* password);
