#pragma once

#include <openssl/evp.h>

// The content cipher of every encrypted part: DES-EDE3-CBC, 24-byte key,
// 8-byte IV.
constexpr int kSessionKeyLength = 24;

// Registers DES-EDE3-CBC in OpenSSL's cipher table under both its names,
// once per process, so that decoding finds it by the name that belongs to a
// received algorithm identifier. Safe to call from several threads at once.
void registerSessionCipher();

// DES-EDE3-CBC as fetched once per process from OpenSSL's providers, so that
// setting up a cipher context does not look the implementation up again on
// every part. Null only when it cannot be fetched now (an exhausted heap).
const EVP_CIPHER* sessionCipher();
