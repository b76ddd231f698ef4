#pragma once

#include <openssl/x509.h>

#include <cstdint>

// The clearing service's certificate in DER, built into the library from the
// file that the CMake setting TOLMA_RECIPIENT_CERTIFICATE names. Every
// encrypted part is enveloped for it.
extern const unsigned char recipientCertificate[];
extern const int32_t recipientCertificateLength;

// The built-in certificate, parsed once per process with its public key and
// then shared by every encryption on every thread (only read, never
// changed; PKCS7_add_recipient takes its own reference). Null only when it
// cannot be parsed now (an exhausted heap); the next call tries again.
X509* parsedRecipientCertificate();
