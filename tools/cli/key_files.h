#pragma once

// The files that carry keys between runs of the tool.
//
// Session key file: 48 lower-case hexadecimal digits and one line feed. On
// reading, blanks and line ends around the digits are ignored, either case
// of the digits is taken, and anything else is refused.
//
// Transport-key files: the certificate text or the private-key text as the
// library handed it out, and one line feed. On reading, line feeds and
// carriage returns at the end are dropped and the rest is the text.

#include <string>

#include "session_key.h"

std::string sessionKeyFileText(const SessionKey& key);
// Throws FileError when the file cannot be read or is no session key file.
SessionKey readSessionKeyFile(const std::string& path);

std::string transportKeyFileText(const std::string& text);

// Overwrites a secret's bytes before its memory goes back to the heap.
void wipeText(std::string* text);
// Throws FileError when the file cannot be read or holds no text.
std::string readTransportKeyFile(const std::string& path);
