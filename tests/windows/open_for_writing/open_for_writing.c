/*
 * Another writer of a file: opens PATH for writing, denying nobody, as any
 * program that wants to write it would. Exits 0 when it gets in, 1 with the
 * Windows error code when it is refused.
 *   open_for_writing PATH
 */
#include <stdio.h>
#include <windows.h>

int main(int argc, char **argv) {
  HANDLE file;
  if (argc != 2) {
    fprintf(stderr, "usage: open_for_writing PATH\n");
    return 2;
  }
  file = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    printf("refused: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  CloseHandle(file);
  printf("opened\n");
  return 0;
}
