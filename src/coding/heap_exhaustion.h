#pragma once

// Tells an exhausted heap apart from a real failure of an OpenSSL step, so
// that a decoding step that failed for want of memory is reported as 291,
// like every exhausted heap, and not with the code and text of a failed
// decoding (272, 273, 275).

// True when an entry of the calling thread's OpenSSL error queue names an
// exhausted heap: reason ERR_R_MALLOC_FAILURE of any library, or the system
// error ENOMEM. Every exported call starts with an empty queue, so the
// entries are this call's. The queue is left as it was.
bool openSslHeapExhausted();

// Throws std::bad_alloc, which the call frame reports as 291, when
// openSslHeapExhausted().
void throwIfOpenSslHeapExhausted();
