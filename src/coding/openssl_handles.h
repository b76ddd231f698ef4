#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

// Owners for OpenSSL objects, so that an early return or throw cannot leak.
namespace openssl {

struct BioChainFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct Pkcs7Free {
  void operator()(PKCS7* p7) const { PKCS7_free(p7); }
};
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct OpensslFree {
  void operator()(void* block) const { OPENSSL_free(block); }
};

using BioChain = std::unique_ptr<BIO, BioChainFree>;
using Pkcs7 = std::unique_ptr<PKCS7, Pkcs7Free>;
using Certificate = std::unique_ptr<X509, X509Free>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;
// A block from OPENSSL_malloc, which may be OpenSSL's own allocator and not
// malloc: hence not a MallocBlock.
template <typename T>
using Buffer = std::unique_ptr<T, OpensslFree>;

}  // namespace openssl
