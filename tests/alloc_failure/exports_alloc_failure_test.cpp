// Every allocation of an exported call refused in turn: each call either
// completes with a right result or reports status 291 with the empty
// result (null where the call's rule says so) - or, where OpenSSL or libcurl
// made the allocation and recorded its failure as something else, the
// status of the step that failed (see exhaustedHeapProblem). No crash, no
// leak: the sanitizer build checks both.
#include <dlfcn.h>
#include <execinfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alloc_failure/allocator_control.h"
#include "alloc_failure/code_ranges.h"
#include "alloc_failure/export_checks.h"
#include "alloc_failure/failure_loop.h"
#include "support/base64.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"
#include "transfer/clearing_service_runner.h"

namespace {

// One call made unarmed, as an application makes it; fails the test unless
// it reports success.
CallOutcome callOnce(const std::function<void(RawCall&)>& call) {
  RawCall raw;
  raw.reset();
  call(raw);
  CallOutcome outcome;
  outcome.code = raw.code;
  outcome.message = raw.message;
  outcome.null = raw.result == nullptr;
  outcome.text = raw.result != nullptr ? raw.result : "";
  TOLMA_FN(FreeMemory)(&raw.result);
  TOLMA_FN(FreeMemory)(&raw.privateKey);
  EXPECT_EQ(outcome.code, 0) << outcome.message;
  return outcome;
}

// Whatever the first calls of a thread set up once (OpenSSL's tables and
// caches, the unwinder's first throw) is made before anything is refused:
// the call once as it succeeds and once as it is refused.
void warmUp(const std::function<void(RawCall&)>& call, const std::function<void(RawCall&)>& refused) {
  callOnce(call);
  RawCall raw;
  raw.reset();
  refused(raw);
  TOLMA_FN(FreeMemory)(&raw.result);
}

TEST(AllocationFailure, NivraMakeVarnekXML) {
  const auto make = TOLMA_FN(NivraMakeVarnekXML);
  const auto call = [&](RawCall& raw) {
    raw.result = make(&raw.code, raw.message, &raw.length, kApplicationXml.c_str(), "Meldung", "Monatsbericht",
                      "send-Offen", "482913706", "48213", kSupplier.c_str(), kTransportKey.c_str());
  };
  warmUp(call, [&](RawCall& raw) {
    raw.result = make(&raw.code, raw.message, &raw.length, nullptr, "", "", "", "", "", "", nullptr);
  });
  const std::string expected = callOnce(call).text;
  RefusalLoop("NivraMakeVarnekXML", call, sameResultOr(expected, FailedResult::kEmpty)).refuseEach({});
}

TEST(AllocationFailure, NivraValidateVarnekXML) {
  const auto validate = TOLMA_FN(NivraValidateVarnekXML);
  const std::string document = transferDocument();
  const auto call = [&](RawCall& raw) { raw.result = validate(&raw.code, raw.message, &raw.length, document.c_str()); };
  warmUp(call, [&](RawCall& raw) { raw.result = validate(&raw.code, raw.message, &raw.length, nullptr); });
  const std::string expected = callOnce(call).text;
  RefusalLoop("NivraValidateVarnekXML", call, sameResultOr(expected, FailedResult::kEmpty)).refuseEach({});
}

// Every allocation, every other one in each of two shards.
class MakeVarnekXMLShard : public ::testing::TestWithParam<int> {};

TEST_P(MakeVarnekXMLShard, EveryAllocation) {
  constexpr int kShards = 2;
  const auto makeSending = TOLMA_FN(MakeVarnekXML);
  const std::string document = transferDocument();
  unsigned char key[24] = {};
  int keyLength = 0;
  const auto call = [&](RawCall& raw) {
    raw.result = makeSending(&raw.code, raw.message, &raw.length, document.c_str(), key, &keyLength);
  };
  warmUp(call, [&](RawCall& raw) {
    raw.result = makeSending(&raw.code, raw.message, &raw.length, nullptr, key, &keyLength);
  });
  FailurePlan plan;
  plan.first = 1 + static_cast<unsigned long>(GetParam());
  plan.stride = kShards;
  RefusalLoop("MakeVarnekXML", call,
              [&](const CallOutcome& outcome, const FailingAllocatorReport& report, bool*) -> std::string {
                if (outcome.code != 0) {
                  return exhaustedHeapProblem(outcome, report, FailedResult::kEmpty);
                }
                if (keyLength != 24) {
                  return "key length " + std::to_string(keyLength);
                }
                return sendingDocumentProblem(document, outcome.text, std::string(reinterpret_cast<char*>(key), 24));
              })
      .refuseEach(plan);
}

INSTANTIATE_TEST_SUITE_P(AllocationFailure, MakeVarnekXMLShard, ::testing::Values(0, 1));

TEST(AllocationFailure, EncodeSigUser) {
  const auto encode = TOLMA_FN(EncodeSigUser);
  const unsigned char* key = reinterpret_cast<const unsigned char*>(kSessionKey.data());
  const int keyLength = 24;
  const auto call = [&](RawCall& raw) {
    raw.result = encode(&raw.code, raw.message, &raw.length, kSigUserDocument.c_str(), key, &keyLength);
  };
  warmUp(call,
         [&](RawCall& raw) { raw.result = encode(&raw.code, raw.message, &raw.length, nullptr, key, &keyLength); });
  RefusalLoop("EncodeSigUser", call,
              [&](const CallOutcome& outcome, const FailingAllocatorReport& report, bool*) -> std::string {
                if (outcome.code != 0) {
                  return exhaustedHeapProblem(outcome, report, FailedResult::kNull);
                }
                return sigUserDocumentProblem(outcome.text, kSessionKey);
              })
      .refuseEach({});
}

// The local clearing service and a sending document prepared for it.
class TransferAllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    clearProxyEnvironment();
    service_ = std::make_unique<ClearingService>();
    const std::string port = std::to_string(service_->port());
    ASSERT_EQ(
        initSettings({"TargetIP", service_->host().c_str(), "TargetPort", port.c_str(), "TargetFile", "/Varnek2/EMS"})
            .code,
        0);
    const auto makeSending = TOLMA_FN(MakeVarnekXML);
    // No transport key: the service takes only a certificate there, and
    // envelops a payload for it afresh in every answer, while these cases
    // compare answers.
    const std::string document = transferDocument(nullptr);
    RawCall raw;
    raw.reset();
    raw.result = makeSending(&raw.code, raw.message, &raw.length, document.c_str(), key_, &keyLength_);
    ASSERT_EQ(raw.code, 0);
    sending_ = raw.result;
    TOLMA_FN(FreeMemory)(&raw.result);
  }

  std::unique_ptr<ClearingService> service_;
  unsigned char key_[24] = {};
  int keyLength_ = 0;
  std::string sending_;
};

