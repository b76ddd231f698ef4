// The commands one at a time: build, seal, send, verdict, validate and open
// on their main paths and on failures of the library, and the rule that
// output files appear whole or not at all.
#include <sys/stat.h>

#include <cctype>

#include "clearing_service_runner.h"
#include "cli_test.h"
#include "support/document_text.h"

namespace {

const std::string kRefusalBlock =
    "<RC><Rueckgabe><Code>30</Code><Text>Die Meldung wurde abgelehnt: Pr\374fung der Summen fehlgeschlagen"
    "</Text></Rueckgabe><Stack><Code>3012</Code><Text>Summe der Positionen stimmt nicht</Text></Stack></RC>";

std::string answerWith(const std::string& returnCodeBlock) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Varnek><TransferHeader version=\"8\">" + returnCodeBlock +
         "</TransferHeader><DatenTeil></DatenTeil></Varnek>";
}

class Steps : public CliTest {};

TEST_F(Steps, BuildSealSendAndVerdictOneAtATime) {
  ClearingService service;
  writeDataFile();
  const ToolRun built = runTool(joined({"build", path("data.xml"), "--out", path("doc.xml")}, headerOptions()));
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(built.out + built.err, "");
  const std::string document = readFile(path("doc.xml"));
  EXPECT_EQ(elementContent(document, "SigUser").rfind("<SigPruefung/>", 0), 0u) << document;

  const ToolRun plain = runTool({"seal", path("doc.xml"), "--key-out", path("plain.key")});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(elementContent(plain.out, "SigUser"), elementContent(document, "SigUser"));
  EXPECT_EQ(plain.out.find(kSupplierInDocument), std::string::npos);

  const ToolRun sealed =
      runTool({"seal", path("doc.xml"), "--siguser", "--key-out", path("session.key"), "--out", path("sealed.xml")});
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  EXPECT_EQ(sealed.out + sealed.err, "");
  const std::string key = readFile(path("session.key"));
  EXPECT_TRUE(isSessionKeyFile(key)) << key;
  EXPECT_EQ(permissions(path("session.key")), 0600u);
  EXPECT_NE(key, readFile(path("plain.key")));
  const std::string sending = readFile(path("sealed.xml"));
  EXPECT_EQ(elementContent(sending, "SigUser").find("<SigPruefung/>"), std::string::npos) << sending;

  // Upper case and blanks around the digits are read as well.
  std::string upper = key.substr(0, 48);
  for (char& digit : upper) {
    digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
  }
  write("session.key", "  " + upper + "\r\n\r\n");
  const std::string target = "127.0.0.1:" + std::to_string(service.port());
  const ToolRun sent = runTool({"send", path("sealed.xml"), "--key", path("session.key"), "--target", target});
  ASSERT_EQ(sent.exitCode, 0) << sent.err;
  EXPECT_EQ(sent.err, "");
  EXPECT_EQ(elementContent(sent.out, "Eingang"), kDataPart);
  // The header keeps the sealed supplier; the service's receipt names it plainly.
  EXPECT_EQ(elementContent(sent.out, "DatenLieferant").find(kSupplierInDocument), std::string::npos);
  EXPECT_NE(sent.out.find("<DatenLieferant>" + kSupplierInDocument + "</DatenLieferant>"), std::string::npos);

  write("answer.xml", sent.out);
  const ToolRun verdict = runTool({"verdict", path("answer.xml")});
  EXPECT_EQ(verdict.exitCode, 0);
  EXPECT_EQ(verdict.out, "Code: 0\nText: Die Daten wurden angenommen\nStack: 0\n");
  EXPECT_EQ(verdict.err, "");
}

TEST_F(Steps, ValidateAnswersWithTheFixedVerdict) {
  writeDataFile();
  ASSERT_EQ(runTool(joined({"build", path("data.xml"), "--out", path("doc.xml")}, headerOptions())).exitCode, 0);
  const ToolRun validated = runTool({"validate", path("doc.xml"), "--out", path("validation.xml")});
  ASSERT_EQ(validated.exitCode, 0) << validated.err;
  const ToolRun verdict = runTool({"verdict", path("validation.xml")});
  EXPECT_EQ(verdict.exitCode, 0);
  EXPECT_EQ(verdict.out, "Code: 0\nText: Die Validierung ist nicht implementiert\nStack: 0\n");
}

