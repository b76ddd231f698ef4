#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "openssl_base/openssl_handles.h"
#include "frame/malloc_block.h"

// What the floors take from OpenSSL once, before anything is timed: the
// DES-EDE3-CBC cipher, fetched from the default provider, and the
// recipient's RSA public key, decoded from its DER certificate.
struct CipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
using FetchedCipher = std::unique_ptr<EVP_CIPHER, CipherFree>;

struct BareCrypto {
  FetchedCipher cipher;
  openssl::Pkey recipientKey;
};

// Throws std::runtime_error when the cipher cannot be fetched or the
// certificate file holds no RSA key.
BareCrypto loadBareCrypto(const std::string& recipientCertificatePath);

// Owners of the per-call OpenSSL objects of the floors.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// A block from malloc, left uninitialised: the floors write every byte they
// use, as the library's own buffers do.
using RawBlock = MallocBlock;
RawBlock rawBlock(std::size_t bytes);
