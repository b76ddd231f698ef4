#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "openssl_base/openssl_handles.h"
#include "service_codec.h"

using PrivateKey = openssl::Pkey;

// The recipient's RSA key from a PEM file; null (with a message on standard
// error) when it cannot be read.
PrivateKey loadPrivateKey(const std::string& path);

// One encrypted part of a sending document, opened with OpenSSL's own PKCS#7
// decryption: its content, a gzip member, and the session key recovered from
// the RecipientInfo's encryptedKey. The content stays compressed, so that a
// part whose text is many times the filing's size is never held whole.
struct OpenedPart {
  std::string member;
  std::string sessionKey;
};
// False with a reason in *error when the part is not Base64 DER enveloped
// data for this key, or its content is no intact gzip member, or that
// member's text is longer than `textLimit` bytes.
bool openPart(std::string_view base64, EVP_PKEY* key, std::uint64_t textLimit, OpenedPart* part, std::string* error);
// The plain text of an opened part, piece by piece into `out`.
void writePlainText(const OpenedPart& part, GzipWriter& out);
// The plain text of an opened part, whole.
std::string plainText(const OpenedPart& part);

// The data part of an answer: gzip of `text`, PKCS#7 encrypted data under
// DES-EDE3-CBC with `sessionKey`, DER, Base64 in lines.
std::string sealAnswerPart(const std::string& text, const std::string& sessionKey);
// The same from the answer text's gzip member, made beforehand; the member
// is let go once it is encrypted.
std::string sealAnswerMember(std::string member, const std::string& sessionKey);