// Where each allocation of a transfer is made, as far as libcurl goes: in
// its code, and there in curl_easy_init or curl_easy_setopt, whose results
// tell the library of an exhausted heap. Indexed by the allocation's number.
constexpr unsigned long kMostTracked = 8192;
struct CurlSites {
  CodeRange curl;
  CodeRange setUp[2];
  unsigned char inCurl[kMostTracked];
  unsigned char inSetUp[kMostTracked];
  unsigned long count;
} gCurlSites;

int classifyCurlSite(const void*) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  if (gCurlSites.count < kMostTracked) {
    gCurlSites.inCurl[gCurlSites.count] = onStack(gCurlSites.curl, frames, count) ? 1 : 0;
    gCurlSites.inSetUp[gCurlSites.count] =
        onStack(gCurlSites.setUp[0], frames, count) || onStack(gCurlSites.setUp[1], frames, count) ? 1 : 0;
  }
  ++gCurlSites.count;
  return 0;
}

TEST_F(TransferAllocationFailure, NivraTransfer) {
  const auto transfer = TOLMA_FN(NivraTransfer);
  const auto call = [&](RawCall& raw) {
    gCurlSites.count = 0;
    raw.result = transfer(&raw.code, raw.message, &raw.length, sending_.c_str(), key_, &keyLength_);
  };
  warmUp(call,
         [&](RawCall& raw) { raw.result = transfer(&raw.code, raw.message, &raw.length, nullptr, key_, &keyLength_); });
  const std::string answer = callOnce(call).text;
  ASSERT_NE(answer.find("<Eingang>" + kDataPart + "</Eingang>"), std::string::npos) << answer;
  void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(curl, nullptr);
  gCurlSites.curl = segmentHolding(dlsym(curl, "curl_easy_perform"));
  gCurlSites.setUp[0] = functionRange(dlsym(curl, "curl_easy_init"));
  gCurlSites.setUp[1] = functionRange(dlsym(curl, "curl_easy_setopt"));
  dlclose(curl);
  ASSERT_TRUE(gCurlSites.curl.found() && gCurlSites.setUp[0].found() && gCurlSites.setUp[1].found());
  void* frames[4];
  backtrace(frames, 4);  // loads the unwinder before anything is counted

  // Null after a failed send, the empty string after a failed reading, whose
  // decryption steps may fail with 273 or 275 where OpenSSL records nothing.
  const OutcomeCheck reading = sameResultOr(answer, FailedResult::kEmptyOrNull, {273, 275});
  RefusalLoop(
      "NivraTransfer", call,
      [&](const CallOutcome& outcome, const FailingAllocatorReport& report, bool* stepCode) -> std::string {
        // libcurl reports some of its own allocations that fail inside an
        // exchange as failed exchanges (a host that cannot be resolved, for
        // one): a failed send then, with the status of the probe. Those in
        // setting up the handle the library learns of, so they are 291.
        const unsigned long refused = report.attempts[0] - report.afterFailure - 1;
        const bool libcurlsOwn = refused < kMostTracked && gCurlSites.inCurl[refused] != 0 &&
                                 gCurlSites.inSetUp[refused] == 0;
        const bool sendFailure = outcome.code == 271 || (outcome.code >= 278 && outcome.code <= 281);
        if (libcurlsOwn && sendFailure) {
          *stepCode = true;
          return outcome.null ? "" : "a failed send returns null";
        }
        return reading(outcome, report, stepCode);
      },
      classifyCurlSite)
      .refuseEach({});
}

