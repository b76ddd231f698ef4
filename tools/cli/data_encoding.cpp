#include "data_encoding.h"

#include <cstdio>
#include <optional>

#include "iso885915.h"
#include "tool_errors.h"
#include "utf8.h"

namespace {

constexpr char kOnlyIso885915[] = ", but the library takes ISO-8859-15 only";
constexpr char kChangeDeclaration[] = ", and change its declaration to encoding=\"ISO-8859-15\"";

const char* const kIso885915Names[] = {"ISO-8859-15", "ISO8859-15", "ISO_8859-15", "LATIN-9", "LATIN9", "L9"};
const char* const kAsciiNames[] = {"US-ASCII", "ASCII"};
const char* const kLatin1Names[] = {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "LATIN-1", "L1"};

char upper(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

template <size_t kCount>
bool isOneOf(const std::string& name, const char* const (&names)[kCount]) {
  for (const char* candidate : names) {
    const std::string expected = candidate;
    bool same = name.size() == expected.size();
    for (size_t at = 0; same && at < name.size(); ++at) {
      same = upper(name[at]) == expected[at];
    }
    if (same) {
      return true;
    }
  }
  return false;
}

bool startsWith(const std::string& bytes, const char* prefix) { return bytes.rfind(prefix, 0) == 0; }

bool isXmlBlank(char character) {
  return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

bool isAsciiLetter(char character) { return upper(character) >= 'A' && upper(character) <= 'Z'; }

// An encoding name as XML allows it: a letter, then letters, digits, '.',
// '_' and '-'. Only such a name is repeated in a message or a command.
bool isEncodingName(const std::string& name) {
  if (name.empty() || !isAsciiLetter(name[0])) {
    return false;
  }
  for (const char character : name) {
    const bool digit = character >= '0' && character <= '9';
    if (!isAsciiLetter(character) && !digit && character != '.' && character != '_' && character != '-') {
      return false;
    }
  }
  return true;
}

// What the XML declaration at bytes[from] says about the encoding: nullopt
// when there is no declaration or it names none; otherwise the name as
// written, empty when the pseudo-attribute is malformed.
std::optional<std::string> declaredEncoding(const std::string& bytes, size_t from) {
  if (bytes.compare(from, 5, "<?xml") != 0 || from + 5 >= bytes.size() || !isXmlBlank(bytes[from + 5])) {
    return std::nullopt;
  }
  const size_t end = bytes.find("?>", from);
  if (end == std::string::npos) {
    return std::nullopt;
  }
  const std::string declaration = bytes.substr(from, end - from);
  // The pseudo-attribute follows a blank; "encoding" elsewhere is no name.
  size_t at = declaration.find("encoding");
  while (at != std::string::npos && !isXmlBlank(declaration[at - 1])) {
    at = declaration.find("encoding", at + 1);
  }
  if (at == std::string::npos) {
    return std::nullopt;
  }
  at += 8;
  auto skipBlanks = [&declaration](size_t position) {
    while (position < declaration.size() && isXmlBlank(declaration[position])) {
      ++position;
    }
    return position;
  };
  at = skipBlanks(at);
  if (at >= declaration.size() || declaration[at] != '=') {
    return std::string();
  }
  at = skipBlanks(at + 1);
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
    return std::string();
  }
  const size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string::npos) {
    return std::string();
  }
  return declaration.substr(at + 1, close - at - 1);
}

[[noreturn]] void refuse(const std::string& message) { throw FileError(message); }

void refuseUtf16(const std::string& bytes, const std::string& path) {
  const auto byte = [&bytes](size_t at) { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 256u; };
  const auto isAsciiCharacter = [](unsigned value) { return value > 0 && value < 0x80; };
  std::string how;
  std::string name;
  if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
    how = "it begins with a UTF-16 byte-order mark";
    name = "UTF-16";
  } else if (isAsciiCharacter(byte(0)) && byte(1) == 0 && isAsciiCharacter(byte(2)) && byte(3) == 0) {
    how = "every other byte is NUL";
    name = "UTF-16LE";
  } else if (byte(0) == 0 && isAsciiCharacter(byte(1)) && byte(2) == 0 && isAsciiCharacter(byte(3))) {
    how = "every other byte is NUL";
    name = "UTF-16BE";
  } else {
    return;
  }
  refuse(path + " is " + name + " text (" + how + ")" + kOnlyIso885915 + "; convert it first, e.g. iconv -f " + name +
         " -t ISO-8859-15 " + path + kChangeDeclaration + " if it has one");
}

