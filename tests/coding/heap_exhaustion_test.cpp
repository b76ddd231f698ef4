// Telling an exhausted heap from a failed step by OpenSSL's error queue,
// which must read the same afterwards.
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "openssl_base/openssl_errors.h"

namespace {

struct Entry {
  int library;
  int reason;
  int line;
  std::string text;  // "" for none
  bool operator==(const Entry& other) const {
    return library == other.library && reason == other.reason && line == other.line && text == other.text;
  }
};

void push(const Entry& entry) {
  ERR_new();
  ERR_set_debug("source.c", entry.line, "step");
  if (entry.text.empty()) {
    ERR_set_error(entry.library, entry.reason, nullptr);
  } else {
    ERR_set_error(entry.library, entry.reason, "%s", entry.text.c_str());
  }
}

// Takes the queue out, oldest first, checking file and function on the way.
std::vector<Entry> takeQueue() {
  std::vector<Entry> entries;
  const char* file = nullptr;
  int line = 0;
  const char* function = nullptr;
  const char* text = nullptr;
  int flags = 0;
  for (unsigned long code; (code = ERR_get_error_all(&file, &line, &function, &text, &flags)) != 0;) {
    EXPECT_STREQ(file, "source.c");
    EXPECT_STREQ(function, "step");
    entries.push_back(Entry{ERR_GET_LIB(code), ERR_GET_REASON(code), line, (flags & ERR_TXT_STRING) != 0 ? text : ""});
  }
  return entries;
}

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << entry.library << "/" << entry.reason << " line " << entry.line << " \"" << entry.text << "\"";
}

TEST(HeapExhaustion, AnyEntryOfTheQueueCountsAndTheQueueStaysAsItWas) {
  const struct {
    const char* name;
    int library;
    int reason;
    bool exhausted;
  } cases[] = {
      {"malloc failure of ASN.1", ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE, true},
      {"malloc failure of BIO", ERR_LIB_BIO, ERR_R_MALLOC_FAILURE, true},
      {"system error ENOMEM", ERR_LIB_SYS, ENOMEM, true},
      {"nested ASN.1 error", ERR_LIB_ASN1, ERR_R_NESTED_ASN1_ERROR, false},
      {"system error ENOENT", ERR_LIB_SYS, ENOENT, false},
  };
  for (const auto& c : cases) {
    // The entry in question between two others, the oldest with a text.
    const std::vector<Entry> pushed = {
        {ERR_LIB_PKCS7, 112, 41, "Field=version"}, {c.library, c.reason, 7, ""}, {ERR_LIB_PKCS7, 100, 67, ""}};
    ERR_clear_error();
    for (const Entry& entry : pushed) {
      push(entry);
    }
    EXPECT_EQ(openSslHeapExhausted(), c.exhausted) << c.name;
    EXPECT_EQ(takeQueue(), pushed) << c.name;
  }
}

TEST(HeapExhaustion, ThrowsOnlyForAnExhaustedHeap) {
  ERR_clear_error();
  EXPECT_NO_THROW(throwIfOpenSslHeapExhausted());
  push({ERR_LIB_PKCS7, 112, 41, ""});
  EXPECT_NO_THROW(throwIfOpenSslHeapExhausted());
  push({ERR_LIB_EVP, ERR_R_MALLOC_FAILURE, 9, ""});
  EXPECT_THROW(throwIfOpenSslHeapExhausted(), std::bad_alloc);
  ERR_clear_error();
}

}  // namespace
