#include "bare_crypto.h"

#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

BareCrypto loadBareCrypto(const std::string& recipientCertificatePath) {
  BareCrypto crypto;
  crypto.cipher.reset(EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr));
  if (!crypto.cipher) {
    throw std::runtime_error("DES-EDE3-CBC cannot be fetched");
  }
  std::ifstream file(recipientCertificatePath, std::ios::binary);
  const std::vector<unsigned char> der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const unsigned char* cursor = der.data();
  const peer::Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (certificate) {
    crypto.recipientKey.reset(X509_get_pubkey(certificate.get()));
  }
  if (!crypto.recipientKey || EVP_PKEY_get_base_id(crypto.recipientKey.get()) != EVP_PKEY_RSA) {
    throw std::runtime_error("no RSA certificate in " + recipientCertificatePath);
  }
  return crypto;
}

RawBlock rawBlock(std::size_t bytes) {
  RawBlock block(static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1)));
  if (!block) {
    throw std::bad_alloc();
  }
  return block;
}
