// tolma build: the transfer document around a data part.
#include "commands.h"
#include "header_options.h"
#include "input_files.h"
#include "output_files.h"
#include "session.h"
#include "tool_errors.h"

namespace {

int runBuild(const ParsedCommand& arguments, Session& session) {
  PendingOutputs outputs;
  const PendingOutputs::Id output = outputs.plan(arguments.value("--out"), PendingOutputs::Content::kConfidential);
  const HeaderValues header = readHeaderValues(arguments);
  const std::string data = readDataFile(arguments.files[0]);
  outputs.set(output, session.library().makeTransferDocument(data, header));
  outputs.commitAll();
  return kExitSuccess;
}

}  // namespace

Command buildCommand() {
  Command command;
  command.name = "build";
  command.synopsis =
      "build DATA.xml --verfahren VALUE --datenart VALUE --vorgang VALUE\n"
      "                   --testmerker VALUE --herstellerid VALUE --datenlieferant VALUE\n"
      "                   [--transportschluessel CERTFILE] [--out FILE]";
  command.summary = "build the transfer document around a data part";
  command.description =
      "Builds the transfer document (NivraMakeVarnekXML) around the first\n"
      "<DatenTeil>...</DatenTeil> of DATA.xml, which is copied byte for byte, with\n"
      "the header filled from the options. All six header values are needed; an\n"
      "empty value gives an empty element. DATA.xml must be in ISO-8859-15. The\n"
      "document holds the tax data in the clear: a new --out file is readable by\n"
      "its owner only.\n";
  command.fileNames = {"DATA.xml"};
  command.options = headerOptions();
  command.options.push_back(outputOption());
  command.run = runBuild;
  return command;
}
