// dlclose unloads the library with what it kept: after rounds of loading,
// filing (build, seal, transfer to the local clearing service), decoding a
// payload with a transport key and unloading, the heap of the process is
// back where it was (and in the sanitizer build LeakSanitizer sees no block
// left behind at the process's end). The library is loaded here alone, never
// through the shared loader of the test helpers, which keeps it loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "clearing_service_runner.h"
#include "support/base64.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"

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

// The library loaded by its path, for as long as the object lives.
class LoadedLibrary {
 public:
  LoadedLibrary() : handle_(dlopen(TOLMA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() { dlclose(handle_); }

  // An export, typed as tolma.h declares it.
  template <typename Function>
  Function function(const char* name) const {
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("the library does not export ") + name);
    return reinterpret_cast<Function>(symbol);
  }

  // A string the library returned, copied and given back through FreeMemory.
  std::string take(char* result) const {
    const std::string text = result != nullptr ? result : "";
    function<decltype(&::FreeMemory)>("FreeMemory")(&result);
    return text;
  }

 private:
  void* handle_;
};
#define EXPORT(library, name) (library).function<decltype(&::name)>(#name)

struct TransportKey {
  std::string certificate;
  std::string privateKey;
};

TransportKey makeTransportKey(const LoadedLibrary& library) {
  Status status;
  char* privateKey = nullptr;
  TransportKey key;
  key.certificate = library.take(EXPORT(library, MakeTransportKey)(&status.code, status.message(), &status.length,
                                                                   "Olbrich Feinmechanik", nullptr, nullptr, nullptr,
                                                                   nullptr, "DE", &privateKey));
  key.privateKey = library.take(privateKey);
  EXPECT_EQ(status.code, 0) << status.text();
  return key;
}

// Builds, seals and sends one filing; the status of NivraTransfer.
int fileOnce(const LoadedLibrary& library, const ClearingService& service) {
  const std::string port = std::to_string(service.port());
  const char* settings[] = {"TargetIP",   service.host().c_str(), "TargetPort", port.c_str(),
                            "TargetFile", "/Varnek2/EMS",         nullptr};
  Status init;
  EXPORT(library, NivraInit)(&init.code, init.message(), &init.length, settings);
  EXPECT_EQ(init.code, 0) << init.text();
  Status built;
  const std::string document = library.take(EXPORT(library, NivraMakeVarnekXML)(
      &built.code, built.message(), &built.length,
      "<Filing><DatenTeil><Meldung><Betrag>5</Betrag></Meldung></DatenTeil></Filing>", "Meldung", "Monatsbericht",
      "send-Auth", "482913706", "48213", "Olbrich Feinmechanik", nullptr));
  EXPECT_EQ(built.code, 0) << built.text();
  unsigned char key[24] = {};
  int keyLength = 0;
  Status sealed;
  const std::string sending = library.take(EXPORT(library, MakeVarnekXML)(
      &sealed.code, sealed.message(), &sealed.length, document.c_str(), key, &keyLength));
  EXPECT_EQ(sealed.code, 0) << sealed.text();
  Status sent;
  library.take(
      EXPORT(library, NivraTransfer)(&sent.code, sent.message(), &sent.length, sending.c_str(), key, &keyLength));
  return sent.code;
}

// Decodes a payload enveloped for the transport key; the plain payload.
std::string decodeOnce(const LoadedLibrary& library, const TransportKey& key, const std::string& document) {
  Status status;
  const std::string decoded = library.take(
      EXPORT(library, NivraDecodeVarnekXML_ND)(&status.code, status.message(), &status.length, document.c_str(),
                                               key.certificate.c_str(), key.privateKey.c_str()));
  EXPECT_EQ(status.code, 0) << status.text();
  return decoded;
}

size_t heapInUse() { return mallinfo2().uordblks; }

TEST(LibraryUnloading, DlcloseReleasesWhatTheLibraryKept) {
  const ClearingService service;
  TransportKey key;
  {
    const LoadedLibrary library;
    key = makeTransportKey(library);
  }
  const std::string document = "<Nutzdaten>" +
                               toBase64Line(envelopeFor(gzipMember("Bescheid 2026"), fromBase64(key.certificate))) +
                               "</Nutzdaten>";
  size_t afterFirstRound = 0;
  for (int round = 1; round <= kRounds && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      const LoadedLibrary library;
      EXPECT_EQ(fileOnce(library, service), 0);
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
