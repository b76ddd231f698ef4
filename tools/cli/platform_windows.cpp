// The Windows side of platform.h: LoadLibrary, _dup2, _isatty, and the ANSI
// and console code pages.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"
#include "platform_windows_io.h"

namespace platform {

namespace {

// The original standard output, once divertStandardOutput has run.
int savedOutput = -1;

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

bool standardOutputIsTerminal() { return savedOutput >= 0 && _isatty(savedOutput) != 0; }

bool standardErrorIsTerminal() { return _isatty(2) != 0; }

bool isTerminal(const std::string& path) { return equalsIgnoringCase(path, "CON"); }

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
