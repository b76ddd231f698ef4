#include "verdict_report.h"

#include <gtest/gtest.h>

namespace {

// The library leaves the data part empty when the answer carried none: an
// accepted verdict must then be flagged.
TEST(DecryptedDataPart, IsThereOnlyWhenTheFirstDataPartHoldsSomething) {
  const struct {
    const char* answer;
    bool decrypted;
  } cases[] = {
      {"<Varnek><DatenTeil><Quittung/></DatenTeil></Varnek>", true},
      {"<Varnek><DatenTeil></DatenTeil></Varnek>", false},
      {"<Varnek><RC/></Varnek>", false},
      {"<Varnek><DatenTeil>unclosed</Varnek>", false},
      {"<Varnek><DatenTeil></DatenTeil><DatenTeil>later</DatenTeil></Varnek>", false},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(hasDecryptedDataPart(entry.answer), entry.decrypted) << entry.answer;
  }
}

}  // namespace