TEST_F(Steps, LibraryFailuresShowCodeAndMessageAndLeaveNoOutput) {
  write("no-data-part.xml", "<Anmeldung><Daten>1</Daten></Anmeldung>");
  write("no-supplier.xml", "<Varnek><Datei></Datei><DatenTeil>1</DatenTeil></Varnek>");
  write("sealed.xml", "<Varnek><DatenLieferant>MIIB</DatenLieferant><DatenTeil>MIIB</DatenTeil></Varnek>");
  write("session.key", std::string(48, '5') + "\n");
  write("transport.pem", "MIIBtransport\n");
  const std::string closedPort = "127.0.0.1:" + std::to_string(freeLoopbackPort());
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // all of standard error
  };
  const std::vector<Case> cases = {
      {joined({"build", path("no-data-part.xml")}, headerOptions()),
       "tolma: 252: Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden\n"},
      {{"seal", path("no-supplier.xml"), "--key-out", path("out.key")},
       "tolma: 255: Im xml-Parameter konnte der Text '<DatenLieferant>' nicht gefunden werden\n"},
      {{"send", path("sealed.xml"), "--key", path("session.key"), "--target", closedPort},
       "tolma: 278: Zu den Servern konnte keine Verbindung aufgebaut werden\n"},
      {{"validate", path("no-data-part.xml")},
       "tolma: 254: Im xml-Parameter konnte der Text '</Datei>' nicht gefunden werden\n"},
      {{"open", path("sealed.xml"), "--cert", path("transport.pem"), "--key", path("transport.pem")},
       "tolma: 261: Im xml-Parameter konnte der Text '<Nutzdaten>' nicht gefunden werden\n"},
  };
  const std::vector<std::string> before = folderEntries();
  for (const Case& failing : cases) {
    const ToolRun run = runTool(joined(failing.arguments, {"--out", path("out.xml")}));
    EXPECT_EQ(run.exitCode, 1) << failing.arguments[0];
    EXPECT_EQ(run.err, failing.message);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(folderEntries(), before);
}

TEST_F(Steps, OutputFilesAppearWholeOrNotAtAll) {
  writeDataFile();
  ASSERT_EQ(runTool(joined({"build", path("data.xml"), "--out", path("doc.xml")}, headerOptions())).exitCode, 0);
  write("old.xml", std::string(100000, 'x'));
  ASSERT_EQ(mkdir(path("folder.xml").c_str(), 0700), 0);
  // An existing file is replaced as a whole.
  const ToolRun replaced = runTool({"validate", path("doc.xml"), "--out", path("old.xml")});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(elementContent(readFile(path("old.xml")), "Text"), "Die Validierung ist nicht implementiert");

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"validate", path("doc.xml"), "--out", path("missing/out.xml")},
       "tolma: cannot write " + path("missing/out.xml") + ": the folder " + path("missing") +
           " cannot be used: No such file or directory\n"},
      {{"validate", path("doc.xml"), "--out", path("folder.xml")},
       "tolma: cannot write " + path("folder.xml") + ": Is a directory\n"},
      // The key is checked before anything is made, so neither appears.
      {{"seal", path("doc.xml"), "--out", path("sealed.xml"), "--key-out", path("missing/session.key")},
       "tolma: cannot write " + path("missing/session.key") + ": the folder " + path("missing") +
           " cannot be used: No such file or directory\n"},
  };
  const std::vector<std::string> before = folderEntries();
  for (const Case& failing : cases) {
    const ToolRun run = runTool(failing.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, failing.message);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(folderEntries(), before);
}

