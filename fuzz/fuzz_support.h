// Helpers of the fuzz targets alone: fixed key material, the oracle's
// failure, exact heap copies, and the transport key and recipient the
// targets use. Base64, gzip, the envelopes and encrypted data the library
// reads, and the opening of what it encrypts are the tests' own
// (tolma_test_support, apart from the library's sources), so that a target
// reaches the decoding code behind a valid cipher padding with the same
// peer code that the tests trust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/base64.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"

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
// A heap block of exactly `text` and its NUL, so that AddressSanitizer sees
// any read behind the end. Give it back with std::free.
char* exactCopy(const std::string& text);
// `text` up to its first NUL.
std::string cText(const std::string& text);

// The transport key the decode targets use: Base64 DER certificate and
// Base64 DER PKCS#1 private key, from TOLMA_FUZZ_CERT_DER / TOLMA_FUZZ_KEY_DER
// (DER files) when set, else the built-in test-only pair.
const std::string& transportCertificateText();
const std::string& transportKeyText();
// The certificate's DER; fails when it is no certificate.
const std::string& transportCertificateDer();
// The same private key as Base64 DER PKCS#8, which the library reads with
// OpenSSL's generic decoder; fails when the key does not parse.
const std::string& transportKeyPkcs8Text();

// The recipient of the library's built-in certificate: the project's test
// stand-in, certs/recipient-key.pem (or the PEM file TOLMA_FUZZ_RECIPIENT_KEY)
// with certs/recipient.der. Fails when the key cannot be read.
const Recipient& recipient();
// Fails unless the encrypted part `text` that the library made opens as
// the recipient, under kSessionKey, to `plain`.
void expectOpensTo(const std::string& text, const std::string& plain);

}  // namespace fuzz
