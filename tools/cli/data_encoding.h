#pragma once

// The data file of `tolma build` and `tolma file`: the library copies its
// bytes into an ISO-8859-15 document unchanged, so they must be ISO-8859-15
// already.

#include <string>

// Checks the encoding that the file declares at its very start
// (<?xml ... encoding="NAME"?>, nothing before it but a UTF-8 byte-order
// mark) against its bytes. Taken: ISO-8859-15 and US-ASCII under their
// common names, and ISO-8859-1 unless one of the eight bytes where the two
// differ occurs. Throws FileError, saying how to convert the file, for any
// other declared encoding, a UTF-8 byte-order mark and UTF-16 text (with or
// without a byte-order mark, so call this before refusing NUL bytes). When
// no encoding is declared (or ASCII, with bytes beyond it) and the bytes are
// UTF-8 with at least one multi-byte character, *warning gets a one-line
// text and the file is taken; otherwise *warning is left empty.
void checkDataFileEncoding(const std::string& bytes, const std::string& path, std::string* warning);
