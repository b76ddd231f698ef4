#include "text_encoding.h"

#include <cstdio>

#include "iso885915.h"
#include "platform.h"
#include "tool_errors.h"

namespace {

std::string codePointName(char32_t codePoint) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

}  // namespace

std::string argumentToIso885915(const std::string& value, const std::string& option) {
  std::u32string codePoints;
  size_t badOffset = 0;
  if (!platform::decodeTerminalText(value, &codePoints, &badOffset)) {
    throw UsageError("the value of " + option + " is not valid text in the terminal's character set (byte " +
                     std::to_string(badOffset + 1) + ")" + asciiLocaleHint(platform::terminalCharacterSetName()));
  }
  std::string converted;
  converted.reserve(codePoints.size());
  for (const char32_t codePoint : codePoints) {
    unsigned char byte = 0;
    if (!iso885915Byte(codePoint, &byte)) {
      throw UsageError("the value of " + option + " holds the character " + codePointName(codePoint) +
                       ", which ISO-8859-15 cannot represent");
    }
    if (byte == 0) {
      throw UsageError("the value of " + option + " holds a NUL character");
    }
    converted.push_back(static_cast<char>(byte));
  }
  return converted;
}

std::string asciiLocaleHint(const std::string& name) {
  std::string upper = name;
  for (char& character : upper) {
    if (character >= 'a' && character <= 'z') {
      character = static_cast<char>(character - 'a' + 'A');
    }
  }
  if (upper != "ANSI_X3.4-1968" && upper != "ASCII" && upper != "US-ASCII") {
    return std::string();
  }
  return "; the locale names the character set " + name + (upper == "ASCII" ? "" : " (ASCII)") +
         ": run the tool in a UTF-8 locale, e.g. LC_ALL=C.UTF-8";
}

std::string latin1ToTerminal(const std::string& text) {
  std::u32string codePoints;
  codePoints.reserve(text.size());
  for (const char byte : text) {
    codePoints.push_back(static_cast<unsigned char>(byte));
  }
  return platform::encodeTerminalText(codePoints);
}

std::string iso885915ToTerminal(const std::string& text) {
  std::u32string codePoints;
  codePoints.reserve(text.size());
  for (const char byte : text) {
    codePoints.push_back(iso885915CodePoint(static_cast<unsigned char>(byte)));
  }
  return platform::encodeTerminalText(codePoints);
}
