// tolma file: whole filings against the local clearing service, through a
// proxy, refused, and with a transport key.
#include "clearing_service_runner.h"
#include "cli_test.h"
#include "support/tinyproxy_runner.h"

namespace {

class Filing : public CliTest {
 protected:
  std::vector<std::string> fileCommand(const ClearingService& service) {
    writeDataFile();
    return joined({"file", path("data.xml"), "--target", "127.0.0.1:" + std::to_string(service.port())},
                  headerOptions());
  }
};

bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "tolma: STEP/4 TEXT (N bytes)"
bool isProgressLine(const std::string& line, const std::string& stepAndText) {
  const std::string start = "tolma: " + stepAndText + " (";
  const std::string end = " bytes)";
  return line.size() > start.size() + end.size() && line.compare(0, start.size(), start) == 0 &&
         line.compare(line.size() - end.size(), end.size(), end) == 0 &&
         isDigits(line.substr(start.size(), line.size() - start.size() - end.size()));
}

// Base64 in lines of 64 characters, the last one ended by a line feed too.
bool isBase64Lines(const std::string& text) {
  if (text.empty() || text.back() != '\n') {
    return false;
  }
  const std::vector<std::string> lines = linesOf(text);
  for (size_t at = 0; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    const bool last = at + 1 == lines.size();
    const size_t padding = line.find('=');
    if (line.empty() || (last ? line.size() > 64 : line.size() != 64) ||
        line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
            std::string::npos ||
        (padding != std::string::npos && (!last || line.find_first_not_of('=', padding) != std::string::npos))) {
      return false;
    }
  }
  return true;
}

TEST_F(Filing, FilesADataPartFromEndToEnd) {
  ClearingService service;
  const ToolRun run = runTool(joined(fileCommand(service), {"--key-out", path("session.key")}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(isWholeDocument(run.out)) << run.out;
  EXPECT_NE(run.out.find("<DatenTeil><Quittung><Ergebnis>Die Daten wurden angenommen</Ergebnis><DatenLieferant>" +
                         kSupplierInDocument + "</DatenLieferant><Eingang>" + kDataPart +
                         "</Eingang></Quittung></DatenTeil>"),
            std::string::npos)
      << run.out;
  // The answer carries the sending document's header: the signature-user
  // block went out encrypted.
  EXPECT_EQ(run.out.find("<SigUser><SigPruefung/>"), std::string::npos);
  EXPECT_NE(run.out.find("<SigUser>"), std::string::npos);
  const std::vector<std::string> lines = linesOf(run.err);
  ASSERT_EQ(lines.size(), 7u) << run.err;
  EXPECT_TRUE(isProgressLine(lines[0], "1/4 transfer document built")) << lines[0];
  EXPECT_TRUE(isProgressLine(lines[1], "2/4 sending document sealed")) << lines[1];
  EXPECT_EQ(lines[2], "tolma: 3/4 answer received (" + std::to_string(run.out.size()) + " bytes)");
  EXPECT_EQ(lines[3], "tolma: 4/4 filing accepted");
  EXPECT_EQ(lines[4] + "\n" + lines[5] + "\n" + lines[6], "Code: 0\nText: Die Daten wurden angenommen\nStack: 0");
  EXPECT_TRUE(isSessionKeyFile(readFile(path("session.key"))));
  EXPECT_EQ(permissions(path("session.key")), 0600u);
}

TEST_F(Filing, StandardOutputHoldsTheDocumentAloneWhileTheLibraryPrints) {
  // An answer of several megabytes makes the library print a line on
  // standard output for each growth of its decompression buffer.
  ClearingService service("large");
  const ToolRun run = runTool(fileCommand(service));
  ASSERT_EQ(run.exitCode, 0) << run.err.substr(0, 2000);
  EXPECT_GT(run.out.size(), 6000000u);
  EXPECT_TRUE(isWholeDocument(run.out)) << run.out.substr(0, 200);
  EXPECT_EQ(run.out.find("inflate"), std::string::npos);
  EXPECT_NE(run.err.find("inflate"), std::string::npos) << run.err;
}

TEST_F(Filing, ARefusedFilingExitsThreeAndKeepsItsAnswer) {
  ClearingService service("refuse");
  const ToolRun run = runTool(joined(fileCommand(service), {"--out", path("answer.xml")}));
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "");
  const std::string verdictLines =
      "Code: 30\nText: Die Meldung wurde abgelehnt: Pr\xc3\274fung der Summen fehlgeschlagen\n"
      "Stack: 3012 Summe der Positionen stimmt nicht\n";
  const std::string refused =
      "tolma: 4/4 filing refused\n" + verdictLines +
      "tolma: refused: 30: Die Meldung wurde abgelehnt: Pr\xc3\274fung der Summen fehlgeschlagen\n";
  ASSERT_GE(run.err.size(), refused.size()) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - refused.size()), refused) << run.err;
  const ToolRun verdict = runTool({"verdict", path("answer.xml")});
  EXPECT_EQ(verdict.exitCode, 3);
  EXPECT_EQ(verdict.out, verdictLines);
}

