#pragma once

#include <openssl/evp.h>

#include <string>

#include "coding/openssl_handles.h"

using PrivateKey = openssl::Pkey;

// The recipient's RSA key from a PEM file; null (with a message on standard
// error) when it cannot be read.
PrivateKey loadPrivateKey(const std::string& path);

// One encrypted part of a sending document, opened with OpenSSL's own PKCS#7
// decryption: the plain text, and the session key recovered from the
// RecipientInfo's encryptedKey.
struct OpenedPart {
  std::string text;
  std::string sessionKey;
};
// False with a reason in *error when the part is not Base64 DER enveloped
// data for this key, or its content is no intact gzip member.
bool openPart(const std::string& base64, EVP_PKEY* key, OpenedPart* part, std::string* error);

// The data part of an answer: gzip of `text`, PKCS#7 encrypted data under
// DES-EDE3-CBC with `sessionKey`, DER, Base64 in lines.
std::string sealAnswerPart(const std::string& text, const std::string& sessionKey);
