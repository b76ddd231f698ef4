#pragma once

#include <cstdint>

#include "frame/malloc_block.h"
#include "frame/tolma_string.h"

// Compresses `length` bytes into one gzip member (deflate level 9, 32 KiB
// window, no name, OS 255) in `block`. An empty input gives the 20-byte empty member. Failing zlib steps
// print one diagnostic line on standard output; the result is then whatever
// was produced (size 0 and a null block when nothing was). Returns 0.
int gzipCompress(const void* data, uint32_t length, MallocBlock* block, uint32_t* size);

// Decompresses the first gzip member of `data` and returns it as text, which
// ends at the first NUL of the decompressed bytes. Bytes behind the member
// are ignored. `intact`, when given, receives true when the member was read
// to its end. On corrupt or cut-short data it stops and returns the empty
// text, with `intact` false: no partial text is built. Output is not grown
// past `largestText` bytes (by default what a TOLMAString can hold): a
// member that unpacks to more is treated as cut short, so a small hostile
// member that unpacks to gigabytes ends there instead of wrapping the 32-bit
// growth and overrunning the block. The returned string owns the output
// block itself (no copy is made). Throws std::bad_alloc when the heap cannot
// supply the output block, or when the text is too long for a TOLMAString.
constexpr uint32_t kLargestGunzipText = INT32_MAX - 1024;
TOLMAString gunzipToString(const void* data, uint32_t length, bool* intact = nullptr,
                           uint32_t largestText = kLargestGunzipText);

// A text decompressed into a malloc'd block with room around it: `front`
// bytes free before the text, the text itself (up to the first NUL of the
// decompressed bytes) at block + front, its NUL, and at least `back` free
// bytes behind that NUL. The block holds at least front + length + 1 + back
// bytes.
struct FramedText {
  MallocBlock block;  // null when there is no text
  uint32_t length = 0;
};

// Decompresses like gunzipToString, with the same growth, limit and
// diagnostics, but into a FramedText, so that a caller can put the text
// between texts of its own without copying it again. The block is sized
// ahead from the length the member's trailer states (never beyond what
// deflate can expand the input to, nor beyond `largestText`), but only as
// far as the output bears it out: for up to ten times the input before
// inflating (five times the first capacity), for up to five times the text
// written each time the text outgrows the block. So a member of text
// compressed up to about 9:1 is written without being moved, and a trailer
// that lies costs no more than ten times the input or five times the text
// the member really holds. Gives a null block where gunzipToString gives
// the empty text for a member that did not end.
FramedText gunzipFramed(const void* data, uint32_t length, uint32_t front, uint32_t back, bool* intact,
                        uint32_t largestText = kLargestGunzipText);