// The library hands such an answer on unchanged with status 0: the verdict
// says accepted, but there is no receipt.
TEST_F(Filing, AnAcceptedAnswerWithoutADecryptedDataPartIsFlagged) {
  ClearingService service("empty-part");
  const ToolRun run = runTool(joined(fileCommand(service), {"--out", path("answer.xml"), "--json"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("tolma: 4/4 filing accepted, but the answer carries no data part that decrypted\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("\"decryptedDataPart\":false"), std::string::npos) << run.out;
  EXPECT_NE(readFile(path("answer.xml")).find("<DatenTeil></DatenTeil>"), std::string::npos);
}

TEST_F(Filing, ProxySettingsReachTheLibraryAndThePasswordStaysSecret) {
  const std::string password = "Kuehn-Proxy-5830";
  TinyProxy proxy("buchhaltung", password);
  ClearingService service;
  write("password.txt", password + "\n");
  const std::vector<std::string> viaProxy = {"--proxy",       "127.0.0.1:" + std::to_string(proxy.port()),
                                             "--proxy-user",  "buchhaltung",
                                             "--trace",       path("trace.txt"),
                                             "--trace-level", "9"};
  const ToolRun accepted =
      runTool(joined(fileCommand(service), joined(viaProxy, {"--proxy-password-file", path("password.txt")})));
  EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
  const std::string trace = readFile(path("trace.txt"));
  EXPECT_NE(trace.find("NivraTransfer"), std::string::npos) << trace;
  // Level 9 traces whole documents: the filing's is there.
  EXPECT_NE(trace.find("<Testmerker>482913706</Testmerker>"), std::string::npos);
  EXPECT_EQ(permissions(path("trace.txt")) & 077u, 0u);

  const ToolRun wrong = runTool(joined(fileCommand(service), joined(viaProxy, {"--proxy-password-env", "PROXY_PW"})),
                                {{"PROXY_PW", "falsch-" + password}});
  EXPECT_EQ(wrong.exitCode, 1);
  // Two steps done, then the library's status.
  const std::vector<std::string> lines = linesOf(wrong.err);
  ASSERT_EQ(lines.size(), 3u) << wrong.err;
  EXPECT_TRUE(isDigits(lines[2].substr(7, 3)) && lines[2].compare(0, 7, "tolma: ") == 0 &&
              lines[2].compare(10, 2, ": ") == 0)
      << lines[2];
  for (const std::string& shown : {accepted.out, accepted.err, wrong.out, wrong.err, readFile(path("trace.txt"))}) {
    EXPECT_EQ(shown.find(password), std::string::npos);
  }
}

// The answer to a filing with a transport key carries a payload for that
// key, which only the key's owner can open.
TEST_F(Filing, TransportKeyRoundTrip) {
  const ToolRun made =
      runTool({"keygen", "--cert-out", path("transport.pem"), "--key-out", path("transport.key"), "--cn",
               "K\xc3\xbchn Buchhaltung", "--org", "Gebr\xc3\274der K\xc3\xbchn & S\xc3\xb6hne OHG", "--country", "DE",
               "--email", "buchhaltung@example.invalid"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.out + made.err, "");
  const std::string certificate = readFile(path("transport.pem"));
  const std::string privateKey = readFile(path("transport.key"));
  EXPECT_TRUE(isBase64Lines(certificate)) << certificate;
  EXPECT_TRUE(isBase64Lines(privateKey));
  EXPECT_EQ(permissions(path("transport.key")), 0600u);

  ClearingService service;
  const ToolRun filed = runTool(
      joined(fileCommand(service), {"--transportschluessel", path("transport.pem"), "--out", path("answer.xml")}));
  ASSERT_EQ(filed.exitCode, 0) << filed.err;
  const std::string answer = readFile(path("answer.xml"));
  ASSERT_NE(answer.find("</RC><Nutzdaten>"), std::string::npos) << "the service added no payload: " << answer;

  const ToolRun opened =
      runTool({"open", path("answer.xml"), "--cert", path("transport.pem"), "--key", path("transport.key")});
  ASSERT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_NE(opened.out.find("<Nutzdaten><Mitteilung><Betreff>Monatsbericht verbucht</Betreff><Text>Die Meldung von " +
                            kSupplierInDocument + " wurde verbucht.</Text></Mitteilung></Nutzdaten>"),
            std::string::npos)
      << opened.out;
  EXPECT_EQ(opened.out.substr(opened.out.find("</Nutzdaten>")), answer.substr(answer.find("</Nutzdaten>")));
}

}  // namespace
