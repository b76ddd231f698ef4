// The encoding of a data file: what it declares, what its bytes are, and
// how a refusal tells the user to convert it.
#include <gtest/gtest.h>

#include <string>

#include "data_encoding.h"
#include "tool_errors.h"

namespace {

// No test here creates this file: the bytes are passed in beside the path, and the expected
// messages repeat the path.
const std::string kPath = "/tmp/Monatsbericht 11.xml";

// The result ends in a line feed, which counts towards the byte positions in messages: with
// encoding="ISO-8859-1" the header is 44 bytes long. An empty attribute gives a declaration
// without any encoding.
std::string declared(const std::string& attribute) { return "<?xml version=\"1.0\" " + attribute + "?>\n"; }

// The byte 0xFC followed by the letter h can't be UTF-8, so this body must never draw the UTF-8
// warning.
const std::string kBody = "<Anmeldung><DatenTeil><N>K\xFChn</N></DatenTeil></Anmeldung>\n";
// Valid UTF-8 throughout, with a two-byte and a three-byte character. The first of them starts
// after 26 ASCII bytes, hence "bytes 27-28" in the expected warning, counted from 1.
const std::string kUtf8Body = "<Anmeldung><DatenTeil><N>K\xC3\xBChn \xE2\x82\xAC</N></DatenTeil></Anmeldung>\n";

// The message of the FileError, or "accepted", with any warning after it.
std::string outcome(const std::string& bytes) {
  // Filled beforehand so that an accepted file must also clear the warning; if the check left it
  // alone, the outcome would be "accepted with: left over" and the silent cases would fail.
  std::string warning = "left over";
  try {
    checkDataFileEncoding(bytes, kPath, &warning);
  } catch (const FileError& error) {
    return std::string("refused: ") + error.what();
  }
  return warning.empty() ? "accepted" : "accepted with: " + warning;
}

TEST(DataEncoding, Iso885915AndWhatAgreesWithItAreTakenSilently) {
  struct Case {
    const char* why;
    std::string bytes;
  };
  // The rows cover spellings of the accepted names, names whose bytes happen to agree with
  // ISO-8859-15, and text that only resembles a declaration. In the row of UTF-8-like bytes, C3 BC
  // is a valid pair, but the later lone FC rules UTF-8 out for the whole file, so no warning is
  // due.
  const Case cases[] = {
      {"ISO-8859-15 with the euro sign", declared("encoding=\"ISO-8859-15\"") + "<DatenTeil>\xA4 5</DatenTeil>"},
      {"single quotes, lower case", declared("encoding='iso-8859-15'") + kBody},
      {"blanks around the equals sign", "<?xml version='1.0' encoding = \"ISO-8859-15\" standalone='yes'?>" + kBody},
      {"ISO8859-15", declared("encoding=\"ISO8859-15\"") + kBody},
      {"ISO_8859-15", declared("encoding=\"ISO_8859-15\"") + kBody},
      {"Latin-9", declared("encoding=\"Latin-9\"") + kBody},
      {"latin9", declared("encoding=\"latin9\"") + kBody},
      {"L9", declared("encoding=\"L9\"") + kBody},
      {"US-ASCII", declared("encoding=\"US-ASCII\"") + "<DatenTeil>A</DatenTeil>"},
      {"ascii", declared("encoding=\"ascii\"") + "<DatenTeil>A</DatenTeil>"},
      {"ISO-8859-1 without the eight bytes", declared("encoding=\"ISO-8859-1\"") + kBody},
      {"latin1", declared("encoding=\"latin1\"") + kBody},
      {"l1", declared("encoding=\"l1\"") + kBody},
      {"ISO_8859-1", declared("encoding=\"ISO_8859-1\"") + kBody},
      {"no declaration, ISO-8859-15 bytes", kBody},
      {"no declaration, ASCII only", "<DatenTeil>A</DatenTeil>"},
      {"a declaration without encoding, ISO-8859-15 bytes", declared("") + kBody},
      {"UTF-8-like bytes that are not UTF-8 throughout", "\xC3\xBC and K\xFChn"},
      {"a processing instruction is no declaration", "<?xml-stylesheet href=\"a.xsl\" encoding=\"UTF-8\"?>" + kBody},
      {"a declaration not at the very start is not read", "\n" + declared("encoding=\"UTF-8\"") + "<a/>"},
      {"\"encoding\" inside another name is no pseudo-attribute",
       "<?xml version=\"1.0\" xencoding=\"UTF-8\"?>" + kBody},
  };
  for (const Case& file : cases) {
    EXPECT_EQ(outcome(file.bytes), "accepted") << file.why;
  }
}

TEST(DataEncoding, Utf8WithoutADeclarationIsTakenWithAWarning) {
  EXPECT_EQ(outcome(kUtf8Body), "accepted with: " + kPath +
                                    " looks like UTF-8, but is read as ISO-8859-15: bytes 27-28 would be the "
                                    "character U+00FC in UTF-8; if it is UTF-8, convert it, e.g. iconv -f UTF-8 "
                                    "-t ISO-8859-15 " +
                                    kPath);
  const std::string declarationWithoutEncoding = declared("standalone=\"yes\"") + kUtf8Body;
  // US-ASCII is an accepted name, so bytes above 0x7F under it lead to the warning and not to a
  // refusal.
  const std::string asciiDeclaredWithUtf8 = declared("encoding=\"US-ASCII\"") + kUtf8Body;
  for (const std::string& bytes : {declarationWithoutEncoding, asciiDeclaredWithUtf8}) {
    const std::string result = outcome(bytes);
    // rfind with position 0 tests for a prefix. The comparison stops before the byte numbers,
    // which differ between the two inputs because their declarations differ in length.
    EXPECT_EQ(result.rfind("accepted with: " + kPath + " looks like UTF-8, but is read as ISO-8859-15: ", 0), 0u)
        << result;
    // The inputs contain line feeds, but the warning has to stay on one line.
    EXPECT_EQ(result.find('\n'), std::string::npos) << result;
  }
}

TEST(DataEncoding, OtherDeclaredEncodingsAreRefusedWithTheConversionToDo) {
  EXPECT_EQ(outcome(declared("encoding=\"UTF-8\"") + kUtf8Body),
            "refused: " + kPath +
                " declares the encoding UTF-8, but the library takes ISO-8859-15 only; convert it first, e.g. "
                "iconv -f UTF-8 -t ISO-8859-15 " +
                kPath + ", and change its declaration to encoding=\"ISO-8859-15\"");
  struct Case {
    std::string attribute;
    std::string named;  // the name as the message repeats it
  };
  // ISO-8859-150 guards against comparing only the beginning of a name: it starts with the
  // accepted ISO-8859-15 and must still be refused. The lower-case utf-8 shows that the message
  // keeps the file's own spelling.
  const Case cases[] = {
      {"encoding='utf-8'", "utf-8"},
      // Even when every byte is ASCII: the file says it is something else.
      {"encoding=\"UTF-8\"", "UTF-8"},
      {"encoding=\"UTF-16\"", "UTF-16"},
      {"encoding=\"windows-1252\"", "windows-1252"},
      {"encoding=\"ISO-8859-2\"", "ISO-8859-2"},
      {"encoding=\"ISO-8859-150\"", "ISO-8859-150"},
  };
  for (const Case& refused : cases) {
    const std::string result = outcome(declared(refused.attribute) + "<DatenTeil>A</DatenTeil>");
    // The declared name is expected twice, in the statement and as the -f argument of iconv.
    EXPECT_NE(result.find("refused: " + kPath + " declares the encoding " + refused.named +
                          ", but the library takes ISO-8859-15 only; convert it first, e.g. iconv -f " + refused.named +
                          " -t ISO-8859-15 " + kPath),
              std::string::npos)
        << result;
  }
}

TEST(DataEncoding, Latin1IsRefusedAtTheFirstByteWhereItDiffersFromIso885915) {
  const std::string header = declared("encoding=\"ISO-8859-1\"");
  // The position counts from 1 over the whole file: 44 header bytes and the three of <B> put 0xA4
  // at byte 48, which is header.size() + 4. The 0xBD further on goes unmentioned, since only the
  // first differing byte is reported.
  EXPECT_EQ(outcome(header + "<B>\xA4 5 und \xBD</B>"),
            "refused: " + kPath + " declares the encoding ISO-8859-1, but byte " + std::to_string(header.size() + 4) +
                " is 0xA4, where ISO-8859-1 (U+00A4) and ISO-8859-15 (U+20AC) differ; the library takes "
                "ISO-8859-15 only: if the file is ISO-8859-15 text, change its declaration to "
                "encoding=\"ISO-8859-15\"");
  // These are the eight byte values to which ISO-8859-1 and ISO-8859-15 give different characters;
  // every other value means the same in both.
  for (const char* byte : {"\xA4", "\xA6", "\xA8", "\xB4", "\xB8", "\xBC", "\xBD", "\xBE"}) {
    // The 0xFC in front is the same letter in both encodings, so it must not trigger the refusal.
    // The message names the encoding as declared, latin-1, but uses the standard name where it
    // compares the characters.
    const std::string result = outcome(declared("encoding='latin-1'") + "<N>K\xFChn " + std::string(byte) + "</N>");
    EXPECT_EQ(result.rfind("refused: " + kPath + " declares the encoding latin-1, but byte", 0), 0u) << result;
    EXPECT_NE(result.find("where ISO-8859-1 (U+00"), std::string::npos) << result;
  }
}

TEST(DataEncoding, ByteOrderMarksAndUtf16AreRefusedWithTheirOwnConversion) {
  const std::string utf8Mark = "\xEF\xBB\xBF";
  // The explicit length of 12 is needed because the literal holds NUL bytes; without it the string
  // would end after the first character.
  const std::string utf16le = std::string("<\0?\0x\0m\0l\0 \0", 12);
  const std::string utf16be = std::string("\0<\0?\0x\0m\0l\0 ", 12);
  struct Case {
    const char* why;
    std::string bytes;
    std::string message;  // what the message holds after the path
    // Whether the message must also tell the user to change the declaration. That holds for the
    // UTF-8 declaration and the UTF-16 rows, but not where the declaration already says
    // ISO-8859-15 or is absent.
    bool changeDeclaration;
  };
  // A byte-order mark outranks the declaration and the rest of the bytes: the first row declares
  // ISO-8859-15 and has a body that isn't UTF-8, yet the mark is what gets reported. In its
  // command, tail -c +4 starts output at the fourth byte and so drops the three bytes of the mark.
  const Case cases[] = {
      {"a UTF-8 mark before an ISO-8859-15 declaration", utf8Mark + declared("encoding=\"ISO-8859-15\"") + kBody,
       " begins with a UTF-8 byte-order mark, but the library takes ISO-8859-15 only; convert it without the mark "
       "first, e.g. tail -c +4 " +
           kPath + " | iconv -f UTF-8 -t ISO-8859-15",
       false},
      {"a UTF-8 mark before a UTF-8 declaration", utf8Mark + declared("encoding=\"UTF-8\"") + kUtf8Body,
       " begins with a UTF-8 byte-order mark", true},
      {"a UTF-8 mark without a declaration", utf8Mark + kBody, " begins with a UTF-8 byte-order mark", false},
      {"UTF-16LE with its mark", "\xFF\xFE" + utf16le,
       " is UTF-16 text (it begins with a UTF-16 byte-order mark), but the library takes ISO-8859-15 only; "
       "convert it first, e.g. iconv -f UTF-16 -t ISO-8859-15 " +
           kPath,
       true},
      {"UTF-16BE with its mark", "\xFE\xFF" + utf16be, " is UTF-16 text (it begins with a UTF-16 byte-order mark)",
       true},
      {"UTF-16LE without a mark", utf16le, " is UTF-16LE text (every other byte is NUL)", true},
      {"UTF-16BE without a mark", utf16be, " is UTF-16BE text (every other byte is NUL)", true},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.why);
    const std::string result = outcome(refused.bytes);
    // Only the start is compared, so a row may give just the beginning of its message.
    EXPECT_EQ(result.rfind("refused: " + kPath + refused.message, 0), 0u) << result;
    EXPECT_EQ(result.find("change its declaration") != std::string::npos, refused.changeDeclaration) << result;
  }
}

TEST(DataEncoding, AMalformedEncodingNameIsRefusedWithoutRepeatingIt) {
  // In turn: an empty name, a blank inside, an escape sequence, a leading digit, no quotes, quotes
  // that don't match, and no equals sign at all.
  const std::string cases[] = {
      "encoding=\"\"",           "encoding=\"UTF 8\"", "encoding=\"\x1B[2J\"", "encoding=\"8859-15\"", "encoding=UTF-8",
      "encoding=\"ISO-8859-15'", "encoding",
  };
  for (const std::string& attribute : cases) {
    const std::string result = outcome(declared(attribute) + kBody);
    // Comparing the whole message proves that nothing of the bad name is in it, so the escape
    // sequence in the third case can't reach a terminal this way.
    EXPECT_EQ(result, "refused: " + kPath +
                          "'s XML declaration names no valid encoding, but the library takes ISO-8859-15 only: "
                          "declare encoding=\"ISO-8859-15\" and make sure the file is ISO-8859-15 text")
        << attribute;
  }
}

}  // namespace
