#include <openssl/crypto.h>

#include "platform/unload.h"

// Runs when the shared library is unloaded (dlclose) and at the end of the
// process. On dlclose the process's OpenSSL is still running, as a library's
// dependencies are finalised after it: what the library kept is released.
// At the end of a process this runs after the exit handlers, OpenSSL's own
// clean-up among them; objects of a stopped OpenSSL can no longer be freed,
// so nothing is released then (asking OpenSSL to initialise is how a
// stopped one tells: it refuses, and leaves no error entry).
__attribute__((destructor)) static void releaseWhatTheLibraryKept() {
  if (platform::releasesRegistered() && OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1) {
    platform::runReleasesAtUnload();
  }
}
