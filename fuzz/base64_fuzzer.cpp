// decodeBase64 on any bytes, against a reference decoder written from the
// documented rules, and the toBase64 -> decodeBase64 round trip.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/base64.h"
#include "fuzz_support.h"

namespace {

// The library's documented rules, coded here again on purpose (the shared
// decodeStrictBase64 is stricter, so it cannot be the reference): blanks,
// tabs, CR and LF skipped; any other byte outside the alphabet fails;
// groups of four; "=" only in the last one or two places of the final
// group; an incomplete last group fails.
bool referenceDecode(const std::string& text, std::string* out) {
  std::string symbols;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (!(std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128) && c != '+' && c != '/' &&
        c != '=')
      return false;
    symbols += c;
  }
  if (symbols.size() % 4 != 0) return false;
  const size_t firstPad = symbols.find('=');
  if (firstPad != std::string::npos) {
    if (firstPad < symbols.size() - 2) return false;
    for (size_t i = firstPad; i < symbols.size(); ++i)
      if (symbols[i] != '=') return false;
  }
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < symbols.size(); i += 4) {
    uint32_t group = 0;
    int pads = 0;
    for (size_t j = 0; j < 4; ++j) {
      const char c = symbols[i + j];
      group = (group << 6) | (c == '=' ? 0u : static_cast<uint32_t>(alphabet.find(c)));
      pads += c == '=';
    }
    out->push_back(static_cast<char>(group >> 16));
    if (pads < 2) out->push_back(static_cast<char>(group >> 8));
    if (pads < 1) out->push_back(static_cast<char>(group));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string text = fuzz::bytes(data, size);
  // An exact-size heap copy, so that a read past the given length is caught.
  char* exact = static_cast<char*>(std::malloc(size > 0 ? size : 1));
  std::memcpy(exact, data, size);

  // A block from before, which a failure must not leave behind.
  MallocBlock decoded(static_cast<unsigned char*>(std::malloc(1)));
  int32_t count = -1;
  const bool ok = decodeBase64(exact, static_cast<int32_t>(size), &decoded, &count);
  std::free(exact);

  std::string expected;
  const bool expectedOk = referenceDecode(text, &expected);
  FUZZ_CHECK(ok == expectedOk);
  if (ok) {
    FUZZ_CHECK(decoded != nullptr);
    FUZZ_CHECK(std::string(reinterpret_cast<const char*>(decoded.get()), static_cast<size_t>(count)) == expected);
  } else {
    FUZZ_CHECK(decoded == nullptr && count == 0);
  }

  // Round trip of the raw bytes through the encoder.
  const TOLMAString encoded = toBase64(data, static_cast<int32_t>(size));
  FUZZ_CHECK(encoded.text() == toBase64Lines(text));
  MallocBlock back;
  int32_t backCount = 0;
  FUZZ_CHECK(decodeBase64(encoded.text(), encoded.length(), &back, &backCount));
  FUZZ_CHECK(static_cast<size_t>(backCount) == size && (size == 0 || std::memcmp(back.get(), data, size) == 0));
  return 0;
}
