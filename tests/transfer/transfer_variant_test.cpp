// NivraTransfer in the test variant of the library: a server table of four
// loopback addresses of this build's own, and a stall guard of 1 s.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "clearing_service_runner.h"
#include "filing.h"
#include "support/child_process.h"
#include "support/files.h"

namespace {

const std::string kDataPart = "<Steuerfall><Betrag>99</Betrag></Steuerfall>";

std::string tableHost(int row) { return "127." ROTATION_SERVERS "." + std::to_string(row + 1); }

// The hosts of the "Serversnoop: HOST: ..." lines, in the order written.
std::vector<std::string> probedHosts(const std::string& trace) {
  std::vector<std::string> hosts;
  const std::string marker = "Serversnoop: ";
  for (size_t at = trace.find(marker); at != std::string::npos; at = trace.find(marker, at + 1)) {
    const size_t begin = at + marker.size();
    hosts.push_back(trace.substr(begin, trace.find(':', begin) - begin));
  }
  return hosts;
}

// The rows a send tries, from the row of its first attempt.
std::vector<std::string> rowsFrom(int first, int count) {
  std::vector<std::string> hosts;
  for (int j = 0; j < count; ++j) {
    hosts.push_back(tableHost((first + j) % 4));
  }
  return hosts;
}

class VariantTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    clearProxyEnvironment();
    ASSERT_EQ(initSettings({"TraceFile", trace_.c_str(), "TraceLevel", "0"}).code, 0);
  }
  // Starts the four table servers with the given modes.
  void startTable(const std::vector<std::pair<std::string, std::string>>& modes) {
    for (int row = 0; row < 4; ++row) {
      table_.push_back(std::make_unique<ClearingService>(modes[static_cast<size_t>(row)].first,
                                                         modes[static_cast<size_t>(row)].second, tableHost(row),
                                                         ROTATION_PORT));
    }
  }
  // Runs one send; the trace of it alone, and the seeded first row.
  TransferOutcome send(const Filing& filing, std::string* traceOfSend, int* candidateA, int* candidateB) {
    const size_t before = readFile(trace_).size();
    const std::time_t start = std::time(nullptr);
    TransferOutcome outcome = transfer(filing);
    const std::time_t end = std::time(nullptr);
    *traceOfSend = readFile(trace_).substr(before);
    *candidateA = static_cast<int>((start % 4 + 1) % 4);
    *candidateB = static_cast<int>((end % 4 + 1) % 4);
    return outcome;
  }

  TempDir dir_;
  std::string trace_ = dir_.file("trace.txt");
  std::vector<std::unique_ptr<ClearingService>> table_;
};

TEST_F(VariantTransfer, RotationStartsFromTheFirstSendsTimeAndAdvancesEverySend) {
  startTable({{"http-500", "fail"}, {"http-500", "fail"}, {"http-500", "fail"}, {"http-500", "fail"}});
  const Filing filing = prepareFiling(kDataPart);

  std::string first;
  int a = 0;
  int b = 0;
  const TransferOutcome failed = send(filing, &first, &a, &b);
  EXPECT_EQ(failed.code, 291);
  EXPECT_EQ(failed.message, "The requested URL returned error: 500");
  EXPECT_TRUE(failed.null);
  const std::vector<std::string> order = probedHosts(first);
  ASSERT_TRUE(order == rowsFrom(a, 4) || order == rowsFrom(b, 4)) << first;
  const int start = order == rowsFrom(a, 4) ? a : b;

  // A send to the target override moves the rotation on as well.
  const std::string refusedPort = std::to_string(freeLoopbackPort());
  ASSERT_EQ(
      initSettings({"TargetIP", "127.0.0.1", "TargetFile", "/Varnek2/EMS", "TargetPort", refusedPort.c_str()}).code, 0);
  std::string overridden;
  EXPECT_EQ(send(filing, &overridden, &a, &b).code, 278);
  EXPECT_EQ(probedHosts(overridden), std::vector<std::string>{"127.0.0.1"});

  ASSERT_EQ(initSettings({"TargetPort", "0"}).code, 0);
  std::string third;
  EXPECT_EQ(send(filing, &third, &a, &b).code, 291);
  EXPECT_EQ(probedHosts(third), rowsFrom(start + 2, 4)) << third;
}

