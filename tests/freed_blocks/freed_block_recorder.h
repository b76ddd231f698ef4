#pragma once

#include <cstddef>

// The control interface of the freed-block recorder, a library preloaded
// into the test program (LD_PRELOAD) that stands in front of free, realloc,
// every form of the global operator delete, OpenSSL's CRYPTO_free and
// libcurl's curl_free. While it records, it keeps a copy of each block that
// code in a given range (the library under test) gives back, as the block
// holds it the moment before it goes: what a later reader of freed memory
// could still find there. Blocks given back by other code (libcurl's and
// OpenSSL's own, the test program's) are not kept.
//
// realloc always moves the block, and the old one is released like any
// other. Every block is zeroed before the allocator gets it back, whoever
// frees it and whether recording or not, so that no block handed out later
// carries another's leftovers in its spare bytes. Only the thread that
// started the recording is watched. The test program finds these functions
// at run time.
extern "C" {

// Starts recording in the calling thread for callers in [codeBegin,
// codeEnd), dropping what was kept before.
void freedBlockRecorderStart(const void* codeBegin, const void* codeEnd);

// Stops recording in the calling thread; what was kept stays readable.
void freedBlockRecorderStop(void);

// The number of blocks kept, and the bytes of the index-th of them and the
// address it was given back from.
size_t freedBlockCount(void);
const unsigned char* freedBlockBytes(size_t index, size_t* size, const void** caller);
}
