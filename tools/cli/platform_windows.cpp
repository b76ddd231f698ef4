// The Windows side of platform.h: LoadLibrary, _dup2, CreateFile/MoveFileEx,
// the console interrupt handler,
// and the ANSI and console code pages.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform.h"

namespace platform {

namespace {

// The original standard output, once divertStandardOutput has run.
int savedOutput = -1;

constexpr size_t kLongestTemporaryBase = 180;

std::string systemMessage(DWORD code) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

std::u16string toUtf16(const std::u32string& codePoints) {
  std::u16string units;
  for (char32_t point : codePoints) {
    if (point >= 0x10000) {
      point -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(point));
    }
  }
  return units;
}

}  // namespace

const char* defaultLibraryName() { return "tolma.dll"; }

void* loadLibrary(const std::string& path, std::string* error) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) {
    *error = systemMessage(GetLastError());
  }
  return reinterpret_cast<void*>(library);
}

void* librarySymbol(void* library, const char* name) {
  const FARPROC symbol = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
  void* object = nullptr;
  static_assert(sizeof object == sizeof symbol, "function and object pointers differ in size");
  std::memcpy(&object, &symbol, sizeof object);
  return object;
}

void divertStandardOutput() {
  std::fflush(stdout);
  savedOutput = _dup(1);
  if (savedOutput >= 0) {
    _setmode(savedOutput, _O_BINARY);
  }
  _dup2(2, 1);
}

bool writeStandardOutput(const std::string& bytes, std::string* error) {
  if (savedOutput < 0) {
    *error = "standard output is closed";
    return false;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const size_t piece = bytes.size() - written < 1u << 20 ? bytes.size() - written : 1u << 20;
    const int got = _write(savedOutput, bytes.data() + written, static_cast<unsigned>(piece));
    if (got < 0) {
      *error = std::strerror(errno);
      return false;
    }
    written += static_cast<size_t>(got);
  }
  return true;
}

namespace {

bool namesStandardOutput(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

bool equalsIgnoringCase(const std::string& one, const char* other) {
  const size_t length = std::strlen(other);
  if (one.size() != length) {
    return false;
  }
  for (size_t at = 0; at < length; ++at) {
    if (std::tolower(static_cast<unsigned char>(one[at])) != std::tolower(static_cast<unsigned char>(other[at]))) {
      return false;
    }
  }
  return true;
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

// The temporaries of writeTemporaryBeside not yet placed or removed; the
// console's interrupt handler runs in a thread of its own and takes the
// same lock as InterruptHold.
struct Temporaries {
  Temporaries() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::vector<std::string> names;
};
Temporaries& temporaries() {
  static Temporaries all;
  return all;
}

void unregisterTemporary(const std::string& name) {
  std::vector<std::string>& names = temporaries().names;
  for (auto entry = names.begin(); entry != names.end();) {
    entry = *entry == name ? names.erase(entry) : entry + 1;
  }
}

BOOL WINAPI removeTemporariesOnInterrupt(DWORD /*event*/) {
  EnterCriticalSection(&temporaries().lock);
  for (const std::string& name : temporaries().names) {
    DeleteFileA(name.c_str());
  }
  temporaries().names.clear();
  LeaveCriticalSection(&temporaries().lock);
  return FALSE;  // the default handler ends the process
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
    const std::string name = folder + "." + base + "." + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(serial++) + ".tmp";
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS) {
        continue;
      }
      *error = systemMessage(code);
      return std::string();
    }
    temporaries().names.push_back(name);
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

void prepareInterrupts() { SetConsoleCtrlHandler(removeTemporariesOnInterrupt, TRUE); }

InterruptHold::InterruptHold() { EnterCriticalSection(&temporaries().lock); }

InterruptHold::~InterruptHold() { LeaveCriticalSection(&temporaries().lock); }

// Interrupts come in a thread of the console's own on Windows.
void keepInterruptsFromThisThread() {}

bool standardOutputIsTerminal() { return savedOutput >= 0 && _isatty(savedOutput) != 0; }

bool standardErrorIsTerminal() { return _isatty(2) != 0; }

bool isTerminal(const std::string& path) { return equalsIgnoringCase(path, "CON"); }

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

// The arguments of main() come in the ANSI code page; nothing to set.
void useTerminalCharacterSet() {}

bool decodeTerminalText(const std::string& text, std::u32string* codePoints, size_t* badOffset) {
  codePoints->clear();
  if (text.empty()) {
    return true;
  }
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
  if (units <= 0 || MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), units) <= 0) {
    // The exact place is not reported; the first byte beyond ASCII is the
    // first that can be wrong.
    size_t at = 0;
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
    }
    *badOffset = at;
    return false;
  }
  for (size_t at = 0; at < wide.size(); ++at) {
    const char32_t unit = static_cast<char16_t>(wide[at]);
    if (unit >= 0xD800 && unit < 0xDC00 && at + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[++at]);
      codePoints->push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      codePoints->push_back(unit);
    }
  }
  return true;
}

std::string encodeTerminalText(const std::u32string& codePoints) {
  const std::u16string units = toUtf16(codePoints);
  if (units.empty()) {
    return std::string();
  }
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) {
    codePage = GetACP();
  }
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(units.data());
  const int length = static_cast<int>(units.size());
  // UTF-8 shows everything and takes no replacement character.
  const char* replacement = codePage == CP_UTF8 ? nullptr : "?";
  const int bytes = WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, replacement, nullptr);
  if (bytes <= 0) {
    return std::string(codePoints.size(), '?');
  }
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, wide, length, text.data(), bytes, replacement, nullptr);
  return text;
}

const char* terminalCharacterSetName() {
  static const std::string name = "code page " + std::to_string(GetACP());
  return name.c_str();
}

}  // namespace platform
