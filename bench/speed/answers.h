#pragma once

#include <cstddef>
#include <string>

// An answer document as the local clearing service returns it for an
// accepted filing: the header with its return-code block, "<DatenTeil>",
// the Base64 (lines of 64) of DER PKCS#7 encrypted data under the session
// key (DES-EDE3-CBC) of a gzip member (level 9) of `text`, "</DatenTeil>"
// and the rest. The data part is sealed by the service's own code.
std::string answerDocument(const std::string& text, const unsigned char* sessionKey, std::size_t keyLength);

// A made-up session key for answers made without a sending.
extern const unsigned char kAnswerSessionKey[24];
