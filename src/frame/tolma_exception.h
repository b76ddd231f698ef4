#pragma once

#include <cstdint>

#include "frame/status.h"
#include "frame/tolma_string.h"

// The library's own failure: a catalogue code and an optional text. Thrown
// inside an exported function and turned into its status arguments there.
class TOLMAException {
 public:
  // Writes the "Fehler %d erzeugt.%s" trace line.
  TOLMAException(int32_t code, const char* text);

  int32_t code() const { return code_; }
  const TOLMAString& message() const { return message_; }

  // Reports code and message (the catalogue text when the message is empty)
  // through the status arguments and traces the report.
  void report(const StatusArgs& status) const;

 private:
  int32_t code_;
  TOLMAString message_;
};
