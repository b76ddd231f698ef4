#include "ntlm.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <stdexcept>

#include "support/base64.h"

namespace {

constexpr unsigned char kChallenge[8] = {0x3a, 0x91, 0x5c, 0x07, 0xe4, 0x28, 0xb6, 0x6d};
// NEGOTIATE_UNICODE | NEGOTIATE_NTLM
constexpr uint32_t kChallengeFlags = 0x00000201;

uint32_t little32(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

void putLittle(std::string& bytes, uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  }
}

// The bytes a security buffer (length, room, offset) at `at` points to.
std::string securityBuffer(const std::string& message, std::size_t at) {
  const uint32_t length = little32(message, at) & 0xffff;
  const uint32_t offset = little32(message, at + 4);
  if (offset > message.size() || length > message.size() - offset) {
    return "";
  }
  return message.substr(offset, length);
}

// UTF-16LE as ISO-8859-1; a character beyond it becomes '?'.
std::string latin1Of(const std::string& utf16) {
  std::string text;
  for (std::size_t at = 0; at + 1 < utf16.size(); at += 2) {
    const auto high = static_cast<unsigned char>(utf16[at + 1]);
    text += high == 0 ? utf16[at] : '?';
  }
  return text;
}

// MD4 and single DES live in OpenSSL's legacy provider.
struct LegacyAlgorithms {
  EVP_MD* md4 = nullptr;
  EVP_CIPHER* des = nullptr;
  LegacyAlgorithms() {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    md4 = EVP_MD_fetch(nullptr, "MD4", nullptr);
    des = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    if (md4 == nullptr || des == nullptr) {
      throw std::runtime_error("OpenSSL's legacy provider gives no MD4 or DES");
    }
  }
};
const LegacyAlgorithms& legacy() {
  static const LegacyAlgorithms algorithms;
  return algorithms;
}

// The challenge encrypted with DES under seven bytes of key, spread to eight.
std::string desOfChallenge(const unsigned char* key7) {
  unsigned char key[8];
  key[0] = key7[0];
  for (int i = 1; i < 7; ++i) {
    key[i] = static_cast<unsigned char>((key7[i - 1] << (8 - i)) | (key7[i] >> i));
  }
  key[7] = static_cast<unsigned char>(key7[6] << 1);
  unsigned char out[16];
  int length = 0;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, legacy().des, nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  EVP_EncryptUpdate(context, out, &length, kChallenge, sizeof kChallenge);
  EVP_CIPHER_CTX_free(context);
  return std::string(reinterpret_cast<const char*>(out), 8);
}

}  // namespace

std::string ntlmChallengeMessage() {
  std::string message("NTLMSSP\0", 8);
  putLittle(message, 2, 4);
  putLittle(message, 0, 2);   // target name: length
  putLittle(message, 0, 2);   // and room
  putLittle(message, 40, 4);  // at the end of the message
  putLittle(message, kChallengeFlags, 4);
  message.append(reinterpret_cast<const char*>(kChallenge), sizeof kChallenge);
  message.append(8, '\0');
  return toBase64Line(message);
}

NtlmMessage readNtlmMessage(const std::string& base64) {
  std::string message;
  if (!decodeStrictBase64(base64, &message)) {
    message.clear();
  }
  NtlmMessage read;
  if (message.size() < 12 || message.compare(0, 8, std::string("NTLMSSP\0", 8)) != 0) {
    return read;
  }
  read.type = static_cast<int>(little32(message, 8));
  if (read.type == 3 && message.size() >= 52) {
    const std::string domain = latin1Of(securityBuffer(message, 28));
    const std::string user = latin1Of(securityBuffer(message, 36));
    read.user = domain.empty() ? user : domain + "\\" + user;
    read.ntResponse = securityBuffer(message, 20);
  }
  return read;
}

std::string ntlmResponseFor(const std::string& password) {
  std::string utf16;
  for (const char byte : password) {
    utf16 += byte;
    utf16 += '\0';
  }
  unsigned char hash[21] = {};
  unsigned int length = 0;
  EVP_Digest(utf16.data(), utf16.size(), hash, &length, legacy().md4, nullptr);
  return desOfChallenge(hash) + desOfChallenge(hash + 7) + desOfChallenge(hash + 14);
}
