/*
 * Files the same small monthly report as examples/c/file_linked.c, built for
 * Microsoft's ABI and linked against the kit's import library lib/tolma.lib
 * with lld-link. Without a Microsoft C runtime (none on Debian) the program
 * is freestanding: its own entry point, kernel32 for the command line,
 * output and exit, static buffers and plain loops, so that the compiler
 * needs neither memset/memcpy nor a stack probe.
 *
 *   file_msvc HOST PORT
 *
 * Exit code: 0 when every call succeeded and the service accepted the
 * filing (verdict 0), 1 otherwise, 2 on wrong usage.
 */
#include "tolma.h"

typedef void *Handle;
#define STD_OUTPUT_HANDLE ((unsigned long)-11)
#define STD_ERROR_HANDLE ((unsigned long)-12)
__declspec(dllimport) char *__stdcall GetCommandLineA(void);
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void *bytes, unsigned long count,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

/* The supplier in ISO-8859-15, as every text handed to the library. */
static const char kSupplier[] =
    "Gebr\xFC"
    "der K\xFC"
    "hn & S\xF6"
    "hne OHG";
static const char kData[] =
    "<Anmeldung><DatenTeil><Monatsbericht version=\"3\" zeitraum=\"2026-11\">"
    "<Position nr=\"1\"><Bemessung>48213.00</Bemessung><Betrag>9160.47</Betrag></Position>"
    "</Monatsbericht></DatenTeil></Anmeldung>";
static const char kAccepted[] = "<RC><Rueckgabe><Code>0</Code>";

static char host[64];
static char port[8];
static const char *settings[7];
static int status;
static char message[512];
static int messageLength;
static unsigned char key[24];
static int keyLength;

static unsigned long lengthOf(const char *text) {
  unsigned long length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return length;
}

static void print(unsigned long which, const char *text) {
  unsigned long written;
  WriteFile(GetStdHandle(which), text, lengthOf(text), &written, 0);
}

/* Copies the next space-separated word of *line into word (size bytes with
   its NUL); returns 0 when there is none or it does not fit. */
static int nextWord(const char **line, char *word, unsigned long size) {
  const char *at = *line;
  unsigned long length = 0;
  while (*at == ' ' || *at == '\t') {
    ++at;
  }
  while (*at != '\0' && *at != ' ' && *at != '\t') {
    if (length + 1 >= size) {
      return 0;
    }
    word[length++] = *at++;
  }
  word[length] = '\0';
  *line = at;
  return length > 0;
}

/* HOST and PORT from the command line, behind the program's own name
   (quoted when it holds spaces). */
static int readArguments(void) {
  const char *line = GetCommandLineA();
  char rest[2];
  if (*line == '"') {
    ++line;
    while (*line != '\0' && *line != '"') {
      ++line;
    }
    if (*line == '"') {
      ++line;
    }
  } else {
    while (*line != '\0' && *line != ' ' && *line != '\t') {
      ++line;
    }
  }
  return nextWord(&line, host, sizeof host) && nextWord(&line, port, sizeof port) &&
         !nextWord(&line, rest, sizeof rest) && *line == '\0';
}

static int *fresh(void) {
  status = -1;
  message[0] = '\0';
  messageLength = (int)sizeof message;
  return &status;
}

/* Reports a failed call with its Latin-1 message; returns 1 when it failed. */
static int failed(const char *step) {
  if (status == 0) {
    return 0;
  }
  print(STD_ERROR_HANDLE, step);
  print(STD_ERROR_HANDLE, ": ");
  print(STD_ERROR_HANDLE, message);
  print(STD_ERROR_HANDLE, "\n");
  return 1;
}

static int contains(const char *text, const char *part) {
  for (; *text != '\0'; ++text) {
    unsigned long i = 0;
    while (part[i] != '\0' && text[i] == part[i]) {
      ++i;
    }
    if (part[i] == '\0') {
      return 1;
    }
  }
  return 0;
}

static unsigned int fileReport(void) {
  char *document;
  char *sending;
  char *signedSending;
  char *answer;
  int accepted;

  settings[0] = "TargetIP";
  settings[1] = host;
  settings[2] = "TargetPort";
  settings[3] = port;
  settings[4] = "TargetFile";
  settings[5] = "/Varnek2/EMS";
  settings[6] = 0;
  NivraInit(fresh(), message, &messageLength, settings);
  if (failed("NivraInit")) {
    return 1;
  }
  document = NivraMakeVarnekXML(fresh(), message, &messageLength, kData, "Meldung", "Monatsbericht", "send-Auth",
                                "482913706", "48213", kSupplier, 0);
  if (failed("NivraMakeVarnekXML")) {
    FreeMemory(&document);
    return 1;
  }
  sending = MakeVarnekXML(fresh(), message, &messageLength, document, key, &keyLength);
  FreeMemory(&document);
  if (failed("MakeVarnekXML")) {
    FreeMemory(&sending);
    return 1;
  }
  signedSending = EncodeSigUser(fresh(), message, &messageLength, sending, key, &keyLength);
  FreeMemory(&sending);
  if (failed("EncodeSigUser")) {
    FreeMemory(&signedSending);
    return 1;
  }
  answer = NivraTransfer(fresh(), message, &messageLength, signedSending, key, &keyLength);
  FreeMemory(&signedSending);
  if (failed("NivraTransfer")) {
    FreeMemory(&answer);
    return 1;
  }
  accepted = contains(answer, kAccepted);
  FreeMemory(&answer);
  print(STD_OUTPUT_HANDLE, accepted ? "accepted\n" : "not accepted\n");
  return accepted ? 0 : 1;
}

void __cdecl mainCRTStartup(void) {
  if (!readArguments()) {
    print(STD_ERROR_HANDLE, "usage: file_msvc HOST PORT\n");
    ExitProcess(2);
  }
  ExitProcess(fileReport());
}
