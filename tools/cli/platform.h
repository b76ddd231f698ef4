#pragma once

// What differs between POSIX systems and Windows: loading a shared library,
// the standard output switch, files written in one step, and the terminal's
// character set. Everything else in the tool is portable.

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

// What an output path names, found before a command does its work.
struct OutputPlace {
  enum class Kind {
    kStandardOutput,  // "/dev/stdout" and its aliases: the original standard output
    kDirect,          // a device, a pipe or the like: opened and written as it is
    kFile,            // a regular file, new or to be replaced
  };
  Kind kind = Kind::kFile;
  std::string file;     // kFile: the file to put in place (a symbolic link's target); kDirect: the path
  bool exists = false;  // kFile: a file is there now
  unsigned mode = 0;    // kFile, exists: its permission bits, which the new file keeps
};
// Examines `path` as an output: its folder must exist and be writable, it
// must not be a folder, and an existing file must be writable. False with
// *error set when it cannot be written.
bool inspectOutput(const std::string& path, OutputPlace* place, std::string* error);

// The permission bits of a new file: readable and writable by its owner
// alone, or as the process's file-creation mask allows.
unsigned newFileMode(bool ownerOnly);

// Writes `bytes` to a new file in the folder of `file` under a name of its
// own, readable by its owner only while it is written, flushed to disk, then
// given `mode` (and the owner of `file` when that exists). Returns the new
// file's name, or the empty text with *error set; nothing is left behind on
// failure. The file is removed if the process is interrupted before
// placeFile or removeFile takes it; call it inside an InterruptHold.
std::string writeTemporaryBeside(const std::string& file, const std::string& bytes, unsigned mode,
                                 std::string* error);
// Puts the file `from` in the place of `to` in one step, replacing a file
// there only when `replace` is set; false with *error set when it cannot.
bool placeFile(const std::string& from, const std::string& to, bool replace, std::string* error);
void removeFile(const std::string& path);
// Writes all of `bytes` to the existing non-regular file `path` (a device,
// a pipe); false with *error set when it cannot.
bool writeDirect(const std::string& path, const std::string& bytes, std::string* error);
// Writes `bytes` to a new file named `name`, readable by its owner only, in
// the first folder that takes it: the current folder, the temporary folder,
// the home folder. Returns the file's full path, or the empty text with
// *error set.
std::string writeRescueFile(const std::string& name, const std::string& bytes, std::string* error);

// Makes an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl+C on Windows) remove the
// temporary files of writeTemporaryBeside before the process ends as the
// signal would end it, and makes a write to a closed pipe an error instead
// of the end of the process.
void prepareInterrupts();
// While one exists, an interrupt waits: files are staged and put in place
// as a whole.
class InterruptHold {
 public:
  InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
  ~InterruptHold();
};

// Interrupts go to other threads than the one that calls this, so that
// they find the thread that holds them back (see InterruptHold).
void keepInterruptsFromThisThread();

// Whether the original standard output, standard error, or the existing
// file `path` is a terminal.
bool standardOutputIsTerminal();
bool standardErrorIsTerminal();
bool isTerminal(const std::string& path);

// All of standard input, as bytes; false with *error set when it cannot be
// read.
bool readStandardInput(std::string* bytes, std::string* error);

// A name for a rescue file: PREFIX-YYYYMMDD-HHMMSS-PID.SUFFIX, local time.
std::string rescueFileName(const std::string& prefix, const std::string& suffix);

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
