// What the tool refuses before anything reaches the service, and the exit
// statuses by which a script tells the outcomes apart.
#include <sys/stat.h>

#include "clearing_service_runner.h"
#include "cli_test.h"

namespace {

class Refusals : public CliTest {
 protected:
  // A transport key made by the tool itself.
  void makeTransportKey() {
    const ToolRun made =
        runTool({"keygen", "--cert-out", path("transport.pem"), "--key-out", path("transport.key"), "--cn", "Test"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
};

TEST_F(Refusals, KeygenKeepsExistingKeysUnlessForced) {
  makeTransportKey();
  const std::string certificate = readFile(path("transport.pem"));
  const std::string privateKey = readFile(path("transport.key"));
  for (const std::vector<std::string>& outputs :
       {std::vector<std::string>{"--cert-out", path("new.pem"), "--key-out", path("transport.key")},
        std::vector<std::string>{"--cert-out", path("transport.pem"), "--key-out", path("new.key")}}) {
    const ToolRun again = runTool(joined({"keygen"}, outputs));
    EXPECT_EQ(again.exitCode, 2) << again.err;
    EXPECT_NE(again.err.find("exists already; give --force to replace it"), std::string::npos) << again.err;
    EXPECT_FALSE(exists(path("new.pem")) || exists(path("new.key")));
  }
  EXPECT_EQ(readFile(path("transport.pem")), certificate);
  EXPECT_EQ(readFile(path("transport.key")), privateKey);

  const ToolRun forced =
      runTool({"keygen", "--cert-out", path("transport.pem"), "--key-out", path("transport.key"), "--force"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_NE(readFile(path("transport.key")), privateKey);
  EXPECT_EQ(permissions(path("transport.key")), 0600u);
}

TEST_F(Refusals, WhatWouldSendTheWrongThingNeverLeaves) {
  makeTransportKey();
  writeDataFile();
  ASSERT_EQ(runTool(joined({"build", path("data.xml"), "--out", path("doc.xml")}, headerOptions())).exitCode, 0);
  write("transport-pem.pem",
        "-----BEGIN CERTIFICATE-----\n" + readFile(path("transport.pem")) + "-----END CERTIFICATE-----\n");
  write("session.key", std::string(48, '5') + "\n");
  SilentListener service;
  const std::vector<std::string> file = {"file", path("data.xml"), "--target", service.target()};
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // a part of standard error
  };
  const std::vector<Case> cases = {
      {{"send", path("doc.xml"), "--key", path("session.key"), "--target", service.target()},
       "is not a sealed sending document"},
      {joined(joined(file, headerOptions()), {"--transportschluessel", path("transport.key")}), "holds a private key"},
      {joined(joined(file, headerOptions()), {"--transportschluessel", path("transport-pem.pem")}), "PEM"},
      {joined(file, headerOptions("--verfahren", "Meldung<Datei/>")), "--verfahren holds '<'"},
      {joined(file, headerOptions("--datenart", "A&B")), "--datenart holds '&'"},
      {joined(file, headerOptions("--vorgang", "send-Auth</Vorgang>")), "--vorgang holds '<'"},
      {joined(file, headerOptions("--testmerker", "<")), "--testmerker holds '<'"},
      {joined(file, headerOptions("--herstellerid", "&amp;")), "--herstellerid holds '&'"},
  };
  for (const Case& refused : cases) {
    const ToolRun run = runTool(joined(refused.arguments, {"--out", path("answer.xml")}));
    EXPECT_EQ(run.exitCode, 2) << refused.message << ": " << run.err;
    EXPECT_NE(run.err.find(refused.message), std::string::npos) << run.err;
    EXPECT_FALSE(exists(path("answer.xml")));
    EXPECT_FALSE(service.connected()) << "sent although: " << refused.message;
  }
  // The data supplier is escaped by the library: markup there is fine.
  ClearingService real;
  const ToolRun escaped =
      runTool(joined({"file", path("data.xml"), "--target", "127.0.0.1:" + std::to_string(real.port())},
                     headerOptions("--datenlieferant", "M\xc3\xbcller & <Partner>")));
  EXPECT_EQ(escaped.exitCode, 0) << escaped.err;
}

TEST_F(Refusals, EachOutcomeHasItsOwnExitStatus) {
  ClearingService accepting;
  ClearingService refusing("refuse");
  writeDataFile();
  const auto file = [this](const std::string& target) {
    return joined({"file", path("data.xml"), "--target", target}, headerOptions());
  };
  const std::string closedPort = "127.0.0.1:" + std::to_string(freeLoopbackPort());
  struct Case {
    std::string outcome;
    std::vector<std::string> arguments;
    EnvironmentChanges environment;
    int exitCode;
    std::string lastLine;  // the start of the last line on standard error
  };
  const std::vector<Case> cases = {
      {"accepted", file("127.0.0.1:" + std::to_string(accepting.port())), {}, 0, "Stack: 0"},
      {"refused", file("127.0.0.1:" + std::to_string(refusing.port())), {}, 3, "tolma: refused: 30: Die Meldung"},
      {"network failure", file(closedPort), {}, 1, "tolma: 278: "},
      {"no library", file(closedPort), {{"TOLMA_LIBRARY", path("missing.so")}}, 5, "tolma: cannot load the library"},
      {"usage", {"file", path("data.xml")}, {}, 2, "tolma: see 'tolma file --help'"},
  };
  for (const Case& outcome : cases) {
    const ToolRun run = runTool(outcome.arguments, outcome.environment);
    EXPECT_EQ(run.exitCode, outcome.exitCode) << outcome.outcome << ": " << run.err;
    const std::vector<std::string> lines = linesOf(run.err);
    ASSERT_FALSE(lines.empty()) << outcome.outcome;
    EXPECT_EQ(lines.back().rfind(outcome.lastLine, 0), 0u) << outcome.outcome << ": " << run.err;
  }
}

TEST_F(Refusals, AllMissingOptionsAreNamedAtOnce) {
  writeDataFile();
  const ToolRun run = runTool({"file", path("data.xml"), "--verfahren", "Meldung", "--testmerker", "1"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.rfind("tolma: missing --datenart, --vorgang, --herstellerid and --datenlieferant\n", 0), 0u)
      << run.err;
}

}  // namespace
