#include "frame/tolma_exception.h"

#include "frame/trace_log.h"

TOLMAException::TOLMAException(int32_t code, const char* text) : code_(code), message_(text) {
  traceLog().write(0, "Fehler %d erzeugt.%s\n", code_, message_.text());
}

void TOLMAException::report(const StatusArgs& status) const {
  // The line shows what the caller's buffer now holds; when nothing can be
  // copied there, the message that was chosen.
  const bool copied = status.length != nullptr && status.message != nullptr && *status.length > 0;
  const char* chosen = reportStatus(status, code_, message_.text());
  const int32_t stored = status.code != nullptr ? *status.code : code_;
  traceLog().write(0, "R\374ckgabe Fehlerwert %d : %s\n", stored, copied ? status.message : chosen);
}
