#pragma once

#include <openssl/evp.h>

// The content cipher of every encrypted part: DES-EDE3-CBC, 24-byte key,
// 8-byte IV.
constexpr int kSessionKeyLength = 24;

// Registers DES-EDE3-CBC in OpenSSL's cipher table under both its names, so
// that decoding finds it by the name that belongs to a received algorithm
// identifier. Once it has worked, later calls change nothing; a registration
// that failed (an exhausted heap) is tried again by the next call. Safe to
// call from several threads at once.
void registerSessionCipher();

// DES-EDE3-CBC as fetched once per process from OpenSSL's providers, so that
// setting up a cipher context does not look the implementation up again on
// every part. Null only when it cannot be fetched now (an exhausted heap, or
// an OpenSSL whose first fetch of it failed for good); the next call tries
// again.
const EVP_CIPHER* sessionCipher();

// True when OpenSSL's default library context exists. OpenSSL 3.0 makes it
// on first use and, when that fails, keeps the failure for the life of the
// process and crashes in most calls after it: every call that works with
// OpenSSL asks this first and fails (291) instead.
bool openSslUsable();

// True when an answer under the session key can be decrypted now: OpenSSL
// is usable, the session cipher is fetched and a decryption context can be
// set up with it. Asked before a filing goes out, so that a failure of
// OpenSSL's first-use set-up fails the send before anything is sent rather
// than the reading of its answer after.
bool sessionDecryptionReady();
