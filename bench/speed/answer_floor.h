#pragma once

#include <cstddef>
#include <string>

#include "bare_crypto.h"

// The bare work of reading an answer, with the same result as the library's
// answer reading: the data part between the first "<DatenTeil>" and the
// "</DatenTeil>" behind it Base64-decoded (EVP_DecodeUpdate, which skips
// line feeds), parsed as DER PKCS#7 encrypted data, decrypted with the
// fetched DES-EDE3-CBC into one buffer, inflated into one buffer sized from
// the gzip trailer, and the document written once: text before, plain text,
// text from "</DatenTeil>" on. Throws std::runtime_error on a step that
// fails. Timed work, so written out here in one pass as the library reads:
// the test support's strict readers check and copy more than a floor may.
std::string answerFloor(const BareCrypto& crypto, const std::string& answer, const unsigned char* key);
