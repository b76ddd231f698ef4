#pragma once

// Files the tool reads, taken as bytes.

#include <string>

// The whole content of a file, or of standard input for "-" (once per
// run); throws FileError when it cannot be read or is empty.
std::string readInputFile(const std::string& path);

// A file that the library takes as one text: as readInputFile, and it must
// hold no NUL byte (the library would see the text end there).
std::string readTextFile(const std::string& path);

// The data file of a filing: as readTextFile, in ISO-8859-15; throws
// FileError when it declares another encoding, and warns on standard
// error when it looks like undeclared UTF-8.
std::string readDataFile(const std::string& path);
