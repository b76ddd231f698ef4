#include "utf8.h"

Utf8Sequence readUtf8Sequence(const std::string& text, size_t at) {
  Utf8Sequence sequence;
  sequence.length = 1;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    sequence.valid = true;
    sequence.codePoint = lead;
    return sequence;
  }
  // The number of continuation bytes and the range the first of them must
  // lie in, which rules out overlong forms, surrogates and values above
  // U+10FFFF.
  size_t continuations = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
    value = lead & 0x07u;
  } else {
    return sequence;  // a continuation byte, C0, C1 or F5-FF
  }
  for (size_t taken = 1; taken <= continuations; ++taken) {
    if (at + taken >= text.size()) {
      return sequence;
    }
    const auto byte = static_cast<unsigned char>(text[at + taken]);
    if (byte < low || byte > high) {
      return sequence;
    }
    value = (value << 6) | (byte & 0x3Fu);
    sequence.length = taken + 1;
    low = 0x80;
    high = 0xBF;
  }
  sequence.valid = true;
  sequence.codePoint = value;
  return sequence;
}

void appendUtf8(char32_t codePoint, std::string* out) {
  if (codePoint < 0x80) {
    out->push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}
