#include "frame/status.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame/error_catalogue.h"
#include "frame/trace_log.h"

const char* reportStatus(const StatusArgs& status, int32_t code, const char* text) {
  const char* message = (text != nullptr && text[0] != '\0') ? text : catalogueText(code);
  if (status.length != nullptr && *status.length > 0 && status.message != nullptr) {
    const size_t size = static_cast<size_t>(*status.length);
    std::strncpy(status.message, message, size);
    status.message[size - 1] = '\0';
    *status.length = static_cast<int32_t>(std::strlen(message));
  }
  if (status.code != nullptr) {
    *status.code = code;
  }
  return message;
}

char* copyToBlock(const char* text) {
  const size_t length = std::strlen(text);
  char* block = static_cast<char*>(std::malloc(length + 1));
  if (block != nullptr) {
    std::memcpy(block, text, length + 1);
  }
  return block;
}

char* traceResultBlock(char* block) {
  // The whole address in lower-case hexadecimal: "%x" where pointers have
  // 32 bits, as on the Windows target.
  traceLog().write(9, "Aufruf: allocString %" PRIxPTR "\n", reinterpret_cast<uintptr_t>(block));
  return block;
}

char* allocString(const char* text) {
  char* block = copyToBlock(text);
  return block != nullptr ? traceResultBlock(block) : nullptr;
}

void freeResult(char** variable) {
  traceLog().write(9, "Aufruf: FreeMemory %" PRIxPTR "\n",
                   variable != nullptr ? reinterpret_cast<uintptr_t>(*variable) : uintptr_t{0});
  if (variable != nullptr && *variable != nullptr) {
    std::free(*variable);
    *variable = nullptr;
  }
}
