// MakeTransportKey with its allocations refused. The RSA key generation
// takes most of a call's time, and OpenSSL makes thousands of allocations
// after it, so each call is split into phases by where its allocations are
// made, and not every allocation is refused in every phase:
// - before the key generation, and the library's own after it: every one;
// - inside the key generation: every 97th (the key differs from call to
//   call, and so does the count);
// - OpenSSL's after the key generation, per call site of the library (the
//   library's frames on the stack: each OpenSSL call it makes, each place
//   it makes it from): the first two of each, then every 100th.
#include <dlfcn.h>
#include <execinfo.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "alloc_failure/allocator_control.h"
#include "alloc_failure/code_ranges.h"
#include "alloc_failure/failure_loop.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"

namespace {

enum Phase {
  kBeforeKeyGeneration = 0,
  kKeyGeneration = 1,
  kChosenInOpenSsl = 2,  // the one allocation of a site that is to be refused
  kAfterInLibrary = 3,
  kAfterInOpenSsl = 4,
};

// What the classifier knows; plain data, as it runs inside the allocator.
struct Site {
  uintptr_t key;
  unsigned long count;
};
constexpr int kMostSites = 128;
struct ClassifierState {
  CodeRange keyGeneration;  // EVP_PKEY_generate
  CodeRange library;        // the library under test
  int phase = kBeforeKeyGeneration;
  bool recordSites = false;  // counts the allocations of each site
  Site sites[kMostSites] = {};
  int siteCount = 0;
  uintptr_t chosenSite = 0;  // refuse the chosenIndex-th allocation of this site
  unsigned long chosenIndex = 0;
  unsigned long seenOfChosen = 0;
} gClassifier;

// The library's frames on the stack, folded into one key.
uintptr_t siteKey(void* const* frames, int count) {
  uintptr_t key = 0;
  for (int i = 0; i < count; ++i) {
    if (gClassifier.library.contains(frames[i])) {
      key = key * 1000003u ^ (reinterpret_cast<uintptr_t>(frames[i]) - gClassifier.library.begin);
    }
  }
  return key;
}

int afterKeyGeneration(const void* caller, void* const* frames, int count) {
  if (gClassifier.library.contains(caller)) {
    return kAfterInLibrary;
  }
  if (!gClassifier.recordSites && gClassifier.chosenSite == 0) {
    return kAfterInOpenSsl;
  }
  void* own[64];
  if (frames == nullptr) {
    count = backtrace(own, 64);
    frames = own;
  }
  const uintptr_t key = siteKey(frames, count);
  if (gClassifier.recordSites) {
    int i = 0;
    while (i < gClassifier.siteCount && gClassifier.sites[i].key != key) {
      ++i;
    }
    if (i == gClassifier.siteCount && i < kMostSites) {
      gClassifier.sites[gClassifier.siteCount++] = Site{key, 0};
    }
    if (i < kMostSites) {
      ++gClassifier.sites[i].count;
    }
  }
  if (key == gClassifier.chosenSite && ++gClassifier.seenOfChosen == gClassifier.chosenIndex) {
    return kChosenInOpenSsl;
  }
  return kAfterInOpenSsl;
}

// Before, inside or after EVP_PKEY_generate, going by the return addresses
// on the stack; after it, by who asked.
int classify(const void* caller) {
  if (gClassifier.phase != kBeforeKeyGeneration && gClassifier.phase != kKeyGeneration) {
    return afterKeyGeneration(caller, nullptr, 0);
  }
  void* frames[64];
  const int count = backtrace(frames, 64);
  if (onStack(gClassifier.keyGeneration, frames, count)) {
    gClassifier.phase = kKeyGeneration;
    return kKeyGeneration;
  }
  if (gClassifier.phase == kBeforeKeyGeneration) {
    return kBeforeKeyGeneration;
  }
  gClassifier.phase = kAfterInOpenSsl;
  return afterKeyGeneration(caller, frames, count);
}

using MakeKeyFunction = decltype(&MakeTransportKey);

void makeKey(MakeKeyFunction make, RawCall& raw) {
  gClassifier.phase = kBeforeKeyGeneration;
  gClassifier.seenOfChosen = 0;
  raw.result = make(&raw.code, raw.message, &raw.length, "Max M\xfcller", "max@example.org", "Beispiel GmbH",
                    "Steuer (Abt. 2)", "K\xf6ln", "DE", &raw.privateKey);
}

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* pointer) const { Free(pointer); }
};
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

