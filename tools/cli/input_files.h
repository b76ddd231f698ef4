#pragma once

// Files the tool reads, taken as bytes.

#include <string>

// The whole content of a file; throws FileError when it cannot be read or
// is empty.
std::string readInputFile(const std::string& path);

// A file that the library takes as one text: as readInputFile, and it must
// hold no NUL byte (the library would see the text end there).
std::string readTextFile(const std::string& path);
