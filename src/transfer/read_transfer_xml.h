#pragma once

#include <cstdint>

#include "frame/status.h"

// Turns a raw answer into the answer for the caller: the Base64 PKCS#7
// encrypted data between the first "<DatenTeil>" and "</DatenTeil>" is
// decrypted with the session key and decompressed, and the plain text put
// back between the unchanged markers. An empty data part comes back
// unchanged. Content that fails the cipher's padding check or does not
// decompress whole fails with 275. Reports through the status arguments and
// returns a result block (FreeMemory): the empty text after a failure.
char* NivraReadTransferXML(const StatusArgs& status, const char* answer, const unsigned char* key,
                           int32_t keyLength) noexcept;
