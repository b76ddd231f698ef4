// The status-argument rules, seen through exported functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/error_catalogue.h"
#include "support/tolma_library.h"

namespace {

// NivraInit with an unknown name fails with a 50-byte message.
const char kUnknownName[] = "Unknown-SettingNam";
const std::string kUnknownMessage = std::string("Der Parameter ") + kUnknownName + " ist nicht bekannt";

void failInit(int* code, char* buffer, int* length) {
  const char* pairs[] = {kUnknownName, "v", nullptr};
  TOLMA_FN(NivraInit)(code, buffer, length, pairs);
}

TEST(StatusArguments, BufferRules) {
  ASSERT_EQ(kUnknownMessage.size(), 50u);
  const struct {
    int size;     // buffer length passed in
    bool buffer;  // a buffer is given at all
    int length;   // expected length afterwards
    std::string text;
  } cases[] = {
      {20, true, 50, kUnknownMessage.substr(0, 19)},  // cut: first 19 bytes and a NUL
      {1, true, 50, ""},                              // room for the NUL only
      {51, true, 50, kUnknownMessage},                // exact fit
      {0, true, 0, "untouched"},                      // nothing copied, length kept
      {-7, true, -7, "untouched"},
      {100, false, 100, "untouched"},  // null buffer
  };
  for (const auto& c : cases) {
    char buffer[128];
    std::memset(buffer, 0, sizeof buffer);
    std::strcpy(buffer, "untouched");
    int code = -1;
    int length = c.size;
    failInit(&code, c.buffer ? buffer : nullptr, &length);
    EXPECT_EQ(code, 251) << c.size;
    EXPECT_EQ(length, c.length) << c.size;
    EXPECT_EQ(std::string(buffer), c.text) << c.size;
  }
}

TEST(StatusArguments, ShortMessageIsPaddedWithNuls) {
  char buffer[256];
  std::memset(buffer, '#', sizeof buffer);
  int code = -1;
  int length = sizeof buffer;
  const char* empty[] = {nullptr};
  TOLMA_FN(NivraInit)(&code, buffer, &length, empty);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(length, 0);
  for (char byte : buffer) {
    ASSERT_EQ(byte, '\0');
  }
}

TEST(StatusArguments, NullCodeOrLengthPointerIsNotWrittenThrough) {
  char buffer[64] = "untouched";
  int length = sizeof buffer;
  failInit(nullptr, buffer, &length);
  EXPECT_EQ(std::string(buffer), kUnknownMessage.substr(0, 63));

  int code = -1;
  std::strcpy(buffer, "untouched");
  failInit(&code, buffer, nullptr);
  EXPECT_EQ(code, 251);
  EXPECT_EQ(std::string(buffer), "untouched");
}

TEST(ErrorCatalogue, UnlistedCodesAreUnnamed) {
  for (int code : {263, 282, 290, 1, -1, 291}) {
    EXPECT_STREQ(catalogueText(code), "Unbenannter Fehler") << code;
  }
  EXPECT_STREQ(catalogueText(0), "");
  EXPECT_STREQ(catalogueText(251), "Ein Funktionsparameter hatte einen ung\374ltigen Wert");
  EXPECT_STREQ(catalogueText(275), "Die Daten konnten nicht entschl\374sselt werden");
  EXPECT_STREQ(catalogueText(281),
               "Die Clearingstellen sind zur Zeit nicht erreichbar, versuchen Sie es sp\344ter nochmals");
}

TEST(FreeMemory, ReleasesOnceAndClearsTheVariable) {
  Status status;
  char* result = TOLMA_FN(NivraValidateVarnekXML)(&status.code, status.message(), &status.length, "</Datei>");
  ASSERT_NE(result, nullptr);
  TOLMA_FN(FreeMemory)(&result);
  EXPECT_EQ(result, nullptr);
  TOLMA_FN(FreeMemory)(&result);  // holds null now: nothing happens
  TOLMA_FN(FreeMemory)(nullptr);
}

}  // namespace