Certificate certificateOf(const std::string& text) {
  const std::string der = fromBase64(text + "\n");
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  return Certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

// A completed call handed out a certificate like the reference one (same
// subject, issuer, serial number, validity and version field), signed by the
// key it came with, and the two decode a payload enveloped for them.
std::string transportKeyProblem(const CallOutcome& outcome, X509* reference) {
  const Certificate certificate = certificateOf(outcome.text);
  if (!certificate) {
    return "the result is no Base64 DER certificate";
  }
  const std::string der = fromBase64(outcome.text + "\n");
  if (der.find(std::string("\xa0\x03\x02\x01\x00", 5)) > 8) {
    return "the certificate lacks its version field";
  }
  // Serial number and notBefore follow the local date, which may have moved
  // on since the reference was made.
  std::tm today{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &today);
  const long todaysSerial = (today.tm_year + 1900L) * 10000L + (today.tm_mon + 1L) * 100L + today.tm_mday;
  const long serial = ASN1_INTEGER_get(X509_get0_serialNumber(certificate.get()));
  const bool sameDay =
      ASN1_INTEGER_cmp(X509_get0_serialNumber(certificate.get()), X509_get0_serialNumber(reference)) == 0 &&
      ASN1_TIME_compare(X509_get0_notBefore(certificate.get()), X509_get0_notBefore(reference)) == 0;
  if (X509_NAME_cmp(X509_get_subject_name(certificate.get()), X509_get_subject_name(reference)) != 0 ||
      X509_NAME_cmp(X509_get_issuer_name(certificate.get()), X509_get_subject_name(reference)) != 0 ||
      ASN1_TIME_compare(X509_get0_notAfter(certificate.get()), X509_get0_notAfter(reference)) != 0 ||
      (!sameDay && serial != todaysSerial)) {
    return "the certificate differs from the one asked for";
  }
  if (X509_verify(certificate.get(), X509_get0_pubkey(certificate.get())) != 1) {
    return "the certificate's signature does not verify";
  }
  if (!outcome.privateKeyWritten) {
    return "no private key handed out";
  }
  const std::string keyDer = fromBase64(outcome.privateKey + "\n");
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(keyDer.data());
  const Key key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(keyDer.size())));
  if (!key || EVP_PKEY_eq(key.get(), X509_get0_pubkey(certificate.get())) != 1) {
    return "the private key does not belong to the certificate";
  }
  const std::string payload = toBase64Line(envelopeFor(gzipMember("Probe"), der));
  const std::string document = "<Nutzdaten>" + payload + "</Nutzdaten>";
  Status status;
  Result decoded(TOLMA_FN(NivraDecodeVarnekXML_ND)(&status.code, status.message(), &status.length, document.c_str(),
                                                   outcome.text.c_str(), outcome.privateKey.c_str()));
  return status.code == 0 && decoded.text() == "<Nutzdaten>Probe</Nutzdaten>" ? ""
                                                                              : "the key does not decode a payload";
}

