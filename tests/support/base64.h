#pragma once

#include <string>

// Base64 as the tests, fuzz targets and the speed program write and read it,
// coded here from the alphabet rather than taken from the library under test
// or from OpenSSL, so that a fault in either cannot hide in its own check.

// `bytes` in one line, "=" padded.
std::string toBase64Line(const std::string& bytes);
// The same in lines of 64 characters with a line feed between them (none at
// the end), as the library writes DER.
std::string toBase64Lines(const std::string& bytes);

// The bytes of a strict Base64 text: whole groups of four characters of the
// standard alphabet, "=" only as the padding of the last group, the unused
// bits behind the last byte zero. A single line feed may stand between two
// groups (the library and the openssl tool write lines of 64 characters) and
// at the end. False, with `bytes` unspecified, for anything else.
bool decodeStrictBase64(const std::string& text, std::string* bytes);

// The same; throws std::runtime_error when `text` is no strict Base64.
std::string fromBase64(const std::string& text);
