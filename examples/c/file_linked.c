/*
 * Files a small monthly report with the clearing service at HOST:PORT and
 * prints the service's verdict. Unlike examples/file_filing.c, which loads
 * the library at run time, this program is linked against it at build time
 * (-ltolma, or the CMake target tolma) and calls the functions directly.
 *
 *   file_linked HOST PORT
 *
 * Exit code: 0 when every call succeeded and the service accepted the
 * filing (verdict 0), 1 otherwise, 2 on wrong usage.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolma.h"

/* Every text handed to the library is ISO-8859-15: the supplier's ü is the
   byte 0xFC, its ö the byte 0xF6. */
static const char kSupplier[] =
    "Gebr\xFC"
    "der K\xFC"
    "hn & S\xF6"
    "hne OHG";
static const char kData[] =
    "<Anmeldung><DatenTeil><Monatsbericht version=\"3\" zeitraum=\"2026-11\">"
    "<Position nr=\"1\"><Bemessung>48213.00</Bemessung><Betrag>9160.47</Betrag></Position>"
    "</Monatsbericht></DatenTeil></Anmeldung>";

static const char kVerdictMarker[] = "<RC><Rueckgabe><Code>";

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

/* Reports a failed call; the message is Latin-1 and printed as it is. */
static int failed(const char *step, const struct Status *status) {
  if (status->code == 0) {
    return 0;
  }
  fprintf(stderr, "%s: status %d: %s\n", step, status->code, status->message);
  return 1;
}

/* The code of the answer's return-code block, or -1 when it has none. */
static long verdictOf(const char *answer) {
  const char *start = strstr(answer, kVerdictMarker);
  char *end;
  long code;
  if (start == NULL) {
    return -1;
  }
  start += sizeof kVerdictMarker - 1;
  code = strtol(start, &end, 10);
  if (end == start || strncmp(end, "</Code>", 7) != 0) {
    return -1;
  }
  return code;
}

int main(int argc, char **argv) {
  struct Status status;
  unsigned char key[24];
  int keyLength = 0;
  char *document;
  char *sending;
  char *signedSending;
  char *answer;
  long verdict;

  if (argc != 3) {
    fprintf(stderr, "usage: %s HOST PORT\n", argv[0]);
    return 2;
  }
  printf("built against tolma %s\n", TOLMA_VERSION_STRING);
  {
    const char *settings[] = {"TargetIP", argv[1], "TargetPort", argv[2], "TargetFile", "/Varnek2/EMS", NULL};
    NivraInit(fresh(&status), status.message, &status.length, settings);
    if (failed("NivraInit", &status)) {
      return 1;
    }
  }

  /* No transport key: the answer carries no payload for one. */
  document = NivraMakeVarnekXML(fresh(&status), status.message, &status.length, kData, "Meldung", "Monatsbericht",
                                "send-Auth", "482913706", "48213", kSupplier, NULL);
  if (failed("NivraMakeVarnekXML", &status)) {
    FreeMemory(&document);
    return 1;
  }

  /* The session key made here is needed for the signature-user block and
     for reading the answer. */
  sending = MakeVarnekXML(fresh(&status), status.message, &status.length, document, key, &keyLength);
  FreeMemory(&document);
  if (failed("MakeVarnekXML", &status)) {
    FreeMemory(&sending);
    return 1;
  }
  signedSending = EncodeSigUser(fresh(&status), status.message, &status.length, sending, key, &keyLength);
  FreeMemory(&sending);
  if (failed("EncodeSigUser", &status)) {
    FreeMemory(&signedSending);
    return 1;
  }

  answer = NivraTransfer(fresh(&status), status.message, &status.length, signedSending, key, &keyLength);
  FreeMemory(&signedSending);
  if (failed("NivraTransfer", &status)) {
    FreeMemory(&answer);
    return 1;
  }
  verdict = verdictOf(answer);
  FreeMemory(&answer);
  if (verdict < 0) {
    fprintf(stderr, "the answer has no return code\n");
    return 1;
  }
  printf("verdict: %ld\n", verdict);
  return verdict == 0 ? 0 : 1;
}
