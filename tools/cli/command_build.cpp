// tolma build: the transfer document around a data part.
#include "commands.h"
#include "header_options.h"
#include "input_files.h"
#include "output_files.h"
#include "session.h"
#include "tool_errors.h"

namespace {

int runBuild(const ParsedCommand& arguments, Session& session) {
  const HeaderValues header = readHeaderValues(arguments);
  const std::string data = readTextFile(arguments.files[0]);
  const std::string document = session.library().makeTransferDocument(data, header);
  PendingOutputs outputs;
  outputs.addDocument(arguments.value("--out"), document);
  outputs.commit();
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
      "empty value gives an empty element.\n";
  command.fileNames = {"DATA.xml"};
  command.options = headerOptions();
  command.options.push_back(outputOption());
  command.run = runBuild;
  return command;
}
