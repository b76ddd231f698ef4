#pragma once

// The content cipher of every encrypted part: DES-EDE3-CBC, 24-byte key,
// 8-byte IV.
constexpr int kSessionKeyLength = 24;

// Registers DES-EDE3-CBC in OpenSSL's cipher table under both its names,
// once per process, so that decoding finds it by the name that belongs to a
// received algorithm identifier. Safe to call from several threads at once.
void registerSessionCipher();
