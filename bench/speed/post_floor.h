#pragma once

#include <string>

// The bare HTTP exchange of a transfer: one libcurl easy POST of `body` to
// `url` with a handle made for the call, as the library makes one, libcurl's
// default content type, the library's User-Agent, connect and stall limits,
// and the answer body collected in *answer. Throws
// std::runtime_error when the exchange fails or the status is not 200.
void postFloor(const std::string& url, const std::string& body, std::string* answer);
