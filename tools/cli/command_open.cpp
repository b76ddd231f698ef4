// tolma open: an answer's payload decrypted with a transport key.
#include "commands.h"
#include "input_files.h"
#include "key_files.h"
#include "output_files.h"
#include "session.h"
#include "tool_errors.h"

namespace {

int runOpen(const ParsedCommand& arguments, Session& session) {
  PendingOutputs outputs;
  const PendingOutputs::Id output = outputs.plan(arguments.value("--out"), PendingOutputs::Content::kConfidential);
  const std::string certificate = readTransportKeyFile(arguments.required("--cert"));
  const std::string privateKey = readTransportKeyFile(arguments.required("--key"));
  const std::string answer = readTextFile(arguments.files[0]);
  outputs.set(output, session.library().decodePayload(answer, certificate, privateKey));
  outputs.commitAll();
  return kExitSuccess;
}

}  // namespace

Command openCommand() {
  Command command;
  command.name = "open";
  command.synopsis = "open ANSWER.xml --cert CERTFILE --key KEYFILE [--out FILE]";
  command.summary = "decrypt an answer's payload with a transport key";
  command.description =
      "Writes ANSWER.xml with the payload of its <Nutzdaten> decrypted for the\n"
      "transport key of CERTFILE and KEYFILE, both written by keygen\n"
      "(NivraDecodeVarnekXML_ND).\n";
  command.fileNames = {"ANSWER.xml"};
  command.options = {
      {"--cert", "CERTFILE", "the certificate file written by keygen", true},
      {"--key", "KEYFILE", "the private-key file written by keygen", true},
      outputOption(),
  };
  command.run = runOpen;
  return command;
}
