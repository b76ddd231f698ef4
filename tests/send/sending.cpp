/*
 * Wraps the library's calls for the tests and hands their outcome back as plain values. The text
 * from transferDocument can go into makeSending, whose text and key in turn suit encodeSigUser.
 * The trace helpers switch tracing on and then search the entries that were written.
 * FailingRandomGenerator swaps OpenSSL's random method for callbacks that count down one shared
 * counter, so its effect covers the whole process until it is destroyed.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // RAND_METHOD

#include "send/sending.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <random>

#include "support/files.h"
#include "support/trace_file.h"

std::string transferDocument(const char* xml, const char* vorgang, const char* datenLieferant,
                             const char* transportSchluessel) {
  Status status;
  Result result(TOLMA_FN(NivraMakeVarnekXML)(&status.code, status.message(), &status.length, xml, "Meldung",
                                             "Monatsbericht", vorgang, "482913706", "48213", datenLieferant,
                                             transportSchluessel));
  EXPECT_EQ(status.code, 0) << status.text();
  return result.text();
}

Sending makeSending(const char* xml) {
  Sending sending;
  unsigned char key[64] = {};
  Result result(TOLMA_FN(MakeVarnekXML)(&sending.status.code, sending.status.message(), &sending.status.length, xml,
                                        key, &sending.keyLength));
  EXPECT_FALSE(result.isNull());
  sending.text = result.text();
  // The key is copied only when the reported length fits the 64-byte buffer. A length of 24 gives
  // a 24-byte string; 0 or 65 leaves the key empty, while keyLength still shows what was reported.
  if (sending.keyLength > 0 && sending.keyLength <= 64) {
    sending.key.assign(reinterpret_cast<const char*>(key), static_cast<size_t>(sending.keyLength));
  }
  return sending;
}

SigUserResult encodeSigUser(const char* xml, const std::string& key) {
  SigUserResult outcome;
  const int keyLength = static_cast<int>(key.size());
  Result result(TOLMA_FN(EncodeSigUser)(&outcome.status.code, outcome.status.message(), &outcome.status.length, xml,
                                        reinterpret_cast<const unsigned char*>(key.data()), &keyLength));
  outcome.isNull = result.isNull();
  outcome.text = result.text();
  return outcome;
}

void traceInto(const std::string& path) {
  const Status status = initSettings({"TraceFile", path.c_str(), "TraceLevel", "9"});
  // A failed assertion leaves only this helper, so the calling test runs on.
  ASSERT_EQ(status.code, 0);
}

std::vector<std::string> traceLines(const std::string& path) {
  return readTrace(path, TraceDocuments::kMayRunOverLines);
}

bool appearInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  // One greedy pass: for lines A, X, B and wanted A, B, next goes to 1 and then 2, which is true.
  // An entry wanted twice needs two separate lines, and an empty list is true at once.
  size_t next = 0;
  for (const std::string& line : lines) {
    if (next < wanted.size() && line == wanted[next]) {
      ++next;
    }
  }
  return next == wanted.size();
}

namespace {

int gGoodCalls = 0;

int countedBytes(unsigned char* buffer, int count) {
  // Zero is failure in OpenSSL's convention. A call uses up one unit however many bytes it asks
  // for.
  if (gGoodCalls <= 0) {
    return 0;
  }
  --gGoodCalls;
  static std::random_device device;
  for (int i = 0; i < count; ++i) {
    buffer[i] = static_cast<unsigned char>(device());
  }
  return 1;
}

int countedStatus() { return gGoodCalls > 0 ? 1 : 0; }

}  // namespace

FailingRandomGenerator::FailingRandomGenerator(int goodCalls) {
  // Static because OpenSSL keeps the pointer to the table, not a copy.
  static const RAND_METHOD counted = {nullptr, countedBytes, nullptr, nullptr, countedBytes, countedStatus};
  // OpenSSL's own generator is set up before it is replaced: one that is
  // first made while OpenSSL cleans up at exit is never freed.
  unsigned char warm = 0;
  EXPECT_EQ(RAND_bytes(&warm, 1), 1);
  gGoodCalls = goodCalls;
  EXPECT_EQ(RAND_set_rand_method(&counted), 1);
}

// Null brings back OpenSSL's own generator.
FailingRandomGenerator::~FailingRandomGenerator() { RAND_set_rand_method(nullptr); }
