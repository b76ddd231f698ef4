// d2i_RSAPrivateKey, RSA_set_method and EVP_PKEY_assign_RSA: the
// RSA-specific parse of the key that MakeTransportKey hands out, without the
// generic decoder's locks, used where it is.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "transportkey/transport_key_decode.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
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
#include "openssl_base/made_once.h"
#include "openssl_base/openssl_errors.h"
#include "openssl_base/openssl_handles.h"
#include "transportkey/parsed_certificates.h"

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
  openssl::Certificate certificate = parseCertificateBytes(bytes.get(), count);
  if (!certificate) {
    throwIfOpenSslCannotDecode();
    fail(status_code::kDecryptFailed, "Fehler im Zertifikat", "Fehler im Zertifikat");
  }
  return certificate;
}

// Reads the DER header of one element at `*at`, before `end`: its tag and
// the length of its contents, which must lie before `end`. Only definite,
// minimally encoded lengths of up to four bytes are taken.
bool readDerHeader(const unsigned char** at, const unsigned char* end, unsigned char* tag, size_t* length) {
  const unsigned char* cursor = *at;
  if (end - cursor < 2) {
    return false;
  }
  *tag = *cursor++;
  size_t value = *cursor++;
  if (value >= 0x80) {
    const size_t digits = value & 0x7f;
    if (digits == 0 || digits > 4 || static_cast<size_t>(end - cursor) < digits || *cursor == 0) {
      return false;
    }
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
      value = (value << 8) | *cursor++;
    }
    if (value < 0x80) {
      return false;
    }
  }
  if (static_cast<size_t>(end - cursor) < value) {
    return false;
  }
  *at = cursor;
  *length = value;
  return true;
}

// Whether the bytes are exactly one DER two-prime PKCS#1 RSAPrivateKey, the
// form MakeTransportKey hands out: a SEQUENCE over all of them of nine
// INTEGERs, each non-negative and minimally encoded, the first (the
// version) 0. OpenSSL's generic decoder reads such bytes with its RSA
// decoder, which parses them with d2i_RSAPrivateKey, and leaves its error
// queue as it was. Anything else (trailing bytes, other primes, DSA, EC,
// PKCS#8, other encodings) goes the generic way, to be read as it always was.
bool isTwoPrimeRsaKey(const unsigned char* der, int32_t count) {
  const unsigned char* end = der + count;
  const unsigned char* at = der;
  unsigned char tag = 0;
  size_t length = 0;
  if (!readDerHeader(&at, end, &tag, &length) || tag != 0x30 || at + length != end) {
    return false;
  }
  for (int element = 0; element < 9; ++element) {
    if (!readDerHeader(&at, end, &tag, &length) || tag != 0x02 || length == 0 || (at[0] & 0x80) != 0 ||
        (length > 1 && at[0] == 0 && (at[1] & 0x80) == 0) || (element == 0 && (length != 1 || at[0] != 0))) {
      return false;
    }
    at += length;
  }
  return at == end;
}

RSA_METHOD* copyOfBuiltInRsaMethod() { return RSA_meth_dup(RSA_PKCS1_OpenSSL()); }

// A copy of OpenSSL's built-in RSA method, made once and shared by the
// parsed keys, read only. A key with a method of its own is decrypted with
// it where it is, by the same built-in code; without it OpenSSL would copy
// the key's numbers into its provider for every call (and OpenSSL 3.0's
// copy loses two numbers when an allocation fails).
MadeOnce<RSA_METHOD> keyMethod(copyOfBuiltInRsaMethod, RSA_meth_free);

// The RSA-specific parse of a key that isTwoPrimeRsaKey took; null, with
// the error queue as it was, when it fails (for want of memory).
EVP_PKEY* parseTwoPrimeRsaKey(const unsigned char* der, int32_t count) {
  ERR_set_mark();
  const unsigned char* cursor = der;
  RSA_METHOD* method = keyMethod.get();
  RSA* rsa = method != nullptr ? d2i_RSAPrivateKey(nullptr, &cursor, count) : nullptr;
  EVP_PKEY* key = rsa != nullptr && RSA_set_method(rsa, method) == 1 ? EVP_PKEY_new() : nullptr;
  if (key == nullptr || EVP_PKEY_assign_RSA(key, rsa) != 1) {
    EVP_PKEY_free(key);
    RSA_free(rsa);
    ERR_pop_to_mark();
    return nullptr;
  }
  ERR_clear_last_mark();
  return key;
}

openssl::Pkey parsePrivateKey(const char* text) {
  MallocBlock bytes;
  int32_t count = 0;
  if (!decodeText(text, &bytes, &count)) {
    fail(status_code::kDecryptFailed, "Fehler bei Dekodierung des PK", "Fehler bei Dekodierung des PK");
  }
  openssl::Pkey key(isTwoPrimeRsaKey(bytes.get(), count) ? parseTwoPrimeRsaKey(bytes.get(), count) : nullptr);
  if (!key) {
    const unsigned char* cursor = bytes.get();
    key.reset(d2i_AutoPrivateKey(nullptr, &cursor, count));
  }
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
