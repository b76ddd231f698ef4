// What reaches a terminal: documents in the terminal's character set and
// ended by a line feed, and nothing from an answer that could drive the
// terminal; pipes and files get the library's bytes unchanged.
#include "clearing_service_runner.h"
#include "cli_test.h"

namespace {

class Terminal : public CliTest {};

// Sets the window title, rings the bell and clears the screen.
const std::string kEscapes = "\x1b]0;owned\x07\x1b[2J\2331m";

TEST_F(Terminal, NothingFromAnAnswerDrivesTheTerminal) {
  ClearingService service;
  // The service's receipt quotes the data part: the escapes come back in
  // the answer.
  write("data.xml", "<Anmeldung><DatenTeil><Notiz>" + kEscapes + " Gr\xfc\337e</Notiz></DatenTeil></Anmeldung>");
  const std::vector<std::string> file =
      joined({"file", path("data.xml"), "--target", "127.0.0.1:" + std::to_string(service.port())}, headerOptions());
  RunOptions terminal;
  terminal.terminal = true;
  const ToolRun shown = runToolWith(file, terminal);
  ASSERT_EQ(shown.exitCode, 0) << shown.out;
  for (const char control : {'\x1b', '\x07', '\x9b'}) {
    EXPECT_EQ(shown.out.find(control), std::string::npos)
        << "control " << static_cast<int>(control) << " reached the terminal";
  }
  EXPECT_NE(shown.out.find("<Notiz>\\x1B]0;owned\\x07\\x1B[2J\\x9B1m Gr\xc3\xbc\xc3\237e</Notiz>"), std::string::npos)
      << shown.out;
  // The document ends with a line end of its own, before the tool's next line.
  EXPECT_NE(shown.out.find("</Varnek>\r\ntolma: 4/4 filing accepted"), std::string::npos) << shown.out;

  const ToolRun piped = runTool(file);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_NE(piped.out.find("<Notiz>" + kEscapes + " Gr\xfc\337e</Notiz>"), std::string::npos);
  EXPECT_EQ(piped.out.substr(piped.out.size() - 9), "</Varnek>");

  write("answer.xml", "<Varnek><RC><Rueckgabe><Code>5</Code><Text>" + kEscapes +
                          "</Text></Rueckgabe><Stack><Code>51</Code><Text>" + kEscapes +
                          "</Text></Stack></RC></Varnek>");
  const ToolRun verdict = runToolWith({"verdict", path("answer.xml")}, terminal);
  EXPECT_EQ(verdict.exitCode, 3);
  EXPECT_EQ(verdict.out.find('\x1b'), std::string::npos) << verdict.out;
  EXPECT_NE(verdict.out.find("tolma: refused: 5: \\x1B]0;owned\\x07\\x1B[2J\\x9B1m\r\n"), std::string::npos)
      << verdict.out;
}

}  // namespace
