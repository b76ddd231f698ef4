#pragma once

#include <cstdint>

// The three leading arguments of every exported function that reports a
// status: the status code, the message buffer and the buffer length (in: the
// buffer's size; out: the full length of the message when it was copied).
struct StatusArgs {
  int32_t* code;
  char* message;
  int32_t* length;
};

// Stores `code` and copies the message (the text when given and not empty,
// otherwise the code's catalogue text) into the caller's buffer, truncated
// to the buffer and NUL-padded as strncpy does. A null code or length pointer
// is skipped, never written through. Returns the message chosen.
const char* reportStatus(const StatusArgs& status, int32_t code, const char* text);

// A copy of `text` in a fresh heap block that the caller gives back through
// FreeMemory, traced as "Aufruf: allocString %x" at level 9. Null when the
// heap cannot supply the block.
char* allocString(const char* text);

// The two steps of allocString apart, for a result that must exist before
// its call reports success while its trace line follows the call's closing
// lines: the copy without the trace line (null when the heap cannot supply
// it), and later the trace line of such a block, which is returned.
char* copyToBlock(const char* text);
char* traceResultBlock(char* block);

// Releases the block the variable holds and clears the variable.
void freeResult(char** variable);
