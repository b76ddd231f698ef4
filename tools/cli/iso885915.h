#pragma once

// ISO-8859-15, the character set of every document: Latin-1 but for eight
// bytes, which hold the euro sign and seven letters in its place.

// The Unicode code point of an ISO-8859-15 byte.
char32_t iso885915CodePoint(unsigned char byte);

// The ISO-8859-15 byte of a code point; false when ISO-8859-15 has none
// (above U+00FF, or one of the eight Latin-1 characters it gave up).
bool iso885915Byte(char32_t codePoint, unsigned char* byte);
