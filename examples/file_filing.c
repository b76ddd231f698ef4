/*
 * A small tax-filing application: it loads the tolma library by name, builds
 * a transfer document around a sample data part, protects it for sending,
 * files it with the clearing service at HOST:PORT and prints the answer.
 * Without HOST and PORT it only builds and prints the transfer document.
 *
 *   file_filing LIBRARY [HOST PORT]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "tolma.h"

static const char kSampleData[] =
    "<Filing><DatenTeil><Meldung jahr=\"2026\"><Zeitraum>01</Zeitraum>"
    "<Betrag>1000</Betrag></Meldung></DatenTeil></Filing>";

#ifdef _WIN32
static HMODULE library;
#define loadLibrary(path) LoadLibraryA(path)
#define closeLibrary() FreeLibrary(library)
#define loadError() "LoadLibrary failed"
/* GetProcAddress gives a function pointer; the callers below want an object
   pointer, as dlsym gives one. */
static void *findSymbol(const char *name) {
  FARPROC symbol = GetProcAddress(library, name);
  void *object;
  memcpy(&object, &symbol, sizeof object);
  return object;
}
#else
static void *library;
#define loadLibrary(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define findSymbol(name) dlsym(library, name)
#define closeLibrary() dlclose(library)
#define loadError() dlerror()
#endif

static void *function(const char *name) {
  void *symbol = findSymbol(name);
  if (symbol == NULL) {
    fprintf(stderr, "the library lacks %s\n", name);
    exit(1);
  }
  return symbol;
}

/* The status arguments of one call. */
struct Status {
  int code;
  char message[512];
  int length;
};

/* Readies the status arguments for the next call; returns the code pointer. */
static int *fresh(struct Status *status) {
  status->code = -1;
  status->message[0] = '\0';
  status->length = (int)sizeof status->message;
  return &status->code;
}

static int failed(const char *step, const struct Status *status) {
  if (status->code == 0) {
    return 0;
  }
  fprintf(stderr, "%s: status %d: %s\n", step, status->code, status->message);
  return 1;
}

int main(int argc, char **argv) {
  void(TOLMA_CALL * nivraInit)(int *, char *, int *, const char *const *);
  char *(TOLMA_CALL * makeDocument)(int *, char *, int *, const char *, const char *, const char *, const char *,
                                    const char *, const char *, const char *, const char *);
  char *(TOLMA_CALL * makeSending)(int *, char *, int *, const char *, unsigned char *, int *);
  char *(TOLMA_CALL * encodeSigUser)(int *, char *, int *, const char *, const unsigned char *, const int *);
  char *(TOLMA_CALL * transfer)(int *, char *, int *, const char *, const unsigned char *, const int *);
  void(TOLMA_CALL * freeMemory)(char **);
  struct Status status;
  unsigned char key[24];
  int keyLength = 0;
  char *document;
  char *sending;
  char *signedSending;
  char *answer;

  if (argc != 2 && argc != 4) {
    fprintf(stderr, "usage: %s LIBRARY [HOST PORT]\n", argv[0]);
    return 2;
  }
  library = loadLibrary(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], loadError());
    return 1;
  }
  *(void **)&nivraInit = function("NivraInit");
  *(void **)&makeDocument = function("NivraMakeVarnekXML");
  *(void **)&freeMemory = function("FreeMemory");

  document = makeDocument(fresh(&status), status.message, &status.length, kSampleData, "Meldung", "Monatsbericht",
                          "send-Auth", "482913706", "48213", "Gebr\374der K\374hn & S\366hne OHG", NULL);
  if (failed("NivraMakeVarnekXML", &status)) {
    freeMemory(&document);
    return 1;
  }
  printf("transfer document:\n%s\n", document);
  if (argc == 2) {
    freeMemory(&document);
    return 0;
  }

  *(void **)&makeSending = function("MakeVarnekXML");
  *(void **)&encodeSigUser = function("EncodeSigUser");
  *(void **)&transfer = function("NivraTransfer");
  {
    const char *settings[] = {"TargetIP", argv[2], "TargetPort", argv[3], "TargetFile", "/Varnek2/EMS", NULL};
    nivraInit(fresh(&status), status.message, &status.length, settings);
    if (failed("NivraInit", &status)) {
      return 1;
    }
  }
  sending = makeSending(fresh(&status), status.message, &status.length, document, key, &keyLength);
  freeMemory(&document);
  if (failed("MakeVarnekXML", &status)) {
    freeMemory(&sending);
    return 1;
  }
  signedSending = encodeSigUser(fresh(&status), status.message, &status.length, sending, key, &keyLength);
  freeMemory(&sending);
  if (failed("EncodeSigUser", &status)) {
    freeMemory(&signedSending);
    return 1;
  }
  printf("\nsending document:\n%s\n", signedSending);

  answer = transfer(fresh(&status), status.message, &status.length, signedSending, key, &keyLength);
  freeMemory(&signedSending);
  if (failed("NivraTransfer", &status)) {
    freeMemory(&answer);
    return 1;
  }
  printf("\nanswer of the clearing service:\n%s\n", answer);
  freeMemory(&answer);
  closeLibrary();
  return 0;
}
