#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdlib>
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
template <typename T>
using Buffer = std::unique_ptr<T, OpensslFree>;

}  // namespace openssl

// A block from malloc (decoded Base64, a gzip member), released with free().
struct MallocFree {
  void operator()(void* block) const { std::free(block); }
};
using MallocBlock = std::unique_ptr<unsigned char, MallocFree>;

// A malloc'd block cut to `size` bytes (more than 0); the block as it was
// when the heap does not move it.
inline void* cutToSize(void* block, std::size_t size) {
  void* cut = std::realloc(block, size);
  return cut != nullptr ? cut : block;
}
