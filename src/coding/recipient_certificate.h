#pragma once

#include <cstdint>

// The clearing service's certificate in DER, built into the library from the
// file that the CMake setting TOLMA_RECIPIENT_CERTIFICATE names. Every
// encrypted part is enveloped for it.
extern const unsigned char recipientCertificate[];
extern const int32_t recipientCertificateLength;
