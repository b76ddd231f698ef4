#include "rsa_floor.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "service_codec.h"
#include "support/openssl_owners.h"

namespace {

std::string modulusOf(const EVP_PKEY* key) {
  BIGNUM* modulus = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &modulus) != 1) {
    return std::string();
  }
  char* hex = BN_bn2hex(modulus);
  std::string text = hex != nullptr ? hex : "";
  OPENSSL_free(hex);
  BN_free(modulus);
  return text;
}

}  // namespace

std::string rsaFloor(bool wantModulus) {
  const peer::KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), 2048) <= 0 || EVP_PKEY_generate(context.get(), &key) <= 0) {
    throw std::runtime_error("RSA-2048 generation failed");
  }
  const peer::Key owner(key);
  return wantModulus ? modulusOf(key) : std::string();
}

std::string certificateModulus(const std::string& certificateText) {
  std::string der;
  if (!decodeBase64Text(certificateText, &der)) {
    return std::string();
  }
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  const peer::Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!certificate) {
    return std::string();
  }
  return modulusOf(X509_get0_pubkey(certificate.get()));
}
