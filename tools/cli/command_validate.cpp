// tolma validate: the library's validation answer.
#include "commands.h"
#include "input_files.h"
#include "output_files.h"
#include "session.h"
#include "tool_errors.h"

namespace {

int runValidate(const ParsedCommand& arguments, Session& session) {
  PendingOutputs outputs;
  const PendingOutputs::Id output = outputs.plan(arguments.value("--out"), PendingOutputs::Content::kShared);
  const std::string document = readTextFile(arguments.files[0]);
  outputs.set(output, session.library().validate(document));
  outputs.commitAll();
  return kExitSuccess;
}

}  // namespace

Command validateCommand() {
  Command command;
  command.name = "validate";
  command.synopsis = "validate DOC.xml [--out FILE]";
  command.summary = "ask the library to validate a document";
  command.description =
      "Writes the library's validation answer for DOC.xml (NivraValidateVarnekXML).\n"
      "The library checks only that the document has a </Datei>; its answer says\n"
      "that validation is not implemented.\n";
  command.fileNames = {"DOC.xml"};
  command.options = {outputOption()};
  command.run = runValidate;
  return command;
}
