/*
 * Converts between bytes and Base64 by treating three bytes as one 24-bit number made of four
 * 6-bit values. Encoding builds a single line first and cuts it up only when lines are wanted.
 * Decoding walks the text group by group and stops at the first one that breaks the strict form;
 * fromBase64 turns that refusal into an exception.
 */
#include "support/base64.h"

#include <cstdint>
#include <stdexcept>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes the group of four characters at `group` onto `bytes`; `last` says
// whether padding may end it. False when the group is not strict.
bool decodeGroup(const char* group, bool last, std::string* bytes) {
  // Counts padding from the end: "QUJD" has 0, "QUI=" 1 and "QQ==" 2. An "=" anywhere else, as in
  // "Q=Q=", reaches sextet() and is refused there.
  const int padding = group[3] != '=' ? 0 : group[2] != '=' ? 1 : 2;
  if (padding > 0 && !last) return false;
  uint32_t value = 0;
  for (int i = 0; i < 4 - padding; ++i) {
    const int bits = sextet(group[i]);
    if (bits < 0) return false;
    value = value << 6 | static_cast<uint32_t>(bits);
  }
  // Moves a short group up to its place in the 24 bits. "QQ==" becomes 0x410000 and gives the byte
  // 0x41; "QR==" becomes 0x411000, whose leftover bit is refused below.
  value <<= 6 * padding;
  // A padded group leaves bits of its last character unused: they must be zero.
  if ((padding == 1 && (value & 0xff) != 0) || (padding == 2 && (value & 0xffff) != 0)) return false;
  bytes->push_back(static_cast<char>(value >> 16));
  if (padding < 2) bytes->push_back(static_cast<char>(value >> 8 & 0xff));
  if (padding < 1) bytes->push_back(static_cast<char>(value & 0xff));
  return true;
}

}  // namespace

std::string toBase64Line(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = uint32_t{static_cast<unsigned char>(bytes[i])} << 16 |
                           uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero, so "A" becomes "QQ==" and "AB" becomes "QUI=".
    uint32_t group = uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (rest == 2) group |= uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string toBase64Lines(const std::string& bytes) {
  const std::string line = toBase64Line(bytes);
  std::string lines;
  // 64 is a multiple of four, so a break never splits a group, as the decoder requires.
  for (size_t at = 0; at < line.size(); at += 64) {
    lines += (at > 0 ? "\n" : "") + line.substr(at, 64);
  }
  return lines;
}

bool decodeStrictBase64(const std::string& text, std::string* bytes) {
  bytes->clear();
  bytes->reserve(text.size() / 4 * 3);
  size_t at = 0;
  while (at < text.size()) {
    if (text.size() - at < 4) return false;
    const size_t behind = at + 4;
    const bool lineEnd = behind < text.size() && text[behind] == '\n';
    const size_t next = lineEnd ? behind + 1 : behind;
    // A line feed after the final group is already included in `next`, so that group still counts
    // as last and may be padded.
    if (!decodeGroup(text.data() + at, next == text.size(), bytes)) return false;
    at = next;
  }
  return true;
}

std::string fromBase64(const std::string& text) {
  std::string bytes;
  if (!decodeStrictBase64(text, &bytes)) {
    throw std::runtime_error("not strict Base64: " + text.substr(0, 80));
  }
  return bytes;
}
