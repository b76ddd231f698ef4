#include "fuzz_support.h"

#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/openssl_owners.h"
#include "transport_key_pair.h"

#ifndef TOLMA_FUZZ_SOURCE_DIR
#define TOLMA_FUZZ_SOURCE_DIR "."
#endif

namespace fuzz {

const unsigned char kSessionKey[24] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb,
                                       0xcc, 0xdd, 0xee, 0xff, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

void fail(const char* what) {
  std::fprintf(stderr, "fuzz oracle failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void silenceStdout() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    std::perror("freopen");
  }
}

std::string bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

char* exactCopy(const std::string& text) {
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr) fail("malloc");
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

std::string cText(const std::string& text) { return std::string(text.c_str()); }

bool readWholeFile(const char* path, std::string* content) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  content->clear();
  char chunk[16384];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) content->append(chunk, got);
  const bool read = std::ferror(in) == 0;
  std::fclose(in);
  return read;
}

namespace {

std::string readFile(const std::string& path) {
  std::string content;
  if (!readWholeFile(path.c_str(), &content)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return content;
}

std::string textFromEnvironment(const char* variable, const char* builtin) {
  const char* path = std::getenv(variable);
  return path != nullptr && path[0] != '\0' ? toBase64Line(readFile(path)) : std::string(builtin);
}

}  // namespace

const std::string& transportCertificateText() {
  static const std::string text = textFromEnvironment("TOLMA_FUZZ_CERT_DER", kBuiltinCertificate);
  return text;
}

const std::string& transportKeyText() {
  static const std::string text = textFromEnvironment("TOLMA_FUZZ_KEY_DER", kBuiltinKey);
  return text;
}

const std::string& transportCertificateDer() {
  static const std::string der = [] {
    std::string decoded;
    if (!decodeStrictBase64(transportCertificateText(), &decoded)) fail("transport certificate is no Base64");
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(decoded.data());
    const peer::Certificate parsed(d2i_X509(nullptr, &cursor, static_cast<long>(decoded.size())));
    if (!parsed) fail("transport certificate does not parse");
    return decoded;
  }();
  return der;
}

const std::string& transportKeyPkcs8Text() {
  static const std::string text = [] {
    std::string decoded;
    if (!decodeStrictBase64(transportKeyText(), &decoded)) fail("transport key is no Base64");
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(decoded.data());
    const peer::Key key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(decoded.size())));
    PKCS8_PRIV_KEY_INFO* info = key ? EVP_PKEY2PKCS8(key.get()) : nullptr;
    unsigned char* der = nullptr;
    const int length = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : -1;
    PKCS8_PRIV_KEY_INFO_free(info);
    if (length <= 0) fail("transport key does not parse");
    const std::string pkcs8(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    return toBase64Line(pkcs8);
  }();
  return text;
}

const Recipient& recipient() {
  static const Recipient loaded = [] {
    const char* path = std::getenv("TOLMA_FUZZ_RECIPIENT_KEY");
    const std::string keyFile = path != nullptr && path[0] != '\0'
                                    ? std::string(path)
                                    : std::string(TOLMA_FUZZ_SOURCE_DIR "/certs/recipient-key.pem");
    std::string key;
    if (!readWholeFile(keyFile.c_str(), &key)) fail("recipient test key not found (TOLMA_FUZZ_RECIPIENT_KEY)");
    try {
      return Recipient(key, readFile(TOLMA_FUZZ_SOURCE_DIR "/certs/recipient.der"));
    } catch (const std::runtime_error&) {
      fail("recipient test key or certificate does not parse");
    }
  }();
  return loaded;
}

void expectOpensTo(const std::string& text, const std::string& plain) {
  const Opening opened = openAsRecipient(text, recipient());
  if (!opened.problem.empty()) fail(("encrypted part does not open: " + opened.problem).c_str());
  FUZZ_CHECK(opened.sessionKey == std::string(reinterpret_cast<const char*>(kSessionKey), kSessionKeyLength));
  FUZZ_CHECK(opened.text == plain);
}

}  // namespace fuzz
