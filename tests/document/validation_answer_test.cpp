// NivraValidateVarnekXML through the exported interface.
#include <gtest/gtest.h>

#include <string>

#include "support/tolma_library.h"

namespace {

const std::string kAnswerTail =
    "<RC><Rueckgabe><Code>0</Code><Text>Die Validierung ist nicht implementiert</Text></Rueckgabe>"
    "<Stack><Code>0</Code><Text></Text></Stack></RC>"
    "<VersionClient>Wendrapol: 2006.2.0.0</VersionClient></TransferHeader><DatenTeil></DatenTeil></Varnek>";

std::string validate(const char* xml, Status& status) {
  Result result(TOLMA_FN(NivraValidateVarnekXML)(&status.code, status.message(), &status.length, xml));
  EXPECT_FALSE(result.isNull());
  return result.text();
}

TEST(ValidationAnswer, KeepsHeaderUpToFirstFileEndAndDropsTheRest) {
  Status built;
  Result document(TOLMA_FN(NivraMakeVarnekXML)(&built.code, built.message(), &built.length,
                                               "<DatenTeil>secret</DatenTeil>", "V", "D", "send-Auth", "T", "H", "L",
                                               "K"));
  ASSERT_EQ(built.code, 0);
  const std::string text = document.text();
  const std::string header = text.substr(0, text.find("</Datei>") + 8);

  Status status;
  EXPECT_EQ(validate(document.get(), status), header + kAnswerTail);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.length, 0);
  EXPECT_EQ(status.text(), "");
}

TEST(ValidationAnswer, AnyTextWithFileEndIsAnswered) {
  const struct {
    const char* input;
    const char* kept;
  } cases[] = {
      {"a</Datei>b</Datei>c", "a</Datei>"},  // cut behind the first one
      {"</Datei>", "</Datei>"},              // ends with it: taken whole
      {"not a document </Datei>", "not a document </Datei>"},
  };
  for (const auto& c : cases) {
    Status status;
    EXPECT_EQ(validate(c.input, status), c.kept + kAnswerTail);
    EXPECT_EQ(status.code, 0);
  }
}

TEST(ValidationAnswer, Failures) {
  Status missing;
  EXPECT_EQ(validate("<Datei>", missing), "");
  EXPECT_EQ(missing.code, 254);
  EXPECT_EQ(missing.text(), "Im xml-Parameter konnte der Text '</Datei>' nicht gefunden werden");

  Status null;
  EXPECT_EQ(validate(nullptr, null), "");
  EXPECT_EQ(null.code, 251);
  EXPECT_EQ(null.text(), "XML == NULL");
}

}  // namespace
