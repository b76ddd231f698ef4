#pragma once

// What differs between POSIX systems and Windows: loading a shared library,
// the standard output switch, terminals and their character set. Files are
// in platform_files.h, interrupts in platform_interrupts.h; everything else
// in the tool is portable.

#include <string>

namespace platform {

// The plain name under which the library is looked for by default.
const char* defaultLibraryName();
// Loads the shared library at `path` (a plain name is looked for the
// system's way); null with *error set when it cannot be loaded.
void* loadLibrary(const std::string& path, std::string* error);
// The address of an exported function, or null.
void* librarySymbol(void* library, const char* name);

// Points standard output (file descriptor 1) at standard error for the rest
// of the process and keeps a duplicate of the original standard output, so
// that whatever the library prints never mixes into a document.
void divertStandardOutput();
// Writes all of `bytes` to the original standard output; false with *error
// set when it cannot.
bool writeStandardOutput(const std::string& bytes, std::string* error);

// Whether the original standard output, standard error, or the existing
// file `path` is a terminal.
bool standardOutputIsTerminal();
bool standardErrorIsTerminal();
bool isTerminal(const std::string& path);

// Takes the character set of the terminal from the environment (the locale).
void useTerminalCharacterSet();
// Decodes text in the terminal's character set into Unicode code points;
// false, with the offset of the first undecodable byte, when it is not
// valid there.
bool decodeTerminalText(const std::string& text, std::u32string* codePoints, size_t* badOffset);
// Encodes code points in the terminal's character set; a code point that it
// cannot show becomes '?'.
std::string encodeTerminalText(const std::u32string& codePoints);

// The name of the terminal's character set, for messages: the locale's
// (nl_langinfo(CODESET)) on POSIX systems, "code page N" of the ANSI code
// page on Windows.
const char* terminalCharacterSetName();

}  // namespace platform
