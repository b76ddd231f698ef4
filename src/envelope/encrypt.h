#pragma once

#include <openssl/pkcs7.h>

#include <cstddef>
#include <cstdint>

#include "frame/tolma_string.h"
#include "openssl_base/openssl_handles.h"

// Fills key[0..23] with a fresh session key from RAND_bytes and sets
// *keyLength to 24. Returns false (after the "Error generating Sessionkey"
// trace line) when OpenSSL is not usable or the random generator fails; the
// buffer is then unusable.
bool makeSessionKey(unsigned char* key, int32_t* keyLength);

// A key buffer and the number of bytes it holds.
struct KeyBuffer {
  const unsigned char* bytes;
  size_t size;
};

// Encrypts a text range for the built-in recipient certificate: gzip, PKCS#7
// enveloped data under DES-EDE3-CBC with the session key in `key` (the
// cipher takes 24 key bytes; the first `keyLength` of them are RSA-encrypted
// for the recipient), DER, Base64 (never empty on success). Each call has
// its own random IV. Returns the empty string on failure, after the "Error
// encoding data" trace line unless only the finishing step (the encrypted
// content's string, as PKCS7_dataFinal makes it) or the DER encoding
// failed; a key length beyond the buffer, or a buffer shorter than the
// cipher's key, is such a failure, so that nothing is read past the buffer.
// Never throws TOLMAException; throws std::bad_alloc when the heap cannot
// supply the gzip member or the Base64 text.
TOLMAString encryptRange(const char* text, int32_t length, KeyBuffer key, int32_t keyLength);

// The enveloped-data counterpart of PKCS7_dataInit with a caller-given
// session key, for a structure that already holds its cipher and recipients:
// sets the algorithm identifier and a fresh IV, encrypts the first
// `keyLength` key bytes for every recipient, and returns the cipher context
// set up for encrypting the content (its ciphertext, padded, becomes the
// structure's encrypted content, as PKCS7_dataFinal would take it from a
// BIO chain). On failure returns null, mostly after an error-queue entry as
// PKCS7_dataInit's own (library PKCS7, file "encrypt.cpp", a line per step,
// see openssl_errors.h; a context that cannot be made is recorded as the
// cipher filter BIO that PKCS7_dataInit would make); a failing algorithm
// identifier, IV generation, cipher set-up or IV parameter leaves only
// OpenSSL's own entries, a key buffer too short none. Every OpenSSL step is
// checked, so that a step that fails (an exhausted heap included) never
// leaves a structure the recipient cannot open.
openssl::CipherContext envelopeDataInit(PKCS7* p7, KeyBuffer key, int32_t keyLength);
