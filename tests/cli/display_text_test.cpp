// Texts shown on the terminal: no control byte of an answer gets through.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "display_text.h"

namespace {

struct Case {
  const char* why;
  std::string text;
  std::string shown;
};

// Covers 0x00 to 0x1F, DEL and the C1 range up to 0x9F; 0xA0 is the first printable value after
// it. The parameter is unsigned because a negative char would count as below 0x20.
bool isControl(unsigned char byte) { return byte < 0x20 || (byte >= 0x7F && byte <= 0x9F); }

TEST(DisplayText, OneLineTextsShowEveryControlAsHex) {
  // CSI is written in octal as \233, which ends after three digits; a hex escape would swallow the
  // "31" behind it. The backslash row shows that the output can't be turned back: a typed \x1B and
  // an escaped one look alike.
  const Case cases[] = {
      {"plain text", "Die Daten wurden angenommen.", "Die Daten wurden angenommen."},
      {"an escape sequence that would clear the screen", "\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H"},
      {"line ends and tabs too", "a\nb\r\nc\td", "a\\x0Ab\\x0D\\x0Ac\\x09d"},
      {"a NUL byte", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "\x7F", "\\x7F"},
      {"C1 controls, CSI among them", "\x80\23331m\x9F", "\\x80\\x9B31m\\x9F"},
      {"ISO-8859-15 letters and the euro sign stay", "\xA0\xA4 K\xFChn \xFF", "\xA0\xA4 K\xFChn \xFF"},
      {"a backslash stays", "C:\\x1B", "C:\\x1B"},
      {"nothing", "", ""},
  };
  for (const Case& text : cases) {
    EXPECT_EQ(withVisibleControls(text.text), text.shown) << text.why;
  }
}

TEST(DisplayText, NoByteValueReachesTheTerminalAsAControl) {
  // The counter is wider than a byte, as an unsigned char would wrap from 0xFF to 0 and never end
  // the loop.
  for (unsigned value = 0; value <= 0xFF; ++value) {
    const std::string byte(1, static_cast<char>(value));
    for (const std::string& shown : {withVisibleControls(byte), documentForDisplay(byte)}) {
      for (const char character : shown) {
        const auto out = static_cast<unsigned char>(character);
        // Line feed and tab are let through for documentForDisplay; the exact comparisons below
        // hold withVisibleControls to escaping them too.
        EXPECT_TRUE(!isControl(out) || out == '\n' || out == '\t') << value;
      }
    }
    if (isControl(static_cast<unsigned char>(value))) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", value);
      EXPECT_EQ(withVisibleControls(byte), hex);
    } else {
      EXPECT_EQ(withVisibleControls(byte), byte);
    }
  }
}

TEST(DisplayText, DocumentsKeepTheirLinesAndTabsAndEndWithALineFeed) {
  // A carriage return stays only directly before a line feed of the text itself: in "a\r\r\n" the
  // first is escaped and the second kept. The line feed added at the end doesn't save one, so
  // "<a/>\r" still shows \x0D.
  const Case cases[] = {
      {"a line feed is added", "<Datei>\n</Datei>", "<Datei>\n</Datei>\n"},
      {"a document ending in a line feed is unchanged", "<a>\n\t<b/>\n</a>\n", "<a>\n\t<b/>\n</a>\n"},
      {"CR LF line ends stay", "<a>\r\n</a>\r\n", "<a>\r\n</a>\r\n"},
      {"a carriage return alone would overwrite the line", "Betrag 10\rBetrag 99\n", "Betrag 10\\x0DBetrag 99\n"},
      {"a carriage return at the end", "<a/>\r", "<a/>\\x0D\n"},
      {"only the carriage return right before the line feed stays", "a\r\r\n", "a\\x0D\r\n"},
      {"escape sequences and C1 controls", "<T>\x1B]0;x\x07\x85</T>\n", "<T>\\x1B]0;x\\x07\\x85</T>\n"},
      {"a control at the very end", "<a/>\x1B", "<a/>\\x1B\n"},
      {"ISO-8859-15 text stays", "<N>Gr\xFC\337e \xA4</N>\n", "<N>Gr\xFC\337e \xA4</N>\n"},
      {"an empty document is one empty line", "", "\n"},
  };
  for (const Case& document : cases) {
    EXPECT_EQ(documentForDisplay(document.text), document.shown) << document.why;
  }
}

}  // namespace
