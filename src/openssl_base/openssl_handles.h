#pragma once

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

// Owners for OpenSSL objects, so that an early return or throw cannot leak.
namespace openssl {

// Frees an object with the OpenSSL function `release`.
template <auto release>
struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    release(object);
  }
};
// OPENSSL_free is a macro (it records the caller's file and line).
struct OpensslFree {
  void operator()(void* block) const { OPENSSL_free(block); }
};

using BioChain = std::unique_ptr<BIO, Releaser<BIO_free_all>>;
using Pkcs7 = std::unique_ptr<PKCS7, Releaser<PKCS7_free>>;
using Certificate = std::unique_ptr<X509, Releaser<X509_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Releaser<EVP_PKEY_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, Releaser<EVP_PKEY_CTX_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Releaser<EVP_CIPHER_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Releaser<EVP_MD_CTX_free>>;
using EncoderContext = std::unique_ptr<OSSL_ENCODER_CTX, Releaser<OSSL_ENCODER_CTX_free>>;
using KeyManagement = std::unique_ptr<EVP_KEYMGMT, Releaser<EVP_KEYMGMT_free>>;
using AsymCipher = std::unique_ptr<EVP_ASYM_CIPHER, Releaser<EVP_ASYM_CIPHER_free>>;
// A block from OPENSSL_malloc, which may be OpenSSL's own allocator and not
// malloc: hence not a MallocBlock.
template <typename T>
using Buffer = std::unique_ptr<T, OpensslFree>;

}  // namespace openssl
