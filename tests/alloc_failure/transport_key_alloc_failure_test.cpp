// MakeTransportKey with its allocations refused. The RSA key generation
// takes most of a call's time, and OpenSSL makes thousands of allocations
// after it, so each call is split into phases by where its allocations are
// made, and not every allocation is refused in every phase:
// - before the key generation, and the library's own after it: every one;
// - inside the key generation: every 97th (the key differs from call to
//   call, and so does the count);
// - OpenSSL's after the key generation, per call site of the library (the
//   library's frames on the stack: each OpenSSL call it makes, each place
//   it makes it from): the first two of each, then every 100th;
// - inside the steps where OpenSSL 3.0 has been seen to go wrong when an
//   allocation fails (signing the certificate, encoding the private key):
//   every one, each in a child process forked at that allocation of one
//   call, so that a single key generation serves them all.
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "alloc_failure/allocator_control.h"
#include "alloc_failure/code_ranges.h"
#include "alloc_failure/failure_loop.h"
#include "support/base64.h"
#include "support/gzip.h"
#include "support/openssl_owners.h"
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

using peer::Certificate;
using peer::Key;

Certificate certificateOf(const std::string& text) {
  std::string der;
  if (!decodeStrictBase64(text, &der)) {
    return Certificate();
  }
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  return Certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

// One DER element at `at`: its tag, and where its content begins and ends.
// False when the bytes end before the element does.
bool readElement(const std::string& der, size_t at, unsigned char* tag, size_t* begin, size_t* end) {
  if (at + 2 > der.size()) {
    return false;
  }
  *tag = static_cast<unsigned char>(der[at]);
  size_t length = static_cast<unsigned char>(der[at + 1]);
  size_t cursor = at + 2;
  if (length > 0x80) {
    const size_t octets = length - 0x80;
    if (octets > 4 || cursor + octets > der.size()) {
      return false;
    }
    length = 0;
    for (size_t i = 0; i < octets; ++i) {
      length = length << 8 | static_cast<unsigned char>(der[cursor++]);
    }
  }
  *begin = cursor;
  *end = cursor + length;
  return *end <= der.size();
}

// A PKCS#1 RSAPrivateKey: one SEQUENCE of nine INTEGERs, the version 0
// first. A PKCS#8 PrivateKeyInfo has an AlgorithmIdentifier SEQUENCE
// behind its version instead.
bool isPkcs1RsaPrivateKey(const std::string& der) {
  unsigned char tag = 0;
  size_t begin = 0;
  size_t end = 0;
  if (!readElement(der, 0, &tag, &begin, &end) || tag != 0x30 || end != der.size()) {
    return false;
  }
  if (der.compare(begin, 3, std::string("\x02\x01\x00", 3)) != 0) {
    return false;
  }
  int integers = 0;
  for (size_t at = begin; at < der.size(); at = end, ++integers) {
    size_t content = 0;
    if (!readElement(der, at, &tag, &content, &end) || tag != 0x02) {
      return false;
    }
  }
  return integers == 9;
}

// A completed call handed out a certificate like the reference one (same
// subject, issuer, serial number, validity and version field), signed by the
// key it came with, whose private key is DER PKCS#1, and the two decode a
// payload enveloped for them.
std::string transportKeyProblem(const CallOutcome& outcome, X509* reference) {
  const Certificate certificate = certificateOf(outcome.text);
  if (!certificate) {
    return "the result is no Base64 DER certificate";
  }
  const std::string der = fromBase64(outcome.text);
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
  const bool sameDay = ASN1_INTEGER_cmp(X509_get0_serialNumber(certificate.get()), X509_get0_serialNumber(reference)) ==
                           0 &&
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
  std::string keyDer;
  if (!decodeStrictBase64(outcome.privateKey, &keyDer) || !isPkcs1RsaPrivateKey(keyDer)) {
    return "the private key is no DER PKCS#1 RSAPrivateKey";
  }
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

// The allocations inside one step of a single call, each refused in a child
// forked at it: the child refuses the allocation and finishes the call, the
// parent lets it through and goes on to the next. The export uses no network
// and no thread of its own, so the two processes share nothing that matters.
// Refused is the first allocation from each call stack of the step (a step
// such as the encoding makes hundreds in loops over OpenSSL's encoders).
enum StepPhase { kLetThrough = 0, kRefusedHere = 1 };
constexpr int kMostStepFunctions = 4;
constexpr int kShownStepProblems = 10;
constexpr size_t kStackSlots = 8192;  // an open-addressing set of the stacks seen
struct StepForks {
  CodeRange functions[kMostStepFunctions];
  int functionCount;
  uint64_t stacksSeen[kStackSlots];
  bool inChild;
  int verdictOut;  // the child's end of the pipe to the parent
  unsigned long forks;
  unsigned long completed;
  int problems;
  char shown[kShownStepProblems][640];
} gStep;

bool inStep(void* const* frames, int depth) {
  for (int i = 0; i < gStep.functionCount; ++i) {
    if (onStack(gStep.functions[i], frames, depth)) {
      return true;
    }
  }
  return false;
}

// The child's verdict: C (completed) or F (failed), then the problem, if any.
void takeVerdict(pid_t child, int verdictIn) {
  char verdict[sizeof gStep.shown[0]] = {};
  size_t got = 0;
  for (ssize_t part = 1; part > 0 && got < sizeof verdict - 1; got += static_cast<size_t>(part > 0 ? part : 0)) {
    part = read(verdictIn, verdict + got, sizeof verdict - 1 - got);
  }
  close(verdictIn);
  int status = 0;
  waitpid(child, &status, 0);
  ++gStep.forks;
  const char* problem = verdict + (got > 0 ? 1 : 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    problem = WIFSIGNALED(status) ? "the call crashed" : "the child ended before its verdict";
  } else if (verdict[0] == 'C') {
    ++gStep.completed;
  }
  if (problem[0] != '\0' && gStep.problems++ < kShownStepProblems) {
    std::snprintf(gStep.shown[gStep.problems - 1], sizeof gStep.shown[0], "allocation %lu of the step: %s", gStep.forks,
                  problem);
  }
}

// True the first time the stack of `frames` comes up (always when the set is full).
bool firstTimeSeen(void* const* frames, int depth) {
  uint64_t stack = 1469598103934665603ULL;
  for (int i = 1; i < depth; ++i) {
    stack = (stack ^ reinterpret_cast<uintptr_t>(frames[i])) * 1099511628211ULL;
  }
  stack |= 1;  // 0 marks a free slot
  for (size_t probe = 0; probe < kStackSlots; ++probe) {
    uint64_t& slot = gStep.stacksSeen[(stack + probe) % kStackSlots];
    if (slot == stack) {
      return false;
    }
    if (slot == 0) {
      slot = stack;
      return true;
    }
  }
  return true;
}

int forkAtStepAllocations(const void*) {
  if (gStep.inChild) {
    return kLetThrough;
  }
  void* frames[64];
  const int depth = backtrace(frames, 64);
  int ends[2];
  if (!inStep(frames, depth) || !firstTimeSeen(frames, depth) || pipe(ends) != 0) {
    return kLetThrough;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    gStep.inChild = true;
    gStep.verdictOut = ends[1];
    return kRefusedHere;
  }
  close(ends[1]);
  if (child > 0) {
    takeVerdict(child, ends[0]);
  } else {
    close(ends[0]);
  }
  return kLetThrough;
}

struct KeyStep {
  const char* testName;
  const char* name;
  const char* functions[kMostStepFunctions];
};

std::string keyStepName(const ::testing::TestParamInfo<KeyStep>& step) { return step.param.testName; }

class MakeTransportKeyStep : public MakeTransportKeyAllocationFailure, public ::testing::WithParamInterface<KeyStep> {};

void PrintTo(const KeyStep& step, std::ostream* out) { *out << step.name; }

TEST_P(MakeTransportKeyStep, EachCallStackRefusedInAChildOfItsOwn) {
  const KeyStep& step = GetParam();
  gStep = StepForks{};
  for (const char* name : step.functions) {
    if (name != nullptr) {
      gStep.functions[gStep.functionCount++] = functionRange(dlsym(RTLD_DEFAULT, name));
    }
  }
  const OutcomeCheck checkOutcome = check();
  RawCall raw;
  raw.reset();
  armAllocator(kRefusedHere, 1, forkAtStepAllocations);
  makeKey(make_, raw);
  const FailingAllocatorReport report = disarmAllocator();
  const CallOutcome outcome = takeOutcome(raw);
  if (gStep.inChild) {
    bool stepCode = false;
    const std::string verdict = (outcome.code == 0 ? "C" : "F") + checkOutcome(outcome, report, &stepCode);
    const ssize_t written = write(gStep.verdictOut, verdict.data(), verdict.size());
    _exit(written == static_cast<ssize_t>(verdict.size()) ? 0 : 3);
  }
  EXPECT_EQ(outcome.code, 0) << "the call that let every allocation through";
  for (int i = 0; i < gStep.problems && i < kShownStepProblems; ++i) {
    ADD_FAILURE() << "MakeTransportKey, " << step.name << ", " << gStep.shown[i];
  }
  if (gStep.problems > kShownStepProblems) {
    ADD_FAILURE() << gStep.problems - kShownStepProblems << " more wrong outcomes";
  }
  std::printf("MakeTransportKey, %s: %lu allocations refused, %lu calls completed\n", step.name, gStep.forks,
              gStep.completed);
  EXPECT_GT(gStep.forks, 0u);
}

// The signing (OpenSSL 3.0's X509_sign frees its signing context twice when
// setting it up fails), and the encoding of the private key
// (i2d_PrivateKey falls back to PKCS#8 when the PKCS#1 encoding fails).
INSTANTIATE_TEST_SUITE_P(
    AllocationFailure, MakeTransportKeyStep,
    ::testing::Values(KeyStep{"Signing", "signing", {"X509_sign", "X509_sign_ctx", "EVP_DigestSignInit"}},
                      KeyStep{"PrivateKeyEncoding",
                              "private key encoding",
                              {"i2d_PrivateKey", "OSSL_ENCODER_CTX_new_for_pkey", "OSSL_ENCODER_to_data"}}),
    keyStepName);

}  // namespace
