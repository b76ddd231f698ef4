/*
 * Maps OpenSSL object types to move-only smart pointers, each pairing the raw pointer with the one
 * free function that matches it. The deleters hold no state and run only for a non-null pointer,
 * so a failed OpenSSL constructor can be wrapped first and tested afterwards.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

// Owners for OpenSSL objects, so that an early return or throw cannot leak.
namespace openssl {

// Frees every BIO linked behind the head, not just the head. A source joined with BIO_push must
// therefore be released from its own owner, or it would be freed twice.
struct BioChainFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct Pkcs7Free {
  void operator()(PKCS7* p7) const { PKCS7_free(p7); }
};
// Drops one reference; the certificate goes away with the last one.
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct EncoderContextFree {
  void operator()(OSSL_ENCODER_CTX* context) const { OSSL_ENCODER_CTX_free(context); }
};
struct KeyManagementFree {
  void operator()(EVP_KEYMGMT* management) const { EVP_KEYMGMT_free(management); }
};
struct AsymCipherFree {
  void operator()(EVP_ASYM_CIPHER* cipher) const { EVP_ASYM_CIPHER_free(cipher); }
};
// Takes void*, so one deleter serves Buffer<T> for every T.
struct OpensslFree {
  void operator()(void* block) const { OPENSSL_free(block); }
};

using BioChain = std::unique_ptr<BIO, BioChainFree>;
using Pkcs7 = std::unique_ptr<PKCS7, Pkcs7Free>;
using Certificate = std::unique_ptr<X509, X509Free>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;
using EncoderContext = std::unique_ptr<OSSL_ENCODER_CTX, EncoderContextFree>;
using KeyManagement = std::unique_ptr<EVP_KEYMGMT, KeyManagementFree>;
using AsymCipher = std::unique_ptr<EVP_ASYM_CIPHER, AsymCipherFree>;
// A block from OPENSSL_malloc, which may be OpenSSL's own allocator and not
// malloc: hence not a MallocBlock.
template <typename T>
using Buffer = std::unique_ptr<T, OpensslFree>;

}  // namespace openssl
