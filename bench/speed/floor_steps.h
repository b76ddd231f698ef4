#pragma once

#include <cstddef>
#include <string>

#include "bare_crypto.h"

// Steps the answer and decode floors share, each in one pass into one
// buffer. Each throws std::runtime_error naming `floor` when it fails.

// Base64 text decoded with EVP_DecodeUpdate, which skips line feeds.
RawBlock base64Decoded(const char* floor, const char* text, std::size_t length, std::size_t* size);

// One gzip member inflated into one buffer of its ISIZE plus one byte.
RawBlock inflated(const char* floor, const unsigned char* member, std::size_t size, std::size_t* textSize);

// The text between the first `open` marker and the first `close` marker
// behind it, as [*begin, *end); throws when either is missing.
void findPart(const char* floor, const std::string& document, const char* open, const char* close, std::size_t* begin,
              std::size_t* end);

// The document with [begin, end) replaced by the `size` bytes of `text`,
// written once.
std::string spliced(const std::string& document, std::size_t begin, std::size_t end, const unsigned char* text,
                    std::size_t size);
