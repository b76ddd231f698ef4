#include "coding/base64.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>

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

struct EncodeContextFree {
  void operator()(EVP_ENCODE_CTX* context) const { EVP_ENCODE_CTX_free(context); }
};

}  // namespace

TOLMAString toBase64(const unsigned char* data, int32_t length) {
  if (length <= 0) {
    return TOLMAString();
  }
  const int64_t capacity = int64_t{4} * length / 3 + length / 30 + 6;
  std::unique_ptr<char, decltype(&std::free)> work(
      static_cast<char*>(std::calloc(static_cast<size_t>(capacity), 1)), &std::free);
  std::unique_ptr<EVP_ENCODE_CTX, EncodeContextFree> context(EVP_ENCODE_CTX_new());
  if (work == nullptr || context == nullptr) {
    throw std::bad_alloc();
  }
  unsigned char* out = reinterpret_cast<unsigned char*>(work.get());
  int written = 0;
  int finalWritten = 0;
  EVP_EncodeInit(context.get());
  // A refused update would leave a text cut short that still reads as Base64.
  if (EVP_EncodeUpdate(context.get(), out, &written, data, length) != 1) {
    throw std::runtime_error("Base64 encoding failed");
  }
  EVP_EncodeFinal(context.get(), out + written, &finalWritten);

  size_t textLength = std::strlen(work.get());
  if (static_cast<int64_t>(textLength) + 1 > capacity) {
    return TOLMAString("FEHLER in toBase64: TOLMAString zu lang");
  }
  while (textLength > 0 && (work.get()[textLength - 1] == '\n' || work.get()[textLength - 1] == '\r')) {
    work.get()[--textLength] = '\0';
  }
  return TOLMAString(work.get());
}

bool decodeBase64(const char* text, int32_t length, unsigned char** bytes, int32_t* count) {
  *bytes = nullptr;
  *count = 0;
  if (length < 0) {
    return false;
  }
  unsigned char* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length / 4) * 3 + 5));
  if (block == nullptr) {
    // An exhausted heap says nothing about the text: not a decoding failure.
    throw std::bad_alloc();
  }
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
      block[written++] = static_cast<unsigned char>(group >> 16);
      block[written++] = static_cast<unsigned char>(group >> 8);
      block[written++] = static_cast<unsigned char>(group);
      group = 0;
      members = 0;
    }
  }
  if (!valid || members != 0) {
    std::free(block);
    return false;
  }
  *bytes = block;
  *count = written - pads;
  return true;
}
