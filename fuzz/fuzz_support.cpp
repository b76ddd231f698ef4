#include "fuzz_support.h"

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "transport_key_pair.h"

#ifndef TOLMA_FUZZ_SOURCE_DIR
#define TOLMA_FUZZ_SOURCE_DIR "."
#endif

namespace fuzz {

namespace {
// The DER of `p7`, which is freed.
std::string derOfAndFree(PKCS7* p7) {
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7, &der);
  PKCS7_free(p7);
  if (length <= 0) fail("i2d_PKCS7");
  std::string out(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return out;
}
}  // namespace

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

std::string base64(const std::string& data) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t group = uint32_t{static_cast<unsigned char>(data[i])} << 16 |
                           uint32_t{static_cast<unsigned char>(data[i + 1])} << 8 |
                           static_cast<unsigned char>(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(group >> shift) & 63];
  }
  const size_t rest = data.size() - i;
  if (rest > 0) {
    uint32_t group = uint32_t{static_cast<unsigned char>(data[i])} << 16;
    if (rest == 2) group |= uint32_t{static_cast<unsigned char>(data[i + 1])} << 8;
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string gzip(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) fail("deflateInit2");
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) fail("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string gunzipReference(const std::string& data, size_t cap, bool* complete) {
  *complete = false;
  z_stream stream{};
  if (inflateInit2(&stream, 31) != Z_OK) fail("inflateInit2");
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  unsigned char chunk[16384];
  for (;;) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    const int result = inflate(&stream, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - stream.avail_out);
    if (result == Z_STREAM_END) {
      *complete = out.size() <= cap;
      break;
    }
    if (result != Z_OK || out.size() > cap) break;
    if (stream.avail_in == 0 && stream.avail_out != 0) break;  // input ended early
  }
  inflateEnd(&stream);
  return out;
}

std::string encryptedDataDer(const std::string& content, const unsigned char* key, const unsigned char iv[8]) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  std::string cipherText(content.size() + 16, '\0');
  int written = 0;
  int last = 0;
  if (!EVP_EncryptInit_ex(context.get(), EVP_des_ede3_cbc(), nullptr, key, iv) ||
      !EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&cipherText[0]), &written,
                         reinterpret_cast<const unsigned char*>(content.data()), static_cast<int>(content.size())) ||
      !EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&cipherText[0]) + written, &last)) {
    fail("3DES encryption");
  }
  cipherText.resize(static_cast<size_t>(written + last));

  PKCS7* p7 = PKCS7_new();
  if (p7 == nullptr || PKCS7_set_type(p7, NID_pkcs7_encrypted) != 1) fail("PKCS7_set_type");
  PKCS7_ENC_CONTENT* encrypted = p7->d.encrypted->enc_data;
  ASN1_OCTET_STRING* ivString = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(ivString, iv, 8);
  X509_ALGOR_set0(encrypted->algorithm, OBJ_nid2obj(NID_des_ede3_cbc), V_ASN1_OCTET_STRING, ivString);
  encrypted->enc_data = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(encrypted->enc_data, reinterpret_cast<const unsigned char*>(cipherText.data()),
                        static_cast<int>(cipherText.size()));
  return derOfAndFree(p7);
}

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

std::string readFile(const char* path) {
  std::string content;
  if (!readWholeFile(path, &content)) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  return content;
}

std::string textFromEnvironment(const char* variable, const char* builtin) {
  const char* path = std::getenv(variable);
  return path != nullptr && path[0] != '\0' ? base64(readFile(path)) : std::string(builtin);
}

std::string decodeBase64Text(const std::string& text) {
  std::string out(text.size(), '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return std::string();
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  out.resize(static_cast<size_t>(length) - padding);
  return out;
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

X509* transportCertificate() {
  static X509* certificate = [] {
    const std::string der = decodeBase64Text(transportCertificateText());
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    if (parsed == nullptr) fail("transport certificate does not parse");
    return parsed;
  }();
  return certificate;
}

std::string envelopedDer(const std::string& content, X509* recipient) {
  STACK_OF(X509)* recipients = sk_X509_new_null();
  sk_X509_push(recipients, recipient);
  BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  PKCS7* p7 = PKCS7_encrypt(recipients, in, EVP_des_ede3_cbc(), PKCS7_BINARY);
  BIO_free(in);
  sk_X509_free(recipients);
  if (p7 == nullptr) fail("PKCS7_encrypt");
  return derOfAndFree(p7);
}

EVP_PKEY* recipientKey() {
  static EVP_PKEY* key = [] {
    const char* path = std::getenv("TOLMA_FUZZ_RECIPIENT_KEY");
    const std::string file =
        path != nullptr && path[0] != '\0' ? std::string(path) : std::string(TOLMA_FUZZ_SOURCE_DIR "/certs/recipient-key.pem");
    std::FILE* in = std::fopen(file.c_str(), "r");
    if (in == nullptr) return static_cast<EVP_PKEY*>(nullptr);
    EVP_PKEY* read = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    return read;
  }();
  return key;
}

X509* recipientCertificateObject() {
  static X509* certificate = [] {
    const std::string der = readFile(TOLMA_FUZZ_SOURCE_DIR "/certs/recipient.der");
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  }();
  return certificate;
}

bool openEncryptedPart(const std::string& text, std::string* plain) {
  EVP_PKEY* key = recipientKey();
  X509* certificate = recipientCertificateObject();
  if (key == nullptr || certificate == nullptr) return false;
  const std::string der = decodeBase64Text([&] {
    std::string compact;
    for (char c : text)
      if (c != '\n') compact += c;
    return compact;
  }());
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  PKCS7* p7 = d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size()));
  if (p7 == nullptr) return false;
  BIO* out = BIO_new(BIO_s_mem());
  const bool decrypted = PKCS7_decrypt(p7, key, certificate, out, PKCS7_BINARY) == 1;
  PKCS7_free(p7);
  if (!decrypted) {
    BIO_free(out);
    return false;
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(out, &data);
  const std::string member(data, static_cast<size_t>(length));
  BIO_free(out);
  bool complete = false;
  *plain = gunzipReference(member, size_t{1} << 30, &complete);
  return complete;
}

}  // namespace fuzz
