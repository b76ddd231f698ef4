#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/platform.h"

namespace platform {

namespace {

// The trace receives whole documents, so it goes only into an ordinary file
// on a disk: a pipe nobody reads would block every traced call, a console
// or other device would show or swallow the documents, a directory is no
// file at all.
bool isOrdinaryDiskFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &information) != 0 &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::FILE* openTraceFile(const char* name) {
  // The name is read in the ANSI code page. Other processes may read the
  // file but not write it while it is open. Opened without emptying it, so
  // that only an ordinary disk file is ever emptied, and then only here.
  HANDLE handle =
      ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  if (!isOrdinaryDiskFile(handle) || ::SetEndOfFile(handle) == 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  // Text mode: lines end in CR LF.
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
  if (descriptor == -1) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = ::_fdopen(descriptor, "w");
  if (file == nullptr) {
    ::_close(descriptor);  // closes the handle along with it
  }
  return file;
}

void localTime(std::time_t when, std::tm* out) { ::localtime_s(out, &when); }

}  // namespace platform
