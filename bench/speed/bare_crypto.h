#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "frame/malloc_block.h"
#include "support/openssl_owners.h"

// What the floors take from OpenSSL once, before anything is timed: the
// DES-EDE3-CBC cipher, fetched from the default provider, and the
// recipient's RSA public key, decoded from its DER certificate.
struct BareCrypto {
  peer::FetchedCipher cipher;
  peer::Key recipientKey;
};

// Throws std::runtime_error when the cipher cannot be fetched or the
// certificate file holds no RSA key.
BareCrypto loadBareCrypto(const std::string& recipientCertificatePath);

// A block from malloc, left uninitialised: the floors write every byte they
// use, as the library's own buffers do.
using RawBlock = MallocBlock;
RawBlock rawBlock(std::size_t bytes);
