#pragma once

// Texts for the terminal that came from an answer nobody has vouched for:
// no byte of theirs may reach the terminal as a control, which could move
// the cursor, rewrite what is shown or send the terminal commands. Both take
// and give ISO-8859-15; the caller then converts to the terminal's character
// set. Bytes for pipes and files are never passed through these.

#include <string>

// For one-line texts (the verdict's texts, messages): every C0 control
// (0x00-0x1F, line feed, carriage return and tab included), DEL (0x7F) and
// C1 control (0x80-0x9F) becomes the four characters \xHH (upper-case hex,
// ESC gives \x1B); every other byte stays.
std::string withVisibleControls(const std::string& text);

// For a whole document: as withVisibleControls, but line feeds and tabs
// stay, a carriage return stays directly before a line feed only, and a
// line feed is appended when the text does not end with one.
std::string documentForDisplay(const std::string& document);
