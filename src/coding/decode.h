#pragma once

#include <openssl/bio.h>
#include <openssl/pkcs7.h>

#include <cstdint>

// Opens a decryption stream over a PKCS#7 encrypted-data structure with the
// session key: a cipher filter in front of a memory source over the
// structure's own encrypted content, so `p7` must outlive the stream. The
// caller releases the chain with BIO_free_all. Every failure throws
// TOLMAException 275 with the decode-failure message, after recording an
// OpenSSL error-queue entry (library PKCS7, function 112, file "decode"),
// except a step that failed for want of memory: that throws std::bad_alloc.
BIO* encryptedDataDecode(PKCS7* p7, const unsigned char* key, int32_t keyLength);
