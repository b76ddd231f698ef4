#pragma once

#include "frame/status.h"
#include "openssl_base/openssl_errors.h"

// Starts an exported call: empties the thread's OpenSSL error queue, so
// that its messages describe this call alone, and takes the caller's three
// status arguments as the frame uses them.
inline StatusArgs beginCall(int* code, char* message, int* length) {
  clearCallErrors();
  return StatusArgs{code, message, length};
}
