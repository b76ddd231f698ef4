#include "key_files.h"

#include "input_files.h"
#include "tool_errors.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') {
    return digit - '0';
  }
  if (digit >= 'a' && digit <= 'f') {
    return digit - 'a' + 10;
  }
  if (digit >= 'A' && digit <= 'F') {
    return digit - 'A' + 10;
  }
  return -1;
}

}  // namespace

void wipeText(std::string* text) {
  volatile char* bytes = text->data();
  for (size_t at = 0; at < text->size(); ++at) {
    bytes[at] = 0;
  }
}

std::string sessionKeyFileText(const SessionKey& key) {
  std::string text;
  for (const unsigned char byte : key.bytes) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0f]);
  }
  text.push_back('\n');
  return text;
}

SessionKey readSessionKeyFile(const std::string& path) {
  std::string content = readInputFile(path);
  const char* const kBlanks = " \t\r\n";
  const size_t first = content.find_first_not_of(kBlanks);
  const size_t last = content.find_last_not_of(kBlanks);
  SessionKey key;
  bool valid = first != std::string::npos && last - first + 1 == 2 * SessionKey::kSize;
  for (size_t at = 0; valid && at < SessionKey::kSize; ++at) {
    const int high = hexValue(content[first + 2 * at]);
    const int low = hexValue(content[first + 2 * at + 1]);
    valid = high >= 0 && low >= 0;
    key.bytes[at] = static_cast<unsigned char>(high * 16 + low);
  }
  wipeText(&content);
  if (!valid) {
    throw FileError(path + ": not a session key file (48 hexadecimal digits expected)");
  }
  return key;
}

std::string transportKeyFileText(const std::string& text) { return text + "\n"; }

std::string readTransportKeyFile(const std::string& path) {
  std::string text = readTextFile(path);
  const size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) {
    throw FileError(path + " holds no key text");
  }
  text.resize(end + 1);
  return text;
}
