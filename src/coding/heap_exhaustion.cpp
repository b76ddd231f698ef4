#include "coding/heap_exhaustion.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <cerrno>
#include <new>

namespace {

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
      ERR_set_error_data(entry.text, ERR_TXT_STRING | ERR_TXT_MALLOCED);
    } else {
      // As for OpenSSL's own entries without text: a reused slot releases
      // the text it held before.
      static char noText[] = "";
      ERR_set_error_data(noText, 0);
    }
  }
  return exhausted;
}

void throwIfOpenSslHeapExhausted() {
  if (openSslHeapExhausted()) {
    throw std::bad_alloc();
  }
}
