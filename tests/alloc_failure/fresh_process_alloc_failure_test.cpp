// Allocations refused in the first call of a process, one fresh process
// state for each (see fresh_process.h): no failure of a first-use set-up
// outlives the call where OpenSSL lets it be made again, and no transfer
// sends a filing whose answer the library could not read.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "alloc_failure/export_checks.h"
#include "alloc_failure/failure_loop.h"
#include "alloc_failure/fresh_process.h"
#include "support/base64.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"
#include "transfer/clearing_service_runner.h"

namespace {

// Everything the scenarios read, made in this process (which may have used
// OpenSSL and the library already), and the clearing service that records
// the filings it takes.
class FreshProcessEnvironment {
 public:
  FreshProcessEnvironment() {
    clearProxyEnvironment();
    FreshInputs inputs;
    inputs.serviceRecord = folder_.file("filings");
    writeFile(inputs.serviceRecord, "");
    service_ = std::make_unique<ClearingService>("none", "ok", "127.0.0.1", 0,
                                                 std::vector<std::string>{"--record", inputs.serviceRecord});
    inputs.servicePort = service_->port();
    inputs.document = transferDocument();
    // No transport key: the service takes only a certificate there.
    inputs.plainDocument = transferDocument(nullptr);
    RawCall raw;
    raw.reset();
    raw.result = TOLMA_FN(MakeVarnekXML)(&raw.code, raw.message, &raw.length, inputs.plainDocument.c_str(),
                                         raw.sessionKey, &raw.sessionKeyLength);
    const CallOutcome sending = takeOutcome(raw);
    inputs.sending = sending.text;
    inputs.sessionKey = sending.sessionKey;
    raw.reset();
    raw.result = TOLMA_FN(MakeTransportKey)(&raw.code, raw.message, &raw.length, "Empfang", "empfang@example.org",
                                            "Beispiel GmbH", "Steuer", "Berlin", "DE", &raw.privateKey);
    const CallOutcome transportKey = takeOutcome(raw);
    inputs.certificate = transportKey.text;
    inputs.privateKey = transportKey.privateKey;
    ready_ = !inputs.document.empty() && !inputs.plainDocument.empty() && sending.code == 0 &&
             inputs.sessionKey.size() == 24 && transportKey.code == 0 && !inputs.privateKey.empty();
    if (ready_) {
      inputs.payload = toBase64Line(envelopeFor(gzipMember(kDataPart), fromBase64(inputs.certificate)));
      writeFreshInputs(folder_.path(), inputs);
    }
  }

  bool ready() const { return ready_; }
  const std::string& folder() const { return folder_.path(); }

 private:
  TempDir folder_;
  std::unique_ptr<ClearingService> service_;
  bool ready_ = false;
};

struct FreshRun {
  const char* scenario;
  int shard;
  int shards;
};

// The exports whose first call sets things up once per process, each as the
// process's first call; the transfer also as an application makes it, after
// the MakeVarnekXML that prepared its filing; and OpenSSL's default context
// refused, with the two exports on which OpenSSL crashed then. The shards
// share the allocations out, so that no test runs for long.
const FreshRun kRuns[] = {
    {"MakeVarnekXML", 0, 2},
    {"MakeVarnekXML", 1, 2},
    {"EncodeSigUser", 0, 1},
    {"NivraDecodeVarnekXML_ND", 0, 2},
    {"NivraDecodeVarnekXML_ND", 1, 2},
    {"NivraTransfer", 0, 2},
    {"NivraTransfer", 1, 2},
    {"NivraTransfer after MakeVarnekXML", 0, 1},
    {"MakeVarnekXML without OpenSSL's default context", 0, 1},
    {"NivraTransfer without OpenSSL's default context", 0, 1},
};

void PrintTo(const FreshRun& run, std::ostream* out) { *out << run.scenario << ", shard " << run.shard; }

class FirstCallOfAProcess : public ::testing::TestWithParam<FreshRun> {};

TEST_P(FirstCallOfAProcess, EachAllocationRefusedInTurn) {
  const FreshProcessEnvironment environment;
  ASSERT_TRUE(environment.ready());
  const FreshRun& run = GetParam();
  const FreshReport report = runInFreshProcess(FreshPlan{run.scenario, environment.folder(), run.shard, run.shards});
  for (const std::string& problem : report.problems) {
    ADD_FAILURE() << run.scenario << ", " << problem;
  }
  std::printf("%s\n", report.summary.c_str());
  EXPECT_GT(report.refused, 0u);
}

std::string runName(const ::testing::TestParamInfo<FreshRun>& info) {
  std::string name;
  for (const char* c = info.param.scenario; *c != '\0'; ++c) {
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')) {
      name += *c;
    }
  }
  return name + "_" + std::to_string(info.param.shard);
}

INSTANTIATE_TEST_SUITE_P(AllocationFailure, FirstCallOfAProcess, ::testing::ValuesIn(kRuns), runName);

}  // namespace
