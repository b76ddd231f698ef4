// The decode-failure message is built from the newest error-queue entry and
// must read the same however many failures the thread has seen before.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include <string>

#include "openssl_base/openssl_errors.h"

namespace {

void raiseWithText(const char* text) { ERR_raise_data(ERR_LIB_PKCS7, PKCS7_R_DECRYPT_ERROR, "%s", text); }

TEST(DecodeFailureMessage, EntryWithoutTextReadsFlagsZeroInASlotThatHeldOne) {
  clearCallErrors();
  ERR_raise(ERR_LIB_PKCS7, PKCS7_R_DECRYPT_ERROR);
  const std::string fresh = decodeFailureMessage().text();
  EXPECT_NE(fresh.find("Remark: , Flags: 0"), std::string::npos) << fresh;

  // Every slot of the queue holds a text once; then a new call reuses them.
  for (int entry = 0; entry < 40; ++entry) {
    raiseWithText("Field=type, Type=PKCS7");
  }
  clearCallErrors();
  ERR_raise(ERR_LIB_PKCS7, PKCS7_R_DECRYPT_ERROR);
  const std::string aged = decodeFailureMessage().text();
  // The remark and the flags read as in a fresh queue.
  EXPECT_NE(aged.find("Remark: , Flags: 0"), std::string::npos) << aged;
}

TEST(DecodeFailureMessage, EntryWithTextShowsTextAndFlags) {
  clearCallErrors();
  raiseWithText("Type=X509");
  const std::string message = decodeFailureMessage().text();
  EXPECT_NE(message.find("Remark: Type=X509, Flags: 3"), std::string::npos) << message;
}

TEST(DecodeFailureMessage, EmptyQueueGivesTheFixedValues) {
  clearCallErrors();
  EXPECT_STREQ(decodeFailureMessage().text(), "Fehler in Decode: File NA, Zeile 0, Remark: , Flags: 0");
}

}  // namespace
