// Helpers shared by the fuzz targets: fixed key material, an independent
// Base64 encoder and gzip/inflate reference, and producers of the encrypted
// structures the library reads, built with OpenSSL and zlib directly so that
// a target can reach the decoding code behind a valid cipher padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace fuzz {

// The session key of every target (24 bytes, DES-EDE3).
extern const unsigned char kSessionKey[24];
constexpr int32_t kSessionKeyLength = 24;

// Aborts with `what` on standard error: an oracle that failed.
[[noreturn]] void fail(const char* what);
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::fail(#condition " at " __FILE__ ":" FUZZ_LINE_TEXT(__LINE__)))
#define FUZZ_LINE_TEXT(line) FUZZ_LINE_TEXT2(line)
#define FUZZ_LINE_TEXT2(line) #line

// Points standard output at /dev/null (zlib step labels are printed there).
void silenceStdout();

std::string bytes(const uint8_t* data, size_t size);
// The whole file at `path`; false when it cannot be read.
bool readWholeFile(const char* path, std::string* content);
// Base64 in one line, "=" padded; written here, not taken from the library.
std::string base64(const std::string& data);
// One gzip member of `data` (zlib, level 6).
std::string gzip(const std::string& data);
// Inflates the first gzip member of `data` with zlib into at most `cap`
// bytes. `complete` tells whether the member ended within the cap.
std::string gunzipReference(const std::string& data, size_t cap, bool* complete);
// A heap block of exactly `text` and its NUL, so that AddressSanitizer sees
// any read behind the end. Give it back with std::free.
char* exactCopy(const std::string& text);
// `text` up to its first NUL.
std::string cText(const std::string& text);

// DER of PKCS#7 encrypted data (version 0, DES-EDE3-CBC, the given IV) over
// `content` with `key`; the cipher padding is valid.
std::string encryptedDataDer(const std::string& content, const unsigned char* key, const unsigned char iv[8]);

// The transport key the decode target uses: Base64 DER certificate and
// Base64 DER PKCS#1 private key, from TOLMA_FUZZ_CERT_DER / TOLMA_FUZZ_KEY_DER
// (DER files) when set, else the built-in test-only pair.
const std::string& transportCertificateText();
const std::string& transportKeyText();
X509* transportCertificate();  // owned here
// DER of PKCS#7 enveloped data (DES-EDE3-CBC) of `content` for `recipient`.
std::string envelopedDer(const std::string& content, X509* recipient);

// The recipient key of the library's built-in certificate (the project's
// test stand-in, certs/recipient-key.pem, or TOLMA_FUZZ_RECIPIENT_KEY) and
// that certificate; null when the key file cannot be read.
EVP_PKEY* recipientKey();
X509* recipientCertificateObject();
// Decrypts the Base64 DER enveloped part `text` that the library made for
// its recipient and inflates it; false when any step fails.
bool openEncryptedPart(const std::string& text, std::string* plain);

}  // namespace fuzz
