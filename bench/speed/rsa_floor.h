#pragma once

#include <string>

// The bare work of a transport key: one RSA-2048 generation (e = 65537)
// with EVP_PKEY_generate. With `wantModulus`, returns the modulus in
// hexadecimal, so that two generations can be compared (untimed); throws
// std::runtime_error on failure.
std::string rsaFloor(bool wantModulus);

// The modulus, in hexadecimal, of the key in a transport key's certificate
// text (Base64 of DER); empty when it cannot be read.
std::string certificateModulus(const std::string& certificateText);