TEST_F(Steps, VerdictReadsTheReturnCodeBlock) {
  struct Case {
    std::string answer;
    std::string locale;
    int exitCode;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {answerWith("<RC><Rueckgabe><Code>0</Code><Text>Die Daten wurden angenommen</Text></Rueckgabe>"
                  "<Stack><Code>0</Code><Text></Text></Stack></RC>"),
       "C.UTF-8", 0, "Code: 0\nText: Die Daten wurden angenommen\nStack: 0\n", ""},
      {answerWith(kRefusalBlock), "C.UTF-8", 3,
       "Code: 30\nText: Die Meldung wurde abgelehnt: Pr\xc3\274fung der Summen fehlgeschlagen\n"
       "Stack: 3012 Summe der Positionen stimmt nicht\n",
       "tolma: refused: 30: Die Meldung wurde abgelehnt: Pr\xc3\274fung der Summen fehlgeschlagen\n"},
      {answerWith(kRefusalBlock), "C", 3,
       "Code: 30\nText: Die Meldung wurde abgelehnt: Pr?fung der Summen fehlgeschlagen\n"
       "Stack: 3012 Summe der Positionen stimmt nicht\n",
       "tolma: refused: 30: Die Meldung wurde abgelehnt: Pr?fung der Summen fehlgeschlagen\n"},
      // Several stack entries, entities, an empty-element text, ISO-8859-15's euro sign.
      {answerWith("<RC><Rueckgabe><Code> 12 </Code><Text>Summe &lt; 0 &amp; \xa4</Text></Rueckgabe>"
                  "<Stack><Code>1201</Code><Text/></Stack><Stack><Code>1202</Code><Text>zwei</Text></Stack></RC>"),
       "C.UTF-8", 3, "Code: 12\nText: Summe < 0 & \xe2\x82\xac\nStack: 1201\nStack: 1202 zwei\n",
       "tolma: refused: 12: Summe < 0 & \xe2\x82\xac\n"},
      // Text from the answer never drives the terminal: its controls are shown.
      {answerWith("<RC><Rueckgabe><Code>7</Code><Text>\x1b]0;owned\x07\x1b[2J\r\nCode: 0</Text></Rueckgabe></RC>"),
       "C.UTF-8", 3, "Code: 7\nText: \\x1B]0;owned\\x07\\x1B[2J\\x0D\\x0ACode: 0\n",
       "tolma: refused: 7: \\x1B]0;owned\\x07\\x1B[2J\\x0D\\x0ACode: 0\n"},
      {"<html><body>502 Bad Gateway</body></html>", "C.UTF-8", 3, "",
       "tolma: no verdict: ANSWER: the answer has no return-code block <RC>\n"},
      {answerWith("<RC><Rueckgabe><Code>null</Code><Text></Text></Rueckgabe></RC>"), "C.UTF-8", 3, "",
       "tolma: no verdict: ANSWER: the answer's return code is not a number\n"},
  };
  for (const Case& answer : cases) {
    const std::string file = write("answer.xml", answer.answer);
    const ToolRun run = runTool({"verdict", file}, {{"LC_ALL", answer.locale}});
    EXPECT_EQ(run.exitCode, answer.exitCode) << answer.answer;
    EXPECT_EQ(run.out, answer.out);
    std::string err = answer.err;
    if (err.find("ANSWER") != std::string::npos) {
      err.replace(err.find("ANSWER"), 6, file);
    }
    EXPECT_EQ(run.err, err);
  }
}

TEST_F(Steps, LibraryMessagesAreShownInTheTerminalsCharacterSet) {
  ClearingService service("http-500", "ok");
  writeDataFile();
  ASSERT_EQ(runTool(joined({"build", path("data.xml"), "--out", path("doc.xml")}, headerOptions())).exitCode, 0);
  ASSERT_EQ(runTool({"seal", path("doc.xml"), "--key-out", path("session.key"), "--out", path("sealed.xml")}).exitCode,
            0);
  const std::vector<std::string> send = {"send",     path("sealed.xml"),
                                         "--key",    path("session.key"),
                                         "--target", "127.0.0.1:" + std::to_string(service.port())};
  const std::string message = "Die Clearingstellen sind zur Zeit nicht erreichbar, versuchen Sie es sp";
  const ToolRun utf8 = runTool(send);
  EXPECT_EQ(utf8.exitCode, 1);
  EXPECT_EQ(utf8.err, "tolma: 281: " + message + "\xc3\xa4ter nochmals\n");
  const ToolRun ascii = runTool(send, {{"LC_ALL", "C"}});
  EXPECT_EQ(ascii.exitCode, 1);
  EXPECT_EQ(ascii.err, "tolma: 281: " + message + "?ter nochmals\n");
}

}  // namespace
