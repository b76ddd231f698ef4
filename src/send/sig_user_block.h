#pragma once

#include <cstdint>

#include "frame/tolma_string.h"

// The document with the content of its first <SigUser>...</SigUser> block
// replaced by the encrypted part under the session key (an empty block is
// encrypted too). A document without such a block comes back unchanged.
// `key` is the session key's buffer of kSessionKeyLength bytes.
// Throws TOLMAException 251 when a second <SigUser> or </SigUser> would go
// out in the clear, 291 when the block cannot be encrypted.
TOLMAString encodeSigUserBlock(const char* document, const unsigned char* key, int32_t keyLength);
