#pragma once

// Files as the tool writes and reads them, the POSIX and the Windows way:
// what an output path names, staged files put in place in one step, direct
// writes, rescue files and standard input.

#include <string>

namespace platform {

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
std::string writeTemporaryBeside(const std::string& file, const std::string& bytes, unsigned mode, std::string* error);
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

// All of standard input, as bytes; false with *error set when it cannot be
// read.
bool readStandardInput(std::string* bytes, std::string* error);

// A name for a rescue file: PREFIX-YYYYMMDD-HHMMSS-PID.SUFFIX, local time.
std::string rescueFileName(const std::string& prefix, const std::string& suffix);

}  // namespace platform
