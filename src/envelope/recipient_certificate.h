#pragma once

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstdint>

#include "openssl_base/openssl_handles.h"

// The clearing service's certificate in DER, built into the library from the
// file that the CMake setting TOLMA_RECIPIENT_CERTIFICATE names. Every
// encrypted part is enveloped for it.
extern const unsigned char recipientCertificate[];
extern const int32_t recipientCertificateLength;

// The built-in certificate, parsed once per process with its public key and
// what every part enveloped for it takes from it, then shared by every
// encryption on every thread: only read, never changed (a recipient info
// that points to `certificate` and `issuerAndSerial` lets go of them before
// it is freed, and `keyEncryption` is only duplicated).
struct ParsedRecipient {
  X509* certificate;
  // Its issuer name and serial number, encoded once.
  PKCS7_ISSUER_AND_SERIAL* issuerAndSerial;
  // RSA encryption with PKCS#1 v1.5 padding for its key, set up
  // (EVP_PKEY_encrypt_init); each use encrypts with a duplicate.
  EVP_PKEY_CTX* keyEncryption;
};

// Null only when it cannot be parsed now (an exhausted heap); the next call
// tries again.
const ParsedRecipient* parsedRecipient();

// RSA encryption with PKCS#1 v1.5 padding for `key`, set up
// (EVP_PKEY_encrypt_init) so far that it, or a duplicate, encrypts at once;
// null on failure. Setting up fetches the RSA implementation from OpenSSL's
// providers under their locks, duplicating does not.
openssl::PkeyContext rsaKeyEncryptionFor(EVP_PKEY* key);
