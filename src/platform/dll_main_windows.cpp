#include <windows.h>

#include <openssl/crypto.h>

#include "platform/unload.h"

// libstdc++ keeps a reserve for throwing exceptions when the heap is
// exhausted, allocated when the DLL is loaded and never given back; this
// gives it back (the hook that leak checkers call at a process's end).
namespace __gnu_cxx {
void __freeres() noexcept;
}

// The process-wide objects are constructed and destroyed by the runtime
// around this entry. C linkage, or the runtime's default entry is linked in
// its place.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // The OpenSSL linked into the DLL takes nothing from the machine it
      // runs on: this first call, before any other, marks its configuration
      // as loaded, so that no openssl.cnf is read (OPENSSL_CONF included)
      // and no module it could name is loaded. No exit handler either: the
      // shut-down below happens on unloading only. A DLL whose OpenSSL
      // cannot be readied does not load.
      return OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr) == 1 ? TRUE : FALSE;
    case DLL_THREAD_DETACH:
      // A thread that ends takes OpenSSL's state for it along (its error
      // queue, its random generators); nothing else frees that state.
      OPENSSL_thread_stop();
      return TRUE;
    case DLL_PROCESS_DETACH:
      // FreeLibrary: the process goes on, so the library releases what it
      // kept and shuts its OpenSSL down. At the end of the process (reserved
      // not null) other threads may have stopped anywhere: nothing is done.
      if (reserved == nullptr) {
        platform::runReleasesAtUnload();
        OPENSSL_cleanup();
        __gnu_cxx::__freeres();
      }
      return TRUE;
    default:
      return TRUE;
  }
}
