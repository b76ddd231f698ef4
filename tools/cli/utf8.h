#pragma once

// UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF.

#include <cstddef>
#include <string>

struct Utf8Sequence {
  bool valid = false;
  char32_t codePoint = 0;  // when valid
  // The bytes taken: the whole sequence when valid; otherwise the maximal
  // subpart of an ill-formed sequence (at least 1), which one U+FFFD
  // stands for.
  size_t length = 0;
};

// The sequence that starts at text[at] (at < text.size()).
Utf8Sequence readUtf8Sequence(const std::string& text, size_t at);

void appendUtf8(char32_t codePoint, std::string* out);