// NivraInit changes the settings that later calls use: after a completed
// call, a transfer reaches the service named and the trace file (when the
// heap let it open) shows it.
TEST_F(TransferAllocationFailure, NivraInit) {
  TempDir dir;
  const std::string trace = dir.file("trace.txt");
  const std::string port = std::to_string(service_->port());
  const std::vector<const char*> pairs = {"TraceFile",   trace.c_str(),
                                          "TraceLevel",  "0",
                                          "ProxyServer", "",
                                          "ProxyPort",   "",
                                          "TargetIP",    service_->host().c_str(),
                                          "TargetPort",  port.c_str(),
                                          "TargetFile",  "/Varnek2/EMS",
                                          nullptr};
  // Settings that every armed call must replace, so that it has to allocate.
  const std::vector<const char*> other = {"TraceFile", "",           "TargetIP", "127.0.0.99", "TargetPort",
                                          "1",         "TargetFile", "/anders",  nullptr};
  const auto init = TOLMA_FN(NivraInit);
  const auto transfer = TOLMA_FN(NivraTransfer);
  const auto call = [&](RawCall& raw) { init(&raw.code, raw.message, &raw.length, pairs.data()); };
  const auto reset = [&] {
    RawCall raw;
    raw.reset();
    init(&raw.code, raw.message, &raw.length, other.data());
    EXPECT_EQ(raw.code, 0);
  };
  const std::vector<const char*> odd = {"TraceLevel", nullptr};
  warmUp(call, [&](RawCall& raw) { init(&raw.code, raw.message, &raw.length, odd.data()); });
  const std::string answer = [&] {
    RawCall raw;
    raw.reset();
    raw.result = transfer(&raw.code, raw.message, &raw.length, sending_.c_str(), key_, &keyLength_);
    const std::string text = raw.result != nullptr ? raw.result : "";
    TOLMA_FN(FreeMemory)(&raw.result);
    return text;
  }();
  ASSERT_NE(answer.find("<Eingang>"), std::string::npos);
  reset();
  RefusalLoop("NivraInit", call,
              [&](const CallOutcome& outcome, const FailingAllocatorReport& report, bool*) -> std::string {
                std::string problem;
                if (outcome.code != 0) {
                  problem = exhaustedHeapProblem(outcome, report, FailedResult::kEmptyOrNull);
                } else if (!outcome.message.empty()) {
                  problem = "success with a message";
                } else {
                  RawCall raw;
                  raw.reset();
                  raw.result = transfer(&raw.code, raw.message, &raw.length, sending_.c_str(), key_, &keyLength_);
                  const std::string text = raw.result != nullptr ? raw.result : "";
                  TOLMA_FN(FreeMemory)(&raw.result);
                  const std::string traced = readFile(trace);
                  if (raw.code != 0 || text != answer) {
                    problem = "a transfer after it does not reach the service";
                  } else if (!traced.empty() && traced.find("Aufruf: NivraTransfer") == std::string::npos) {
                    problem = "the trace file does not trace";
                  }
                }
                reset();
                return problem;
              })
      .refuseEach({});
}

