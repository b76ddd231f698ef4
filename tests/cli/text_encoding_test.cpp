// The hint for values typed in an ASCII locale.
#include <gtest/gtest.h>

#include <string>

#include "text_encoding.h"
#include "tool_errors.h"

namespace {

TEST(TextEncoding, TheHintNamesAnAsciiLocaleOnly) {
  const std::string advice = ": run the tool in a UTF-8 locale, e.g. LC_ALL=C.UTF-8";
  EXPECT_EQ(asciiLocaleHint("ANSI_X3.4-1968"), "; the locale names the character set ANSI_X3.4-1968 (ASCII)" + advice);
  EXPECT_EQ(asciiLocaleHint("US-ASCII"), "; the locale names the character set US-ASCII (ASCII)" + advice);
  EXPECT_EQ(asciiLocaleHint("ascii"), "; the locale names the character set ascii" + advice);
  for (const char* other : {"UTF-8", "ISO-8859-15", "ANSI_X3.4-1968x", "", "code page 20127"}) {
    EXPECT_EQ(asciiLocaleHint(other), "") << other;
  }
}

// This program never sets a locale, so it runs in the C locale, whose
// character set is ASCII.
TEST(TextEncoding, AValueBeyondAsciiInTheCLocaleGetsTheHint) {
  try {
    argumentToIso885915("K\xC3\xBChn", "--datenart");
    FAIL() << "taken";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()),
              "the value of --datenart is not valid text in the terminal's character set (byte 2); the locale names "
              "the character set ANSI_X3.4-1968 (ASCII): run the tool in a UTF-8 locale, e.g. LC_ALL=C.UTF-8");
  }
}

}  // namespace
