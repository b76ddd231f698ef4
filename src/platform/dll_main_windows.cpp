#include <windows.h>

// The process-wide objects are constructed and destroyed by the runtime
// around this entry; it only switches off thread notifications. C linkage,
// or the runtime's default entry is linked in its place.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    ::DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
