/*
 * A module that shows whether a process loaded it: on loading it appends its
 * own path and a line end to the file that the environment variable
 * TOLMA_TEST_MARKER names (nothing when the variable is not set). It is an
 * OpenSSL provider module too, whose provider offers nothing, so that an
 * OpenSSL configuration naming it loads and activates it like any provider.
 */
#include <windows.h>

static void appendOwnPath(HINSTANCE self) {
  char marker[MAX_PATH];
  char line[MAX_PATH + 2];
  DWORD length = GetEnvironmentVariableA("TOLMA_TEST_MARKER", marker, (DWORD)sizeof marker);
  HANDLE file;
  DWORD written;
  if (length == 0 || length >= sizeof marker) {
    return;
  }
  length = GetModuleFileNameA(self, line, MAX_PATH);
  line[length++] = '\r';
  line[length++] = '\n';
  file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    WriteFile(file, line, length, &written, NULL);
    CloseHandle(file);
  }
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    appendOwnPath(instance);
  }
  return TRUE;
}

/* OpenSSL's dispatch table entry, as its core_dispatch.h declares it. */
struct ProviderDispatch {
  int functionId;
  void (*function)(void);
};

/* The provider entry OpenSSL calls after loading the module: a provider
   without algorithms and without a context. */
__declspec(dllexport) int OSSL_provider_init(const void *core, const struct ProviderDispatch *fromCore,
                                             const struct ProviderDispatch **toCore, void **context);
int OSSL_provider_init(const void *core, const struct ProviderDispatch *fromCore,
                       const struct ProviderDispatch **toCore, void **context) {
  static const struct ProviderDispatch nothing[] = {{0, NULL}};
  (void)core;
  (void)fromCore;
  *toCore = nothing;
  *context = NULL;
  return 1;
}
