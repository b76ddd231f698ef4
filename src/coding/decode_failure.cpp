#include "coding/decode_failure.h"

#include <openssl/err.h>

#include <cstdio>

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
