#pragma once

#include "frame/tolma_string.h"

// The one translator of OpenSSL's error queue: every read of the calling
// thread's queue and every entry of our own goes through here.

// Empties the calling thread's OpenSSL error queue. Every exported call
// starts with it, so that a message built from the queue describes this
// call's failure alone and reads the same however old the process is.
void clearCallErrors();

// The steps of the envelope code whose failure is recorded as one of
// OpenSSL's own PKCS7 functions would record it. Each has its reason code and
// a fixed line (the table in openssl_errors.cpp), so that callers and support
// staff can tell the failing step apart from the message alone.
enum class Pkcs7Failure {
  // envelopeDataInit, recorded as PKCS7_dataInit in "encrypt.cpp"
  kEnvelopeUnsupportedContentType,
  kEnvelopeCipherNotInitialized,
  kEnvelopeBioLibrary,
  kEnvelopeMissingRecipientInfo,
  kEnvelopeMallocFailure,
  kEnvelopeEvpLibrary,
  // encryptedDataDecode, recorded as PKCS7_dataDecode in "decode.cpp"
  kDecodeUnsupportedContentType,
  kDecodeUnsupportedCipherType,
  kDecodeBioLibrary,
  kDecodeWrongKeyLength,
};

// Records `failure` in the calling thread's queue: library PKCS7, its reason
// code, source unit, line and function name, and no data text (remark "",
// flags 0), even where the queue reuses a slot that held a text before.
void recordPkcs7Failure(Pkcs7Failure failure);

// Tells an exhausted heap apart from a real failure of an OpenSSL step, so
// that a decoding step that failed for want of memory is reported as 291,
// like every exhausted heap, and not with the code and text of a failed
// decoding (272, 273, 275): true when an entry of the queue names an
// exhausted heap (reason ERR_R_MALLOC_FAILURE of any library, or the system
// error ENOMEM). Every exported call starts with an empty queue, so the
// entries are this call's. The queue is left as it was.
bool openSslHeapExhausted();

// Throws std::bad_alloc, which the call frame reports as 291, when
// openSslHeapExhausted().
void throwIfOpenSslHeapExhausted();

// The status text for a decryption that could not be set up, built from the
// newest entry of the queue, which is only peeked at, never cleared:
// "Fehler in Decode: File %s, Zeile %d, Remark: %s, Flags: %d"
// ("NA", 0, the empty text and 0 when the queue is empty).
TOLMAString decodeFailureMessage();

// Throws TOLMAException 275 with decodeFailureMessage(), or std::bad_alloc
// when the failure was an exhausted heap.
[[noreturn]] void throwDecodeFailure();
