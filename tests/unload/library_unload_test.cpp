// dlclose unloads the library with what it kept: after rounds of loading,
// filing (build, seal, transfer to the local clearing service), decoding a
// payload with a transport key and unloading, the heap of the process is
// back where it was (and in the sanitizer build LeakSanitizer sees no block
// left behind at the process's end).
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <string>

#include "clearing_service_runner.h"
#include "support/base64.h"
#include "support/gzip.h"
#include "support/library_by_path.h"
#include "support/peer_crypto.h"

namespace {

constexpr int kRounds = 8;
// Unloading without releasing left about 270 KiB a round (an idle deflate
// stream, the parsed recipient certificate); what stays is the dynamic
// loader's own bookkeeping, about 1 KiB a round.
constexpr long long kMostGrowthPerRound = 8 * 1024;
#ifdef __SANITIZE_ADDRESS__
// The sanitizer's allocator does not count into mallinfo2; LeakSanitizer
// checks at the end of the process instead.
constexpr bool kHeapCounted = false;
#else
constexpr bool kHeapCounted = true;
#endif

struct TransportKey {
  std::string certificate;
  std::string privateKey;
};

TransportKey makeTransportKey(const LibraryByPath& library) {
  Status status;
  char* privateKey = nullptr;
  TransportKey key;
  key.certificate = library.take(
      LIBRARY_EXPORT(library, MakeTransportKey)(&status.code, status.message(), &status.length, "Olbrich Feinmechanik",
                                                nullptr, nullptr, nullptr, nullptr, "DE", &privateKey));
  key.privateKey = library.take(privateKey);
  EXPECT_EQ(status.code, 0) << status.text();
  return key;
}

// Decodes a payload enveloped for the transport key; the plain payload.
std::string decodeOnce(const LibraryByPath& library, const TransportKey& key, const std::string& document) {
  Status status;
  const std::string decoded = library.take(
      LIBRARY_EXPORT(library, NivraDecodeVarnekXML_ND)(&status.code, status.message(), &status.length, document.c_str(),
                                                       key.certificate.c_str(), key.privateKey.c_str()));
  EXPECT_EQ(status.code, 0) << status.text();
  return decoded;
}

size_t heapInUse() { return mallinfo2().uordblks; }

TEST(LibraryUnloading, DlcloseReleasesWhatTheLibraryKept) {
  const ClearingService service;
  TransportKey key;
  {
    const LibraryByPath library(TOLMA_LIBRARY_PATH);
    key = makeTransportKey(library);
  }
  const std::string document = "<Nutzdaten>" +
                               toBase64Line(envelopeFor(gzipMember("Bescheid 2026"), fromBase64(key.certificate))) +
                               "</Nutzdaten>";
  size_t afterFirstRound = 0;
  for (int round = 1; round <= kRounds && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      const LibraryByPath library(TOLMA_LIBRARY_PATH);
      const std::string port = std::to_string(service.port());
      ASSERT_EQ(initSettingsOf(library, {"TargetIP", service.host().c_str(), "TargetPort", port.c_str(), "TargetFile",
                                         "/Varnek2/EMS"}),
                0);
      EXPECT_EQ(fileOnceWith(library), 0);
      EXPECT_EQ(decodeOnce(library, key, document), "<Nutzdaten>Bescheid 2026</Nutzdaten>");
    }
    if (round == 1) afterFirstRound = heapInUse();
  }
  const long long growth = static_cast<long long>(heapInUse()) - static_cast<long long>(afterFirstRound);
  std::printf("heap in use after round 1: %zu bytes; after round %d: %+lld bytes\n", afterFirstRound, kRounds, growth);
  if (kHeapCounted) {
    EXPECT_LT(growth, kMostGrowthPerRound * (kRounds - 1));
  }
}

}  // namespace