// The reference certificate of a call without refusals, and the check of
// every other call against it.
class MakeTransportKeyAllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    gClassifier.keyGeneration = functionRange(dlsym(RTLD_DEFAULT, "EVP_PKEY_generate"));
    gClassifier.library = segmentHolding(tolmaSymbol("MakeTransportKey"));
    ASSERT_TRUE(gClassifier.keyGeneration.found());
    ASSERT_TRUE(gClassifier.library.found());
    void* frames[4];
    backtrace(frames, 4);  // loads the unwinder before anything is counted
    make_ = TOLMA_FN(MakeTransportKey);
    RawCall raw;
    raw.reset();
    makeKey(make_, raw);
    ASSERT_EQ(raw.code, 0);
    reference_ = certificateOf(raw.result);
    TOLMA_FN(FreeMemory)(&raw.result);
    TOLMA_FN(FreeMemory)(&raw.privateKey);
    ASSERT_TRUE(reference_);
  }

  ExportCall call() {
    return [this](RawCall& raw) { makeKey(make_, raw); };
  }

  OutcomeCheck check() {
    return [this](const CallOutcome& outcome, const FailingAllocatorReport& report, bool*) -> std::string {
      if (outcome.code != 0) {
        if (outcome.privateKeyWritten) {
          return "a failed call handed out a private key";
        }
        return exhaustedHeapProblem(outcome, report, FailedResult::kEmpty);
      }
      return transportKeyProblem(outcome, reference_.get());
    };
  }

  MakeKeyFunction make_ = nullptr;
  Certificate reference_;
};

TEST_F(MakeTransportKeyAllocationFailure, BeforeKeyGeneration) {
  RefusalLoop loop("MakeTransportKey before the key generation", call(), check(), classify);
  loop.refuseEach(FailurePlan{kBeforeKeyGeneration, 1, 1});
  EXPECT_GT(loop.calls(), 0u);
}

TEST_F(MakeTransportKeyAllocationFailure, KeyGeneration) {
  RefusalLoop loop("MakeTransportKey in the key generation, every 97th", call(), check(), classify);
  loop.refuseEach(FailurePlan{kKeyGeneration, 1, 97});
  EXPECT_GT(loop.calls(), 0u);
}

TEST_F(MakeTransportKeyAllocationFailure, LibraryAfterKeyGeneration) {
  RefusalLoop loop("MakeTransportKey in the library after the key generation", call(), check(), classify);
  loop.refuseEach(FailurePlan{kAfterInLibrary, 1, 1});
  EXPECT_GT(loop.calls(), 0u);
}

// OpenSSL's allocations after the key generation, site by site; the sites
// are shared out between the shards.
class MakeTransportKeyOpenSslSites : public MakeTransportKeyAllocationFailure,
                                     public ::testing::WithParamInterface<int> {};

TEST_P(MakeTransportKeyOpenSslSites, FirstTwoThenEveryHundredth) {
  constexpr int kShards = 2;
  gClassifier.recordSites = true;
  gClassifier.siteCount = 0;
  countAllocations(call(), classify);
  gClassifier.recordSites = false;
  const std::vector<Site> sites(gClassifier.sites, gClassifier.sites + gClassifier.siteCount);
  ASSERT_GT(sites.size(), 1u);
  RefusalLoop loop("MakeTransportKey in OpenSSL after the key generation", call(), check(), classify);
  for (size_t i = static_cast<size_t>(GetParam()); i < sites.size(); i += kShards) {
    gClassifier.chosenSite = sites[i].key;
    for (unsigned long index = 1; index <= sites[i].count; index = index < 2 ? index + 1 : (index / 100 + 1) * 100) {
      gClassifier.chosenIndex = index;
      loop.refuse(kChosenInOpenSsl, 1);
    }
  }
  gClassifier.chosenSite = 0;
  std::printf("%zu call sites, %lu allocations in all\n", sites.size(), [&] {
    unsigned long all = 0;
    for (const Site& site : sites) {
      all += site.count;
    }
    return all;
  }());
}

INSTANTIATE_TEST_SUITE_P(AllocationFailure, MakeTransportKeyOpenSslSites, ::testing::Values(0, 1));

}  // namespace