// A transport key made once, and a payload enveloped for it.
class DecodeAllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto makeKey = TOLMA_FN(MakeTransportKey);
    RawCall raw;
    raw.reset();
    raw.result = makeKey(&raw.code, raw.message, &raw.length, "Empfang", "empfang@example.org", "Beispiel GmbH",
                         "Steuer", "Berlin", "DE", &raw.privateKey);
    ASSERT_EQ(raw.code, 0);
    certificate_ = raw.result;
    privateKey_ = raw.privateKey;
    TOLMA_FN(FreeMemory)(&raw.result);
    TOLMA_FN(FreeMemory)(&raw.privateKey);
    const std::string payload = toBase64Line(envelopeFor(gzipMember(kDataPart), fromBase64(certificate_)));
    document_ = "<Antwort><Kopf>Bescheid</Kopf><Nutzdaten>" + payload + "</Nutzdaten><Ende/></Antwort>";
  }

  std::string certificate_;
  std::string privateKey_;
  std::string document_;
};

// Every allocation, every other one in each of two shards.
class DecodeAllocationFailureShard : public DecodeAllocationFailure, public ::testing::WithParamInterface<int> {};

TEST_P(DecodeAllocationFailureShard, NivraDecodeVarnekXML_ND) {
  constexpr int kShards = 2;
  const auto decode = TOLMA_FN(NivraDecodeVarnekXML_ND);
  const auto call = [&](RawCall& raw) {
    raw.result =
        decode(&raw.code, raw.message, &raw.length, document_.c_str(), certificate_.c_str(), privateKey_.c_str());
  };
  warmUp(call, [&](RawCall& raw) {
    raw.result = decode(&raw.code, raw.message, &raw.length, document_.c_str(), "", privateKey_.c_str());
  });
  const std::string expected =
      "<Antwort><Kopf>Bescheid</Kopf><Nutzdaten>" + kDataPart + "</Nutzdaten><Ende/></Antwort>";
  ASSERT_EQ(callOnce(call).text, expected);
  // The certificate, the key and the envelope are read by OpenSSL, which
  // records not every allocation that fails inside it.
  FailurePlan plan;
  plan.first = 1 + static_cast<unsigned long>(GetParam());
  plan.stride = kShards;
  RefusalLoop("NivraDecodeVarnekXML_ND", call, sameResultOr(expected, FailedResult::kEmpty, {273, 275}))
      .refuseEach(plan);
}

INSTANTIATE_TEST_SUITE_P(AllocationFailure, DecodeAllocationFailureShard, ::testing::Values(0, 1));

// A gzip trailer that states far more than its member holds (4 GiB) costs
// no more heap than a small multiple of the real answer: no single request
// reaches four times the document and its text together, though a member
// could truthfully state up to 1032 times its own size. Alone, such a
// member fails its length check; behind a whole member it is ignored.
TEST_F(DecodeAllocationFailure, LyingGzipTrailerAsksForAFewTimesTheAnswer) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) {
    text += "<Position><Nummer>" + std::to_string(i) + "</Nummer>" + kDataPart + "</Position>";
  }
  std::string lying = gzipMember(text);
  lying.replace(lying.size() - 4, 4, "\xff\xff\xff\xff");
  const std::string head = "<Antwort><Nutzdaten>";
  const std::string tail = "</Nutzdaten></Antwort>";
  const struct {
    const char* why;
    std::string content;
    int code;
    std::string result;
  } cases[] = {
      {"lying trailer alone", lying, 275, ""},
      {"lying trailer behind a whole member", gzipMember(text) + lying, 0, head + text + tail},
  };
  const auto decode = TOLMA_FN(NivraDecodeVarnekXML_ND);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    const std::string document = head + toBase64Line(envelopeFor(row.content, fromBase64(certificate_))) + tail;
    CallOutcome outcome;
    const FailingAllocatorReport report = countAllocations(
        [&](RawCall& raw) {
          raw.result =
              decode(&raw.code, raw.message, &raw.length, document.c_str(), certificate_.c_str(), privateKey_.c_str());
        },
        nullptr, &outcome);
    EXPECT_EQ(outcome.code, row.code) << outcome.message;
    EXPECT_EQ(outcome.text, row.result);
    EXPECT_LT(report.largestSize, 4 * (document.size() + text.size()));
  }
}

}  // namespace
