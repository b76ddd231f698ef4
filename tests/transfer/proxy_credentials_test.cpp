// Proxy credentials reach the proxy byte for byte as ProxyUser and ProxyPwd
// hold them, in Basic, Digest and NTLM, through the proxy's 407 and the retry
// on a new connection: filings through the recording proxy on loopback.
#include <gtest/gtest.h>

#include <string>

#include "clearing_service_runner.h"
#include "filing.h"
#include "recording_proxy/proxy_accounts.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/recording_proxy_runner.h"

namespace {

const std::string kDataPart = "<Steuerfall><Betrag>318,40</Betrag></Steuerfall>";

class ProxyLoginThroughProxy : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { clearProxyEnvironment(); }
};

TEST_P(ProxyLoginThroughProxy, ArriveAsSetAndLetTheFilingThroughWhereTheProxyHasTheAccount) {
  const std::string scheme = GetParam();
  ClearingService service;
  RecordingProxy proxy(scheme);
  TempDir dir;
  const std::string traceFile = dir.file("trace.txt");
  targetService(service.host(), service.port());
  const std::string proxyPort = std::to_string(proxy.port());
  ASSERT_EQ(initSettings({"ProxyServer", "127.0.0.1", "ProxyPort", proxyPort.c_str(), "TraceFile", traceFile.c_str(),
                          "TraceLevel", "9"})
                .code,
            0);
  const Filing filing = prepareFiling(kDataPart);
  for (const ProxyCredentials& row : kProxyCredentialCases) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(initSettings({"ProxyUser", row.user, "ProxyPwd", row.password}).code, 0);
    const TransferOutcome outcome = transfer(filing);
    EXPECT_EQ(proxy.lastRecord(), proxyRecordFor(scheme, row));
    if (row.accepted) {
      EXPECT_EQ(outcome.code, 0) << outcome.message;
      EXPECT_NE(outcome.text.find("<Eingang>" + kDataPart + "</Eingang>"), std::string::npos);
    } else {
      EXPECT_EQ(outcome.code, 280) << outcome.message;
    }
  }
  const std::string trace = readFile(traceFile);
  for (const ProxyCredentials& row : kProxyCredentialCases) {
    EXPECT_EQ(trace.find(row.password), std::string::npos) << row.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ProxyLoginThroughProxy, ::testing::Values("basic", "digest", "ntlm"));

}  // namespace
