// The Windows side of platform.h: LoadLibrary, _dup2, CreateFile/MoveFileEx,
// and the ANSI and console code pages.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// On Windows a new file takes the permissions of its folder; ownerOnly
// cannot narrow them here.
std::string writeTemporaryBeside(const std::string& path, const std::string& bytes, bool /*ownerOnly*/,
                                 std::string* error) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = "Is a directory";
    return std::string();
  }
  const size_t separator = path.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  const std::string base = path.substr(folder.size()).substr(0, kLongestTemporaryBase);
  if (base.empty()) {
    *error = "Is a directory";
    return std::string();
  }
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + "." + base + "." + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(serial++) + ".tmp";
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS) {
        continue;
      }
      *error = systemMessage(code);
      return std::string();
    }
    bool written = true;
    for (size_t done = 0; written && done < bytes.size();) {
      const DWORD piece = static_cast<DWORD>(bytes.size() - done < (1u << 20) ? bytes.size() - done : 1u << 20);
      DWORD got = 0;
      written = WriteFile(file, bytes.data() + done, piece, &got, nullptr) != 0;
      done += got;
    }
    written = written && FlushFileBuffers(file) != 0;
    const DWORD code = GetLastError();
    if (CloseHandle(file) == 0 || !written) {
      *error = systemMessage(written ? GetLastError() : code);
      DeleteFileA(name.c_str());
      return std::string();
    }
    return name;
  }
  *error = "no free temporary name";
  return std::string();
}

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    *error = systemMessage(GetLastError());
    return false;
  }
  return true;
}

void removeFile(const std::string& path) { DeleteFileA(path.c_str()); }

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
