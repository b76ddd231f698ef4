#pragma once

#include <cstdint>

#include "openssl_base/openssl_handles.h"

// The certificate that d2i_X509 makes of the `count` bytes at `der`, or null
// when they do not parse. Parsing decodes the certificate's public key
// through OpenSSL's decoders, under OpenSSL's global locks; the few
// certificates parsed last are kept, keyed by their exact bytes, and handed
// out again (shared, counted references) in place of a new parse. Only a
// parse that left the calling thread's OpenSSL error queue empty is kept, so
// that taking a kept certificate leaves the queue as a parse would. Callers
// only read what they get. Safe from any thread.
openssl::Certificate parseCertificateBytes(const unsigned char* der, int32_t count);
