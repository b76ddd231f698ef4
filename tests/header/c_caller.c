/*
 * A plain C application: compiled as C99 under strict warnings, it includes
 * the public header alone and links the library by its exported names.
 */
#include "tolma.h"

#include <stdio.h>
#include <string.h>

int main(void) {
  int status = -1;
  char message[256];
  int length = (int)sizeof message;
  const char *settings[] = {"TargetPort", "80", NULL};
  char *document;

  NivraInit(&status, message, &length, settings);
  if (status != 0) {
    return 1;
  }
  length = (int)sizeof message;
  document =
      NivraMakeVarnekXML(&status, message, &length, "<DatenTeil>1</DatenTeil>", "V", "D", "send", "T", "H", "L", NULL);
  if (status != 0 || document == NULL || strstr(document, "<DatenGroesse>1</DatenGroesse>") == NULL) {
    return 2;
  }
  FreeMemory(&document);
  if (document != NULL) {
    return 3;
  }
  puts("ok");
  return 0;
}
