#pragma once

#include <openssl/bio.h>
#include <openssl/pkcs7.h>

#include <cstddef>
#include <cstdint>

#include "codecs/gzip.h"
#include "openssl_base/openssl_handles.h"

// Reading the envelope: a PKCS#7 structure from its Base64 text, the
// decryption stream of encrypted data under the session key, and the plain
// text read out of a decryption stream.

// Opens a decryption stream over a PKCS#7 encrypted-data structure with the
// session key: a cipher filter in front of a memory source over the
// structure's own encrypted content, so `p7` must outlive the stream. Never
// null: a failed step throws TOLMAException 275 with the decode-failure message,
// mostly after an error-queue entry as PKCS7_dataDecode's own (library
// PKCS7, file "decode.cpp", a reason and line per step, see
// openssl_errors.h); a structure without encrypted content throws 275 with
// the catalogue text; a step that failed for want of memory throws
// std::bad_alloc instead.
openssl::BioChain encryptedDataDecode(PKCS7* p7, const unsigned char* key, int32_t keyLength);

// Lines that pkcs7FromBase64 writes to the trace before it throws; null for
// none.
struct Pkcs7ParseTrace {
  const char* notBase64;
  const char* notPkcs7;
};

// The PKCS#7 structure whose DER the Base64 text [text, text + length)
// holds. Throws TOLMAException 272 when the text is not Base64 (or too long
// to count in 32 bits) and 273 when its bytes are not a PKCS#7 structure,
// each after its trace line; std::bad_alloc when either failed for want of
// memory.
openssl::Pkcs7 pkcs7FromBase64(const char* text, size_t length, Pkcs7ParseTrace trace = {nullptr, nullptr});

// How reading a decryption stream ended.
enum class DecryptedRead {
  kDone,
  kBadPadding,  // reading broke off, or the last block failed the padding check
  kBadMember,   // the gzip member is corrupt or cut short
};

// Reads the whole decrypted content of `stream` (a chain that starts with a
// cipher filter) and decompresses its gzip member into `plain` as
// gunzipFramed does, with `front` and `back` bytes of room. Bad padding
// (what a wrong key mostly leaves behind) or a member that does not end
// means the key or the data is wrong; `plain` then holds no block. Throws
// std::bad_alloc when the heap cannot supply the blocks.
DecryptedRead readDecryptedMember(BIO* stream, uint32_t front, uint32_t back, FramedText* plain);