TEST_F(VariantTransfer, LastAttemptSucceedingAfterFailuresGivesTheAnswer) {
  startTable({{"none", "ok"}, {"http-404", "ok"}, {"http-404", "ok"}, {"http-404", "ok"}});
  std::string log;
  int a = 0;
  int b = 0;
  const TransferOutcome outcome = send(prepareFiling(kDataPart), &log, &a, &b);
  ASSERT_EQ(outcome.code, 0) << outcome.message;
  EXPECT_NE(outcome.text.find("<Eingang>" + kDataPart + "</Eingang>"), std::string::npos);
  // Every row before row 0 failed once and was probed alive.
  const std::vector<std::string> probed = probedHosts(log);
  const std::vector<std::string> fromA = rowsFrom(a, (4 - a) % 4);
  const std::vector<std::string> fromB = rowsFrom(b, (4 - b) % 4);
  EXPECT_TRUE(probed == fromA || probed == fromB) << log;
}

TEST_F(VariantTransfer, HalfAnswerOfAFailedAttemptIsNotKept) {
  // Each reset row sends half an answer before it fails.
  startTable({{"none", "ok"}, {"reset", "ok"}, {"reset", "ok"}, {"reset", "ok"}});
  const Filing filing = prepareFiling(kDataPart);
  std::string log;
  int a = 0;
  int b = 0;
  TransferOutcome outcome = send(filing, &log, &a, &b);
  if (probedHosts(log).empty()) {
    // The rotation began at the answering row; the next send begins behind it.
    outcome = send(filing, &log, &a, &b);
  }
  ASSERT_EQ(outcome.code, 0) << outcome.message;
  ASSERT_FALSE(probedHosts(log).empty()) << log;
  EXPECT_EQ(outcome.text.find("<?xml"), 0u) << outcome.text;
  EXPECT_EQ(outcome.text.find("<?xml", 1), std::string::npos) << outcome.text;
  EXPECT_NE(outcome.text.find("<Eingang>" + kDataPart + "</Eingang>"), std::string::npos);
}

TEST_F(VariantTransfer, OneLiveProbeMakesAFailedSend281) {
  startTable({{"http-500", "fail"}, {"http-500", "fail"}, {"http-500", "ok"}, {"http-500", "fail"}});
  std::string log;
  int a = 0;
  int b = 0;
  const TransferOutcome outcome = send(prepareFiling(kDataPart), &log, &a, &b);
  EXPECT_EQ(outcome.code, 281);
  EXPECT_TRUE(outcome.null);
  EXPECT_EQ(probedHosts(log).size(), 4u);
}

TEST_F(VariantTransfer, StalledServerIsGivenUpWith279) {
  ClearingService service("stall", "fail");
  targetService(service.host(), service.port());
  const auto start = std::chrono::steady_clock::now();
  const TransferOutcome outcome = transfer(prepareFiling(kDataPart));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.code, 279);
  EXPECT_EQ(outcome.message, "In der vorgegebenen Zeit kam keine Antwort vom Server");
  EXPECT_TRUE(outcome.null);
  // The 1 s guard, libcurl's averaging of the rate over about 5 s (which
  // takes in the upload), and room for a loaded machine.
  EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST_F(VariantTransfer, SlowButLiveAnswerIsNotCutOff) {
  // The trickle takes about 3 s, longer than the guard's 1 s, at a rate far
  // above its 1 byte/s.
  ClearingService service("trickle");
  targetService(service.host(), service.port());
  const TransferOutcome outcome = transfer(prepareFiling(kDataPart));
  EXPECT_EQ(outcome.code, 0) << outcome.message;
  EXPECT_NE(outcome.text.find("<Eingang>" + kDataPart + "</Eingang>"), std::string::npos);
}

}  // namespace
