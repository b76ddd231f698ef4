/*
 * An application with no OpenSSL of its own that files once through the
 * library, as a client of the service does: it loads LIBRARY by name, makes
 * a transport key, builds, seals and signs a filing that carries the key's
 * certificate, sends it to the clearing service at HOST:PORT and opens the
 * payload that the answer carries for the transport key. Prints "ok" when
 * every step succeeded, else the step, its status and message; exits 0 or 1.
 *   whole_filing LIBRARY HOST PORT
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "tolma.h"

static const char kFiling[] =
    "<Filing><DatenTeil><Meldung jahr=\"2026\"><Zeitraum>02</Zeitraum>"
    "<Betrag>2170</Betrag></Meldung></DatenTeil></Filing>";
/* What the service's payload for the transport key says. */
static const char kPayloadText[] = "<Betreff>Monatsbericht verbucht</Betreff>";

static HMODULE library;

/* GetProcAddress gives a function pointer of another type; each caller
   copies it into a pointer of the function's own type. */
static FARPROC function(const char *name) {
  FARPROC symbol = GetProcAddress(library, name);
  if (symbol == NULL) {
    printf("the library lacks %s\n", name);
    ExitProcess(1);
  }
  return symbol;
}
#define FIND(pointer, name) memcpy(&(pointer), &(FARPROC){function(name)}, sizeof(pointer))

/* The status arguments of one call. */
static int code;
static char message[512];
static int length;

static int *fresh(void) {
  code = -1;
  message[0] = '\0';
  length = (int)sizeof message;
  return &code;
}

static int failed(const char *step, const char *result) {
  if (code == 0 && result != NULL && result[0] != '\0') {
    return 0;
  }
  printf("%s: status %d: %s\n", step, code, message);
  return 1;
}

int main(int argc, char **argv) {
  void(TOLMA_CALL * nivraInit)(int *, char *, int *, const char *const *);
  char *(TOLMA_CALL * makeTransportKey)(int *, char *, int *, const char *, const char *, const char *, const char *,
                                        const char *, const char *, char **);
  char *(TOLMA_CALL * makeDocument)(int *, char *, int *, const char *, const char *, const char *, const char *,
                                    const char *, const char *, const char *, const char *);
  char *(TOLMA_CALL * makeSending)(int *, char *, int *, const char *, unsigned char *, int *);
  char *(TOLMA_CALL * encodeSigUser)(int *, char *, int *, const char *, const unsigned char *, const int *);
  char *(TOLMA_CALL * transfer)(int *, char *, int *, const char *, const unsigned char *, const int *);
  char *(TOLMA_CALL * decode)(int *, char *, int *, const char *, const char *, const char *);
  void(TOLMA_CALL * freeMemory)(char **);
  unsigned char key[24];
  int keyLength = 0;
  char *certificate;
  char *privateKey = NULL;
  char *document;
  char *sending;
  char *signedSending;
  char *answer;
  char *opened;

  if (argc != 4) {
    printf("usage: whole_filing LIBRARY HOST PORT\n");
    return 2;
  }
  library = LoadLibraryA(argv[1]);
  if (library == NULL) {
    printf("cannot load %s: error %lu\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  FIND(nivraInit, "NivraInit");
  FIND(makeTransportKey, "MakeTransportKey");
  FIND(makeDocument, "NivraMakeVarnekXML");
  FIND(makeSending, "MakeVarnekXML");
  FIND(encodeSigUser, "EncodeSigUser");
  FIND(transfer, "NivraTransfer");
  FIND(decode, "NivraDecodeVarnekXML_ND");
  FIND(freeMemory, "FreeMemory");

  {
    const char *settings[] = {"TargetIP", argv[2], "TargetPort", argv[3], "TargetFile", "/Varnek2/EMS", NULL};
    nivraInit(fresh(), message, &length, settings);
    if (code != 0) {
      printf("NivraInit: status %d: %s\n", code, message);
      return 1;
    }
  }
  /* A failed step ends the program; what it made goes with the process. */
  certificate = makeTransportKey(fresh(), message, &length, "Fenja Olbrich", "olbrich@example.org",
                                 "Olbrich Feinmechanik", "Buchhaltung", "Husum", "DE", &privateKey);
  if (failed("MakeTransportKey", certificate)) {
    return 1;
  }
  document = makeDocument(fresh(), message, &length, kFiling, "Meldung", "Monatsbericht", "send-Auth", "482913706",
                          "48213", "Olbrich Feinmechanik", certificate);
  if (failed("NivraMakeVarnekXML", document)) {
    return 1;
  }
  sending = makeSending(fresh(), message, &length, document, key, &keyLength);
  if (failed("MakeVarnekXML", sending)) {
    return 1;
  }
  signedSending = encodeSigUser(fresh(), message, &length, sending, key, &keyLength);
  if (failed("EncodeSigUser", signedSending)) {
    return 1;
  }
  answer = transfer(fresh(), message, &length, signedSending, key, &keyLength);
  if (failed("NivraTransfer", answer)) {
    return 1;
  }
  opened = decode(fresh(), message, &length, answer, certificate, privateKey);
  if (failed("NivraDecodeVarnekXML_ND", opened)) {
    return 1;
  }
  if (strstr(opened, kPayloadText) == NULL) {
    printf("the opened answer lacks the payload text: %s\n", opened);
    return 1;
  }
  printf("ok\n");
  freeMemory(&opened);
  freeMemory(&answer);
  freeMemory(&signedSending);
  freeMemory(&sending);
  freeMemory(&document);
  freeMemory(&certificate);
  freeMemory(&privateKey);
  FreeLibrary(library);
  return 0;
}
