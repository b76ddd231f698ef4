#include "transportkey/transport_key_decode.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "codecs/base64.h"
#include "codecs/gzip.h"
#include "envelope/decode.h"
#include "envelope/session_cipher.h"
#include "frame/error_catalogue.h"
#include "frame/malloc_block.h"
#include "frame/tolma_exception.h"
#include "frame/trace_log.h"
#include "openssl_base/openssl_errors.h"
#include "openssl_base/openssl_handles.h"

namespace {

constexpr char kPayloadStart[] = "<Nutzdaten>";
constexpr char kPayloadEnd[] = "</Nutzdaten>";

// Writes the trace line `text` and the newline, then fails with `code` and
// `message` (null: the catalogue text).
[[noreturn]] void fail(int code, const char* text, const char* message) {
  traceLog().write(0, "%s\n", text);
  throw TOLMAException(code, message);
}

// After a failed step: whether OpenSSL still has what decoding with a
// transport key needs (the content cipher, RSA key handling and decryption,
// the private random generator for RSA blinding). OpenSSL 3.0 keeps the
// failure of some of their first-use set-ups for good; a step that failed
// for that reason, or for want of memory, is reported as 291, not as input
// that does not decode.
void throwIfOpenSslCannotDecode() {
  throwIfOpenSslHeapExhausted();
  const openssl::KeyManagement keyManagement(EVP_KEYMGMT_fetch(nullptr, "RSA", nullptr));
  const openssl::AsymCipher rsa(EVP_ASYM_CIPHER_fetch(nullptr, "RSA", nullptr));
  const bool ready = sessionCipher() != nullptr && RAND_get0_private(nullptr) != nullptr && keyManagement != nullptr &&
                     rsa != nullptr;
  if (!ready) {
    throw std::bad_alloc();
  }
}

// Decoded Base64 bytes of the text; false when the text is not Base64 or
// too long to count in 32 bits.
bool decodeText(const char* text, MallocBlock* bytes, int32_t* count) {
  *count = 0;
  const size_t length = std::strlen(text);
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return false;
  }
  return decodeBase64(text, static_cast<int32_t>(length), bytes, count);
}

openssl::Certificate parseCertificate(const char* text) {
  // Text that is not Base64 yields no bytes and so no certificate.
  MallocBlock bytes;
  int32_t count = 0;
  static_cast<void>(decodeText(text, &bytes, &count));
  const unsigned char* cursor = bytes.get();
  openssl::Certificate certificate(bytes ? d2i_X509(nullptr, &cursor, count) : nullptr);
  if (!certificate) {
    throwIfOpenSslCannotDecode();
    fail(status_code::kDecryptFailed, "Fehler im Zertifikat", "Fehler im Zertifikat");
  }
  return certificate;
}

openssl::Pkey parsePrivateKey(const char* text) {
  MallocBlock bytes;
  int32_t count = 0;
  if (!decodeText(text, &bytes, &count)) {
    fail(status_code::kDecryptFailed, "Fehler bei Dekodierung des PK", "Fehler bei Dekodierung des PK");
  }
  const unsigned char* cursor = bytes.get();
  openssl::Pkey key(d2i_AutoPrivateKey(nullptr, &cursor, count));
  OPENSSL_cleanse(bytes.get(), static_cast<size_t>(count));
  if (!key) {
    throwIfOpenSslCannotDecode();
    fail(status_code::kDecryptFailed, "Fehler im PK", "Fehler im PK");
  }
  return key;
}

FramedText decryptPayload(PKCS7* envelope, EVP_PKEY* key, X509* certificate) {
  // The stream reads straight out of `envelope`, which outlives it here.
  const openssl::BioChain stream(PKCS7_dataDecode(envelope, key, nullptr, certificate));
  if (!stream) {
    throwIfOpenSslCannotDecode();
    const TOLMAString message = decodeFailureMessage();
    traceLog().write(0, "problems decoding\n");
    traceLog().write(0, "%s\n", message.text());
    throw TOLMAException(status_code::kDecryptFailed, message.text());
  }
  FramedText plain;
  if (readDecryptedMember(stream.get(), 0, 0, &plain) != DecryptedRead::kDone) {
    throwIfOpenSslCannotDecode();
    throw TOLMAException(status_code::kDecryptFailed, nullptr);
  }
  return plain;
}

}  // namespace

TOLMAString decodeWithTransportKey(const char* document, const char* certificateText, const char* keyText) {
  const char* start = std::strstr(document, kPayloadStart);
  if (start == nullptr) {
    throw TOLMAException(status_code::kNoPayloadStart, nullptr);
  }
  const char* payload = start + (sizeof kPayloadStart - 1);
  const char* end = std::strstr(payload, kPayloadEnd);
  if (end == nullptr) {
    throw TOLMAException(status_code::kNoPayloadEnd, nullptr);
  }
  if (end == payload) {
    return TOLMAString(document);
  }

  if (!openSslUsable()) {
    throw std::bad_alloc();
  }
  // The checks run in this order, so each failure has its own code.
  const openssl::Pkcs7 envelope = pkcs7FromBase64(payload, static_cast<size_t>(end - payload),
                                                  Pkcs7ParseTrace{"Fehler in decodeBase64", "Fehler in P7"});
  const openssl::Certificate certificate = parseCertificate(certificateText);
  const openssl::Pkey key = parsePrivateKey(keyText);
  if (OBJ_obj2nid(envelope->type) != NID_pkcs7_enveloped) {
    fail(status_code::kDecryptFailed, "Data is not Enveloped", "Data is not Enveloped");
  }
  const FramedText plain = decryptPayload(envelope.get(), key.get(), certificate.get());
  const char* text = reinterpret_cast<const char*>(plain.block.get());

  TOLMAString result;
  result.appendRange(document, payload);
  result.appendRange(text, text + plain.length);
  result.append(end);
  return result;
}
