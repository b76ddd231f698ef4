#pragma once

#include <string>

// Writes "tolma: TEXT" and a line feed to standard error. TEXT is in the
// terminal's character set already.
void printMessage(const std::string& text);
