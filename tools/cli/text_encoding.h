#pragma once

// Texts cross three character sets here: the terminal's (arguments and
// everything the tool prints), ISO-8859-15 (every document) and Latin-1 (the
// library's status messages).

#include <string>

// Converts a value typed on the command line into ISO-8859-15; throws a
// UsageError naming `option` when the value is not valid in the terminal's
// character set or holds a character that ISO-8859-15 lacks.
std::string argumentToIso885915(const std::string& value, const std::string& option);

// The hint that ends the message about such a value when the locale's
// character set `name` is ASCII (as in the C locale of cron jobs and
// containers), where every character beyond ASCII is refused; otherwise
// the empty text.
std::string asciiLocaleHint(const std::string& name);

// For printing: a '?' stands for each character the terminal cannot show.
std::string latin1ToTerminal(const std::string& text);
std::string iso885915ToTerminal(const std::string& text);
