// The verdict as one line of JSON: key order, numbers and strings for the
// codes, and texts and paths turned into escaped UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "verdict_json.h"

namespace {

Verdict verdictOf(const std::string& code, const std::string& text, std::vector<ReturnEntry> stack = {}) {
  Verdict verdict;
  verdict.result = {code, text};
  verdict.stack = std::move(stack);
  return verdict;
}

TEST(VerdictJson, MembersComeInTheirOrderWithTheDetailsOnlyWhenSet) {
  const Verdict accepted = verdictOf("0", "Die Daten wurden angenommen.", {{"0", "ok"}, {"-1", ""}});
  EXPECT_EQ(verdictJson(accepted, {}),
            "{\"accepted\":true,\"code\":0,\"text\":\"Die Daten wurden angenommen.\","
            "\"stack\":[{\"code\":0,\"text\":\"ok\"},{\"code\":-1,\"text\":\"\"}]}\n");
  VerdictDetails all;
  all.decryptedDataPart = false;
  all.answerFile = "answer.xml";
  all.rescueFile = "/var/tmp/rescue.xml";
  EXPECT_EQ(verdictJson(verdictOf("610101292", "Fehler"), all),
            "{\"accepted\":false,\"code\":610101292,\"text\":\"Fehler\",\"stack\":[],"
            "\"decryptedDataPart\":false,\"answerFile\":\"answer.xml\",\"rescueFile\":\"/var/tmp/rescue.xml\"}\n");
  VerdictDetails some;
  some.decryptedDataPart = true;
  some.rescueFile = "r.xml";
  EXPECT_EQ(verdictJson(verdictOf("0", ""), some),
            "{\"accepted\":true,\"code\":0,\"text\":\"\",\"stack\":[],\"decryptedDataPart\":true,"
            "\"rescueFile\":\"r.xml\"}\n");
}

TEST(VerdictJson, IntegerCodesAreNumbersAndOtherCodesStrings) {
  struct Case {
    std::string code;
    std::string json;
  };
  const Case cases[] = {
      {"0", "0"},
      {"000", "0"},
      {"-0", "0"},
      {"-000", "0"},
      {"0042", "42"},
      {"-0042", "-42"},
      {"-17", "-17"},
      {"99999999999999999999", "99999999999999999999"},
      {"", "\"\""},
      {"-", "\"-\""},
      {"+5", "\"+5\""},
      {"12a", "\"12a\""},
      {"1.5", "\"1.5\""},
      {"1 2", "\"1 2\""},
      {"\"\x1B", "\"\\\"\\u001b\""},
  };
  for (const Case& code : cases) {
    const std::string json = verdictJson(verdictOf("1", "", {{code.code, ""}}), {});
    EXPECT_NE(json.find("\"stack\":[{\"code\":" + code.json + ",\"text\""), std::string::npos) << code.code << json;
  }
  EXPECT_NE(verdictJson(verdictOf("-0", ""), {}).find("{\"accepted\":true,\"code\":0,"), std::string::npos);
}

TEST(VerdictJson, TextsGoOutAsEscapedUtf8) {
  // Quote, backslash, line end, tab, ESC, DEL, a C1 control, then the euro
  // sign, a letter and the o-e ligature of ISO-8859-15.
  const std::string text = "\"a\\b\"\n\r\t\x1B[31m\x7F\x85 \xA4 \xE4 \xBD";
  const std::string json = verdictJson(verdictOf("1", text, {{"2", text}}), {});
  const std::string escaped =
      "\"\\\"a\\\\b\\\"\\n\\u000d\\u0009\\u001b[31m\\u007f\\u0085 \xE2\x82\xAC \xC3\xA4 \xC5\x93\"";
  EXPECT_EQ(json, "{\"accepted\":false,\"code\":1,\"text\":" + escaped + ",\"stack\":[{\"code\":2,\"text\":" + escaped +
                      "}]}\n");
  for (const char byte : json.substr(0, json.size() - 1)) {
    EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << json;
  }
}

TEST(VerdictJson, PathsAreTakenAsUtf8WithAReplacementForEachBadSequence) {
  struct Case {
    const char* why;
    std::string path;
    std::string json;
  };
  const Case cases[] = {
      {"UTF-8 as it is", "Antw\xC3\xB6rt \xE2\x82\xAC.xml", "Antw\xC3\xB6rt \xE2\x82\xAC.xml"},
      {"a Latin-1 byte", "Antw\xF6rt.xml", "Antw\xEF\xBF\xBDrt.xml"},
      {"a sequence cut off, then a lone continuation byte", "a\xE2\202b\200c", "a\xEF\xBF\275b\xEF\xBF\275c"},
      {"quotes, backslashes and controls", "C:\\\"x\"\n\x1B.xml", "C:\\\\\\\"x\\\"\\n\\u001b.xml"},
  };
  for (const Case& path : cases) {
    VerdictDetails details;
    details.answerFile = path.path;
    const std::string json = verdictJson(verdictOf("0", ""), details);
    EXPECT_NE(json.find(",\"answerFile\":\"" + path.json + "\"}\n"), std::string::npos) << path.why << json;
  }
}

}  // namespace
