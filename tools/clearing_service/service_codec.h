#pragma once

#include <string>

// Base64 and gzip for the service, on OpenSSL and zlib directly, so that the
// service checks the library instead of sharing its code.

// Base64 in lines of 64 characters, no line end after the last.
std::string encodeBase64Lines(const std::string& bytes);
// Skips blanks and line ends; false on anything else outside the alphabet.
bool decodeBase64Text(const std::string& text, std::string* bytes);

std::string gzipMember(const std::string& text);
// False unless the whole first member inflates cleanly.
bool gunzipMember(const std::string& member, std::string* text);
