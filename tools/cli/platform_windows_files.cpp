// The Windows side of platform_files.h: CreateFile with CREATE_NEW,
// FlushFileBuffers and MoveFileEx.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform_files.h"
#include "platform_temporaries.h"
#include "platform_windows_io.h"

namespace platform {

namespace {

constexpr size_t kLongestTemporaryBase = 180;

bool namesStandardOutput(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

// NUL, CON and the \\.\ names are devices, written as they are.
bool namesDevice(const std::string& path) {
  return equalsIgnoringCase(path, "NUL") || equalsIgnoringCase(path, "CON") || path.rfind("\\\\.\\", 0) == 0;
}

std::string folderOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) {
    return ".";
  }
  return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

bool writeWhole(HANDLE file, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const DWORD piece = static_cast<DWORD>(bytes.size() - done < (1u << 20) ? bytes.size() - done : 1u << 20);
    DWORD got = 0;
    if (WriteFile(file, bytes.data() + done, piece, &got, nullptr) == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

}  // namespace

bool inspectOutput(const std::string& path, OutputPlace* place, std::string* error) {
  *place = OutputPlace();
  if (namesStandardOutput(path)) {
    place->kind = OutputPlace::Kind::kStandardOutput;
    return true;
  }
  if (namesDevice(path)) {
    place->kind = OutputPlace::Kind::kDirect;
    place->file = path;
    return true;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      *error = "Is a directory";
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      *error = systemMessage(ERROR_ACCESS_DENIED);
      return false;
    }
    place->exists = true;
  } else if (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
    *error = "Is a directory";
    return false;
  }
  const std::string folder = folderOf(path);
  const DWORD folderAttributes = GetFileAttributesA(folder.c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
    *error = "the folder " + folder + " cannot be used: " + systemMessage(GetLastError());
    return false;
  }
  if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = folder + " is not a folder";
    return false;
  }
  place->kind = OutputPlace::Kind::kFile;
  place->file = path;
  return true;
}

// On Windows a new file takes the permissions of its folder.
unsigned newFileMode(bool /*ownerOnly*/) { return 0; }

std::string writeTemporaryBeside(const std::string& file, const std::string& bytes, unsigned /*mode*/,
                                 std::string* error) {
  const size_t separator = file.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
  const std::string base = file.substr(folder.size()).substr(0, kLongestTemporaryBase);
  if (base.empty()) {
    *error = "Is a directory";
    return std::string();
  }
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        folder + "." + base + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++) + ".tmp";
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS) {
        continue;
      }
      *error = systemMessage(code);
      return std::string();
    }
    registerTemporary(name);
    const bool written = writeWhole(handle, bytes) && FlushFileBuffers(handle) != 0;
    const DWORD code = GetLastError();
    if (CloseHandle(handle) == 0 || !written) {
      *error = systemMessage(written ? GetLastError() : code);
      removeFile(name);
      return std::string();
    }
    return name;
  }
  *error = "no free temporary name";
  return std::string();
}

bool placeFile(const std::string& from, const std::string& to, bool replace, std::string* error) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExA(from.c_str(), to.c_str(), flags) == 0) {
    *error = systemMessage(GetLastError());
    return false;
  }
  unregisterTemporary(from);
  return true;
}

void removeFile(const std::string& path) {
  DeleteFileA(path.c_str());
  unregisterTemporary(path);
}

bool writeDirect(const std::string& path, const std::string& bytes, std::string* error) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = systemMessage(GetLastError());
    return false;
  }
  const bool written = writeWhole(handle, bytes);
  const DWORD code = GetLastError();
  CloseHandle(handle);
  if (!written) {
    *error = systemMessage(code);
  }
  return written;
}

std::string writeRescueFile(const std::string& name, const std::string& bytes, std::string* error) {
  std::vector<std::string> folders;
  char folder[MAX_PATH + 1] = {};
  if (GetCurrentDirectoryA(sizeof folder, folder) > 0) {
    folders.emplace_back(folder);
  }
  if (GetTempPathA(sizeof folder, folder) > 0) {
    folders.emplace_back(folder);
  }
  if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr && *profile != '\0') {
    folders.emplace_back(profile);
  }
  *error = "no folder to keep it in";
  for (std::string path : folders) {
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
      path += '\\';
    }
    path += name;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      *error = systemMessage(GetLastError());
      continue;
    }
    const bool written = writeWhole(handle, bytes) && FlushFileBuffers(handle) != 0;
    const DWORD code = GetLastError();
    if (CloseHandle(handle) != 0 && written) {
      return path;
    }
    *error = systemMessage(code);
    DeleteFileA(path.c_str());
  }
  return std::string();
}

bool readStandardInput(std::string* bytes, std::string* error) {
  _setmode(0, _O_BINARY);
  char chunk[65536];
  for (;;) {
    const int got = _read(0, chunk, sizeof chunk);
    if (got == 0) {
      return true;
    }
    if (got < 0) {
      *error = std::strerror(errno);
      return false;
    }
    bytes->append(chunk, static_cast<size_t>(got));
  }
}

std::string rescueFileName(const std::string& prefix, const std::string& suffix) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return prefix + "-" + stamp + "-" + std::to_string(GetCurrentProcessId()) + "." + suffix;
}

}  // namespace platform
