#include "codecs/base64.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "frame/malloc_block.h"

namespace {

constexpr unsigned char kPad = 0xF2;
constexpr unsigned char kSkip = 0xE0;
constexpr unsigned char kInvalid = 0xFF;

struct DecodeTable {
  unsigned char classOf[128];
  DecodeTable() {
    std::memset(classOf, kInvalid, sizeof classOf);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char value = 0; value < 64; ++value) {
      classOf[static_cast<unsigned char>(alphabet[value])] = value;
    }
    classOf[static_cast<unsigned char>('=')] = kPad;
    for (char blank : {'\t', '\n', '\r', ' '}) {
      classOf[static_cast<unsigned char>(blank)] = kSkip;
    }
  }
};

const DecodeTable& decodeTable() {
  static const DecodeTable table;
  return table;
}

}  // namespace

TOLMAString toBase64(const unsigned char* data, int32_t length, Secrecy secrecy) {
  TOLMAString encoded(secrecy);
  if (length <= 0) {
    return encoded;
  }
  // 64 characters for each full line of 48 bytes, a line feed between lines.
  const int64_t lines = (int64_t{length} + 47) / 48;
  const int64_t textLength = (int64_t{length} + 2) / 3 * 4 + lines - 1;
  if (textLength + 1 > TOLMAString::kMostBytes) {
    throw std::bad_alloc();
  }
  // Each line is encoded straight into the block that the string then takes
  // over, so neither the bytes nor the text leave a copy elsewhere (an
  // encoder context would keep the last bytes of the input).
  MallocBlockOf<char> block(static_cast<char*>(std::malloc(static_cast<size_t>(textLength) + 1)));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  unsigned char* out = reinterpret_cast<unsigned char*>(block.get());
  for (int64_t at = 0; at < length; at += 48) {
    out += EVP_EncodeBlock(out, data + at, static_cast<int>(std::min<int64_t>(48, length - at)));
    *out++ = '\n';
  }
  out[-1] = '\0';
  encoded.adopt(block.release(), static_cast<int32_t>(textLength) + 1);
  return encoded;
}

bool decodeBase64(const char* text, int32_t length, MallocBlock* bytes, int32_t* count) {
  bytes->reset();
  *count = 0;
  if (length < 0) {
    return false;
  }
  MallocBlock block(static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length / 4) * 3 + 5)));
  if (block == nullptr) {
    // An exhausted heap says nothing about the text: not a decoding failure.
    throw std::bad_alloc();
  }
  unsigned char* out = block.get();
  const DecodeTable& table = decodeTable();
  uint32_t group = 0;
  int members = 0;
  int pads = 0;
  int32_t written = 0;
  bool valid = true;
  for (int32_t i = 0; i < length && valid; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const unsigned char value = byte < 128 ? table.classOf[byte] : kInvalid;
    if (value == kSkip) {
      continue;
    }
    if (value == kInvalid) {
      valid = false;
    } else if (value == kPad) {
      // Padding may only fill the last one or two places of a group.
      valid = members >= 2 && pads < 2;
      ++pads;
      group <<= 6;
      ++members;
    } else {
      // Nothing but padding may follow a pad.
      valid = pads == 0;
      group = (group << 6) | value;
      ++members;
    }
    if (valid && members == 4) {
      out[written++] = static_cast<unsigned char>(group >> 16);
      out[written++] = static_cast<unsigned char>(group >> 8);
      out[written++] = static_cast<unsigned char>(group);
      group = 0;
      members = 0;
    }
  }
  if (!valid || members != 0) {
    // What was decoded may be part of a private key.
    OPENSSL_cleanse(block.get(), static_cast<size_t>(written));
    return false;
  }
  *bytes = std::move(block);
  *count = written - pads;
  return true;
}
