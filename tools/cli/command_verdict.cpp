// tolma verdict: the service's return code of an answer.
#include "commands.h"
#include "input_files.h"
#include "tool_errors.h"
#include "verdict_report.h"

namespace {

int runVerdict(const ParsedCommand& arguments, Session&) {
  const std::string answer = readInputFile(arguments.files[0]);
  VerdictReport report;
  report.json = arguments.has("--json");
  report.linesToStandardOutput = true;
  report.source = arguments.files[0];
  return showVerdict(answer, report);
}

}  // namespace

Command verdictCommand() {
  Command command;
  command.name = "verdict";
  command.synopsis = "verdict ANSWER.xml [--json]";
  command.summary = "show the service's return code and text of an answer";
  command.description =
      "Prints the return code and text of the answer's <RC> block, then its stack\n"
      "entries, as lines \"Code: N\", \"Text: T\" and \"Stack: N T\" (control characters\n"
      "shown as \\xHH), or with --json one line of JSON. Exit status 0 only when\n"
      "the code is 0 (the filing was accepted); 3 for any other code (with\n"
      "\"tolma: refused: CODE: TEXT\" on standard error) or an answer without a\n"
      "return-code block. The library is not needed.\n";
  command.fileNames = {"ANSWER.xml"};
  command.options = {jsonOption()};
  command.run = runVerdict;
  return command;
}
