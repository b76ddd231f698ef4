// tolma verdict: the service's return code of an answer.
#include "commands.h"
#include "input_files.h"
#include "messages.h"
#include "output_files.h"
#include "text_encoding.h"
#include "tool_errors.h"
#include "verdict.h"

namespace {

int runVerdict(const ParsedCommand& arguments, Session&) {
  const std::string answer = readInputFile(arguments.files[0]);
  Verdict verdict;
  std::string problem;
  if (!readVerdict(answer, &verdict, &problem)) {
    printMessage(arguments.files[0] + ": " + problem);
    return kExitFailure;
  }
  PendingOutputs outputs;
  outputs.addStandardOutput(iso885915ToTerminal(verdictLines(verdict)));
  outputs.commit();
  return verdict.accepted() ? kExitSuccess : kExitFailure;
}

}  // namespace

Command verdictCommand() {
  Command command;
  command.name = "verdict";
  command.synopsis = "verdict ANSWER.xml";
  command.summary = "show the service's return code and text of an answer";
  command.description =
      "Prints the return code and text of the answer's <RC> block, then its stack\n"
      "entries, as lines \"Code: N\", \"Text: T\" and \"Stack: N T\". Exit status 0\n"
      "only when the code is 0 (the filing was accepted); 1 for any other code or\n"
      "an answer without a return-code block. The library is not needed.\n";
  command.fileNames = {"ANSWER.xml"};
  command.run = runVerdict;
  return command;
}
