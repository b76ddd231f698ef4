#pragma once

#include <cstdint>

#include "frame/tolma_string.h"

// Compresses `length` bytes into one gzip member (deflate level 9, 32 KiB
// window, no name, OS 255) in a heap block that the caller releases with
// free(). An empty input gives the 20-byte empty member. Failing zlib steps
// print one diagnostic line on standard output; the result is then whatever
// was produced (size 0 and a null block when nothing was). Returns 0.
int gzipCompress(const void* data, uint32_t length, unsigned char** block, uint32_t* size);

// Decompresses the first gzip member of `data` and returns it as text, which
// ends at the first NUL of the decompressed bytes. Bytes behind the member
// are ignored. On corrupt or cut-short data it stops and returns what was
// produced so far; `intact`, when given, then receives false (true when the
// member was read to its end). Output is not grown past `largestText` bytes
// (by default what a TOLMAString can hold): a member that unpacks to more is
// treated as cut short: a small hostile member that unpacks to gigabytes
// ends there instead of wrapping the 32-bit growth and overrunning the block.
constexpr uint32_t kLargestGunzipText = INT32_MAX - 1024;
TOLMAString gunzipToString(const void* data, uint32_t length, bool* intact = nullptr,
                           uint32_t largestText = kLargestGunzipText);
