#pragma once

#include <cstdint>

#include "frame/malloc_block.h"
#include "frame/tolma_string.h"

// Base64 of `length` bytes: lines of 64 characters separated by line feeds,
// no line feed at the end, "=" padding. The text is a secret string (see
// tolma_string.h) when `secrecy` says so; it is made in its own block and
// nowhere else. Throws std::bad_alloc when the heap cannot supply the block
// or the text would be longer than a TOLMAString holds; never hands back a
// partial text.
TOLMAString toBase64(const unsigned char* data, int32_t length, Secrecy secrecy = Secrecy::kPlain);

// Decodes `length` characters of Base64 text (not necessarily NUL-terminated).
// Tabs, line feeds, carriage returns and blanks are skipped; any other byte
// outside the alphabet, an incomplete last group, or "=" anywhere but the
// last one or two places of the final group fails. On success `bytes` holds
// the decoded bytes' block (also for 0 bytes); on failure it is null and
// *count 0, and the bytes decoded before the failure are wiped before their
// block is freed. Throws std::bad_alloc when
// the heap cannot supply the block, so that callers do not take an
// exhausted heap for text that is not Base64.
bool decodeBase64(const char* text, int32_t length, MallocBlock* bytes, int32_t* count);