// The first byte where ISO-8859-1 and ISO-8859-15 differ, or npos.
size_t firstLatin1Difference(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (iso885915CodePoint(byte) != byte) {
      return at;
    }
  }
  return std::string::npos;
}

std::string hexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
}

std::string codePointName(char32_t codePoint) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

// The one-line warning for bytes that are UTF-8 with a multi-byte
// character, or the empty text.
std::string utf8Warning(const std::string& bytes, const std::string& path) {
  size_t firstMultiByte = std::string::npos;
  char32_t firstCodePoint = 0;
  size_t firstLength = 0;
  for (size_t at = 0; at < bytes.size();) {
    const Utf8Sequence sequence = readUtf8Sequence(bytes, at);
    if (!sequence.valid) {
      return std::string();
    }
    if (sequence.length > 1 && firstMultiByte == std::string::npos) {
      firstMultiByte = at;
      firstCodePoint = sequence.codePoint;
      firstLength = sequence.length;
    }
    at += sequence.length;
  }
  if (firstMultiByte == std::string::npos) {
    return std::string();
  }
  return path + " looks like UTF-8, but is read as ISO-8859-15: bytes " + std::to_string(firstMultiByte + 1) + "-" +
         std::to_string(firstMultiByte + firstLength) + " would be the character " + codePointName(firstCodePoint) +
         " in UTF-8; if it is UTF-8, convert it, e.g. iconv -f UTF-8 -t ISO-8859-15 " + path;
}

}  // namespace

void checkDataFileEncoding(const std::string& bytes, const std::string& path, std::string* warning) {
  warning->clear();
  refuseUtf16(bytes, path);
  const bool utf8Mark = startsWith(bytes, "\xEF\xBB\xBF");
  const std::optional<std::string> encoding = declaredEncoding(bytes, utf8Mark ? 3 : 0);
  if (utf8Mark) {
    const bool declaredOther = encoding && !isOneOf(*encoding, kIso885915Names);
    refuse(path + " begins with a UTF-8 byte-order mark" + kOnlyIso885915 +
           "; convert it without the mark first, e.g. tail -c +4 " + path + " | iconv -f UTF-8 -t ISO-8859-15" +
           (declaredOther ? kChangeDeclaration : ""));
  }
  if (!encoding) {
    *warning = utf8Warning(bytes, path);
    return;
  }
  const std::string& name = *encoding;
  if (isOneOf(name, kIso885915Names)) {
    return;
  }
  if (isOneOf(name, kAsciiNames)) {
    *warning = utf8Warning(bytes, path);
    return;
  }
  if (isOneOf(name, kLatin1Names)) {
    const size_t at = firstLatin1Difference(bytes);
    if (at != std::string::npos) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      refuse(path + " declares the encoding " + name + ", but byte " + std::to_string(at + 1) + " is " + hexByte(byte) +
             ", where ISO-8859-1 (" + codePointName(byte) + ") and ISO-8859-15 (" +
             codePointName(iso885915CodePoint(byte)) + ") differ; the library takes ISO-8859-15 only: if the file " +
             "is ISO-8859-15 text, change its declaration to encoding=\"ISO-8859-15\"");
    }
    return;
  }
  if (!isEncodingName(name)) {
    refuse(path + "'s XML declaration names no valid encoding" + kOnlyIso885915 +
           ": declare encoding=\"ISO-8859-15\" and make sure the file is ISO-8859-15 text");
  }
  refuse(path + " declares the encoding " + name + kOnlyIso885915 + "; convert it first, e.g. iconv -f " + name +
         " -t ISO-8859-15 " + path + kChangeDeclaration);
}
