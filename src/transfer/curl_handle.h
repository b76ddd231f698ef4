#pragma once

#include <curl/curl.h>

#include <memory>

// Owner of a libcurl easy handle; a null handle (libcurl failed to
// initialise) is kept as it is, since every call on it fails cleanly.
struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlEasyCleanup>;

// A fresh easy handle; the first one of the process also runs libcurl's
// global initialisation, once, even when several threads ask at once.
CurlHandle makeCurlHandle();
