#include "openssl_base/openssl_errors.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <new>

#include "frame/error_catalogue.h"
#include "frame/tolma_exception.h"

namespace {

struct Pkcs7Entry {
  const char* file;
  const char* function;  // the OpenSSL function whose entries these stand in for
  int reason;
  int line;
};

// Indexed by Pkcs7Failure. File, function and line are fixed texts, not this
// source's own, as the message built from an entry must stay byte for byte.
constexpr Pkcs7Entry kPkcs7Entries[] = {
    {"encrypt.cpp", "PKCS7_dataInit", 112, 65},   // PKCS7_R_UNSUPPORTED_CONTENT_TYPE
    {"encrypt.cpp", "PKCS7_dataInit", 116, 60},   // PKCS7_R_CIPHER_NOT_INITIALIZED
    {"encrypt.cpp", "PKCS7_dataInit", 32, 77},    // ERR_R_BIO_LIB
    {"encrypt.cpp", "PKCS7_dataInit", 103, 97},   // PKCS7_R_MISSING_CERIPEND_INFO
    {"encrypt.cpp", "PKCS7_dataInit", 65, 107},   // ERR_R_MALLOC_FAILURE
    {"encrypt.cpp", "PKCS7_dataInit", 6, 116},    // ERR_R_EVP_LIB
    {"decode.cpp", "PKCS7_dataDecode", 112, 41},  // PKCS7_R_UNSUPPORTED_CONTENT_TYPE
    {"decode.cpp", "PKCS7_dataDecode", 111, 48},  // PKCS7_R_UNSUPPORTED_CIPHER_TYPE
    {"decode.cpp", "PKCS7_dataDecode", 32, 56},   // ERR_R_BIO_LIB
    {"decode.cpp", "PKCS7_dataDecode", 100, 67},  // PKCS7_R_DECRYPTED_KEY_IS_WRONG_LENGTH
};
static_assert(sizeof kPkcs7Entries / sizeof kPkcs7Entries[0] ==
                  static_cast<size_t>(Pkcs7Failure::kDecodeWrongKeyLength) + 1,
              "one entry for each Pkcs7Failure");

// Gives the newest entry no text. A reused slot keeps its old text buffer,
// emptied but still flagged as allocated; setting the empty text with flags
// 0 releases it, as OpenSSL's own entries without text do.
void setNoText() {
  static char noText[] = "";
  ERR_set_error_data(noText, 0);
}

bool namesExhaustedHeap(unsigned long code) {
  if (ERR_SYSTEM_ERROR(code)) {
    return ERR_GET_REASON(code) == ENOMEM;
  }
  return ERR_GET_REASON(code) == ERR_R_MALLOC_FAILURE;
}

// One queue entry as taken out, to be put back as it was.
struct Entry {
  unsigned long code = 0;
  const char* file = nullptr;
  int line = 0;
  const char* function = nullptr;
  char* text = nullptr;  // a copy of the entry's text, or null when it has none
};

}  // namespace

void clearCallErrors() { ERR_clear_error(); }

void recordPkcs7Failure(Pkcs7Failure failure) {
  const Pkcs7Entry& entry = kPkcs7Entries[static_cast<size_t>(failure)];
  ERR_new();
  ERR_set_debug(entry.file, entry.line, entry.function);
  ERR_set_error(ERR_LIB_PKCS7, entry.reason, nullptr);
  setNoText();
}

bool openSslHeapExhausted() {
  // OpenSSL reads entries other than the oldest and the newest only by
  // taking them out, so every entry is taken out, looked at and put back in
  // its place. File and function names are static texts; entry texts are
  // copied, as the queue reuses their buffers.
  Entry entries[ERR_NUM_ERRORS];
  int count = 0;
  bool exhausted = false;
  for (;;) {
    Entry entry;
    const char* text = nullptr;
    int flags = 0;
    entry.code = ERR_get_error_all(&entry.file, &entry.line, &entry.function, &text, &flags);
    if (entry.code == 0) {
      break;
    }
    exhausted = exhausted || namesExhaustedHeap(entry.code);
    if ((flags & ERR_TXT_STRING) != 0 && text != nullptr) {
      entry.text = OPENSSL_strdup(text);
      // A text the heap cannot copy is lost; the heap is exhausted then.
      exhausted = exhausted || entry.text == nullptr;
    }
    if (count < ERR_NUM_ERRORS) {
      entries[count++] = entry;
    } else {
      OPENSSL_free(entry.text);
    }
  }
  for (int i = 0; i < count; ++i) {
    const Entry& entry = entries[i];
    ERR_new();
    ERR_set_debug(entry.file, entry.line, entry.function);
    ERR_set_error(ERR_GET_LIB(entry.code), ERR_GET_REASON(entry.code), nullptr);
    if (entry.text != nullptr) {
      // The queue takes the copy over.
      ERR_set_error_data(entry.text, ERR_TXT_STRING | ERR_TXT_MALLOCED);
    } else {
      setNoText();
    }
  }
  return exhausted;
}

void throwIfOpenSslHeapExhausted() {
  if (openSslHeapExhausted()) {
    throw std::bad_alloc();
  }
}

TOLMAString decodeFailureMessage() {
  const char* file = nullptr;
  int line = 0;
  const char* data = nullptr;
  int flags = 0;
  if (ERR_peek_last_error_all(&file, &line, nullptr, &data, &flags) == 0) {
    file = nullptr;
    line = 0;
    data = nullptr;
    flags = 0;
  }
  // A slot that once held a text keeps its buffer, emptied but still flagged
  // as allocated, when OpenSSL reuses it for an entry without text; such an
  // entry reads as one without text in a fresh process: flags 0.
  if ((flags & ERR_TXT_STRING) == 0) {
    flags = 0;
  }
  // Cut to the buffer when a queue entry carries a very long file or text.
  char message[10000];
  std::snprintf(message, sizeof message, "Fehler in Decode: File %s, Zeile %d, Remark: %s, Flags: %d",
                (file != nullptr && file[0] != '\0') ? file : "NA", line, data != nullptr ? data : "", flags);
  return TOLMAString(message);
}

void throwDecodeFailure() {
  throwIfOpenSslHeapExhausted();
  const TOLMAString message = decodeFailureMessage();
  throw TOLMAException(status_code::kDecryptFailed, message.text());
}
