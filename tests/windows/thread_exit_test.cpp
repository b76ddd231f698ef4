// Threads that call the library and then end leave nothing behind. OpenSSL
// keeps state for each thread that uses it (its error queue, its random
// generators), which only the end of the thread, reported to the library's
// entry point, frees; without that report every thread left about 2.7 KiB.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "heap_in_use.h"
#include "host_servers.h"
#include "support/base64.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"
#include "transfer/filing.h"

namespace {

constexpr int kThreadsAtOnce = 4;
constexpr int kWarmUpThreads = 200;
constexpr int kMeasuredThreads = 1800;
// Each thread seals a filing; one in ten files it with the clearing service
// as well, and one in forty opens a payload for a transport key (each
// opening takes some 20 ms of CPU time under Wine).
constexpr uintptr_t kFilingOneIn = 10;
constexpr uintptr_t kOpeningOneIn = 40;
// 1800 threads leaving 2.7 KiB each would be 4.7 MiB in small blocks. The
// library keeps compression streams for reuse, at most one for each thread
// compressing at the same time: when more threads compressed at once than
// during the warm-up, a further stream adds about 6 KiB in small blocks and
// 260 KiB in all.
constexpr long long kMostSmallBlockGrowth = 64 * 1024;
constexpr long long kMostGrowth = 2 * 1024 * 1024;

const char kPayload[] = "<Bescheid>Erstattung 31,20 EUR</Bescheid>";

// What the threads work on, made once: a transfer document to seal, and a
// transport key with a document whose payload is enveloped for it.
struct Inputs {
  std::string transferDocument;
  std::string certificate;
  std::string privateKey;
  std::string payloadDocument;
};
Inputs inputs;

// The work of thread `number`. Its exit code is 0 when every call
// succeeded, else the status of the first that failed (1: a wrong payload).
DWORD WINAPI callTheLibrary(void* number) {
  Status sealed;
  unsigned char key[24];
  int keyLength = 0;
  Result sending(TOLMA_FN(MakeVarnekXML)(&sealed.code, sealed.message(), &sealed.length,
                                         inputs.transferDocument.c_str(), key, &keyLength));
  if (sealed.code != 0) return static_cast<DWORD>(sealed.code);
  const uintptr_t n = reinterpret_cast<uintptr_t>(number);
  if (n % kFilingOneIn == 0) {
    return static_cast<DWORD>(transfer(prepareFiling("<Meldung><Betrag>77</Betrag></Meldung>")).code);
  }
  if (n % kOpeningOneIn == 1) {
    Status opened;
    Result payload(TOLMA_FN(NivraDecodeVarnekXML_ND)(&opened.code, opened.message(), &opened.length,
                                                     inputs.payloadDocument.c_str(), inputs.certificate.c_str(),
                                                     inputs.privateKey.c_str()));
    if (opened.code != 0) return static_cast<DWORD>(opened.code);
    return payload.text().find(kPayload) != std::string::npos ? 0 : 1;
  }
  return 0;
}

// Runs `count` threads, kThreadsAtOnce at a time, each to its end; returns
// how many of them failed.
int runThreads(int count) {
  int failed = 0;
  for (int started = 0; started < count; started += kThreadsAtOnce) {
    std::vector<HANDLE> threads;
    for (uintptr_t i = 0; i < kThreadsAtOnce && started + static_cast<int>(i) < count; ++i) {
      void* number = reinterpret_cast<void*>(static_cast<uintptr_t>(started) + i);
      threads.push_back(CreateThread(nullptr, 0, callTheLibrary, number, 0, nullptr));
      if (threads.back() == nullptr) {
        ADD_FAILURE() << "CreateThread: error " << GetLastError();
        threads.pop_back();
        ++failed;
      }
    }
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE thread : threads) {
      DWORD status = 1;
      GetExitCodeThread(thread, &status);
      if (status != 0 && failed++ == 0) {
        ADD_FAILURE() << "a thread's call failed with status " << status;
      }
      CloseHandle(thread);
    }
  }
  return failed;
}

TEST(WindowsThreads, ThreadsThatCalledTheLibraryAndEndedLeaveNoMemoryBehind) {
  const HostServer service = clearingService();
  targetService(service.host, service.port);
  Status built;
  Result document(TOLMA_FN(NivraMakeVarnekXML)(
      &built.code, built.message(), &built.length, "<Meldung><DatenTeil><Betrag>77</Betrag></DatenTeil></Meldung>",
      "Meldung", "Monatsbericht", "send-Auth", "482913706", "48213", "Olbrich Feinmechanik", nullptr));
  ASSERT_EQ(built.code, 0) << built.text();
  Status made;
  char* privateKey = nullptr;
  Result certificate(TOLMA_FN(MakeTransportKey)(&made.code, made.message(), &made.length, "Threads", nullptr, nullptr,
                                                nullptr, nullptr, "DE", &privateKey));
  ASSERT_EQ(made.code, 0) << made.text();
  Result key(privateKey);
  inputs = {document.text(), certificate.text(), key.text(),
            "<Datei><Nutzdaten>" + toBase64Line(envelopeFor(gzipMember(kPayload), fromBase64(certificate.text()))) +
                "</Nutzdaten></Datei>"};

  ASSERT_EQ(runThreads(kWarmUpThreads), 0);
  const HeapInUse warmedUp = heapInUse();
  ASSERT_EQ(runThreads(kMeasuredThreads), 0);
  const HeapInUse after = heapInUse();
  const long long growth = static_cast<long long>(after.bytes) - static_cast<long long>(warmedUp.bytes);
  const long long smallBlockGrowth =
      static_cast<long long>(after.smallBlockBytes) - static_cast<long long>(warmedUp.smallBlockBytes);
  std::printf("heap in use after %d threads: %llu bytes, %llu in small blocks; after %d more: %+lld, %+lld\n",
              kWarmUpThreads, static_cast<unsigned long long>(warmedUp.bytes),
              static_cast<unsigned long long>(warmedUp.smallBlockBytes), kMeasuredThreads, growth, smallBlockGrowth);
  EXPECT_LT(smallBlockGrowth, kMostSmallBlockGrowth);
  EXPECT_LT(growth, kMostGrowth);
}

}  // namespace
