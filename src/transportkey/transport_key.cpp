#include "transportkey/transport_key.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "codecs/base64.h"
#include "envelope/session_cipher.h"
#include "openssl_base/openssl_handles.h"
#include "platform/platform.h"
#include "transportkey/certificate_version.h"

namespace {

constexpr unsigned int kModulusBits = 2048;
constexpr unsigned int kPublicExponent = 65537;
constexpr char kNotAfter[] = "99991231225959Z";

openssl::Pkey generateRsaKey() {
  openssl::PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0) {
    return nullptr;
  }
  unsigned int bits = kModulusBits;
  unsigned int exponent = kPublicExponent;
  const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_BITS, &bits),
                                   OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_E, &exponent),
                                   OSSL_PARAM_construct_end()};
  if (EVP_PKEY_CTX_set_params(context.get(), parameters) <= 0) {
    return nullptr;
  }
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_generate(context.get(), &key) <= 0) {
    return nullptr;
  }
  return openssl::Pkey(key);
}

// Fills everything but the version and the signature. Each value is one
// that OpenSSL takes, so a setter that fails has run out of memory: false
// then, as the certificate would lack the field.
bool fillCertificate(X509* certificate, EVP_PKEY* key, const SubjectValues& subject, const std::tm& local) {
  const long serial = (local.tm_year + 1900L) * 10000L + (local.tm_mon + 1L) * 100L + local.tm_mday;
  char notBefore[32];
  std::snprintf(notBefore, sizeof notBefore, "%04d0101000000Z", local.tm_year + 1900);
  X509_NAME* name = X509_get_subject_name(certificate);
  return ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial) == 1 &&
         ASN1_GENERALIZEDTIME_set_string(X509_getm_notBefore(certificate), notBefore) == 1 &&
         ASN1_GENERALIZEDTIME_set_string(X509_getm_notAfter(certificate), kNotAfter) == 1 &&
         X509_set_pubkey(certificate, key) == 1 && name != nullptr && addSubjectAttributes(name, subject) &&
         X509_set_issuer_name(certificate, name) == 1;
}

// MD5 with RSA, through a digest context of its own: OpenSSL 3.0's
// X509_sign frees the signing context twice when setting it up fails for
// want of memory.
bool sign(X509* certificate, EVP_PKEY* key) {
  const openssl::DigestContext context(EVP_MD_CTX_new());
  return context != nullptr && EVP_DigestSignInit(context.get(), nullptr, EVP_md5(), nullptr, key) == 1 &&
         X509_sign_ctx(certificate, context.get()) > 0;
}

// The signed draft re-read with the version field in its encoding, and
// signed again over the new TBSCertificate. Null on failure.
openssl::Certificate withVersionField(X509* draft, EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(draft, &der);
  const openssl::Buffer<unsigned char> owner(der);
  if (length <= 0) {
    return nullptr;
  }
  const std::vector<unsigned char> patched = withExplicitVersionField(der, static_cast<size_t>(length));
  if (patched.empty()) {
    return nullptr;
  }
  const unsigned char* cursor = patched.data();
  openssl::Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(patched.size())));
  if (!certificate || !sign(certificate.get(), key)) {
    return nullptr;
  }
  return certificate;
}

std::optional<TOLMAString> certificateText(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  const openssl::Buffer<unsigned char> owner(der);
  if (length <= 0) {
    return std::nullopt;
  }
  return toBase64(der, length);
}

// The DER of a private key, wiped and released on every path (a throw
// from the Base64 encoding included).
class SecretDer {
 public:
  SecretDer() = default;
  SecretDer(const SecretDer&) = delete;
  SecretDer& operator=(const SecretDer&) = delete;
  ~SecretDer() { OPENSSL_clear_free(bytes, length); }

  unsigned char* bytes = nullptr;
  size_t length = 0;
};

// PKCS#1 RSAPrivateKey, the traditional form of i2d_PrivateKey. Asked of
// OpenSSL's encoders for that structure alone: i2d_PrivateKey falls back to
// PKCS#8 PrivateKeyInfo when the type-specific encoding fails (an exhausted
// heap), and the application would get a key in a form it does not expect.
std::optional<TOLMAString> privateKeyText(EVP_PKEY* key) {
  const openssl::EncoderContext encoder(
      OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "DER", "type-specific", nullptr));
  if (encoder == nullptr || OSSL_ENCODER_CTX_get_num_encoders(encoder.get()) == 0) {
    return std::nullopt;
  }
  SecretDer der;
  if (OSSL_ENCODER_to_data(encoder.get(), &der.bytes, &der.length) != 1 || der.bytes == nullptr || der.length == 0 ||
      der.length > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  return toBase64(der.bytes, static_cast<int>(der.length), Secrecy::kSecret);
}

}  // namespace

std::optional<TransportKey> makeTransportKey(const SubjectValues& subject, bool withPrivateKey) {
  // Reseeds the runtime generator as the library always has; nothing here
  // draws from it.
  std::srand(static_cast<unsigned int>(std::time(nullptr)));

  if (!openSslUsable()) {
    return std::nullopt;
  }
  openssl::Certificate draft(X509_new());
  if (!draft) {
    return std::nullopt;
  }
  const openssl::Pkey key = generateRsaKey();
  if (!key) {
    return std::nullopt;
  }
  std::tm local{};
  platform::localTime(std::time(nullptr), &local);
  if (!fillCertificate(draft.get(), key.get(), subject, local) || !sign(draft.get(), key.get())) {
    return std::nullopt;
  }
  const openssl::Certificate certificate = withVersionField(draft.get(), key.get());
  if (!certificate) {
    return std::nullopt;
  }

  TransportKey made;
  std::optional<TOLMAString> certificateBase64 = certificateText(certificate.get());
  if (!certificateBase64) {
    return std::nullopt;
  }
  made.certificate = std::move(*certificateBase64);
  if (withPrivateKey) {
    std::optional<TOLMAString> keyBase64 = privateKeyText(key.get());
    if (!keyBase64) {
      return std::nullopt;
    }
    made.privateKey = std::move(*keyBase64);
  }
  return made;
}
