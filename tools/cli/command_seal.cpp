// tolma seal: the sending document and its session key.
#include "commands.h"
#include "input_files.h"
#include "key_files.h"
#include "output_files.h"
#include "session.h"
#include "tool_errors.h"

namespace {

int runSeal(const ParsedCommand& arguments, Session& session) {
  arguments.requireDistinctFiles({"--key-out", "--out"});
  PendingOutputs outputs;
  const PendingOutputs::Id keyOutput =
      outputs.plan(&arguments.required("--key-out"), PendingOutputs::Content::kConfidential);
  const PendingOutputs::Id sealedOutput = outputs.plan(arguments.value("--out"), PendingOutputs::Content::kShared);
  const std::string document = readTextFile(arguments.files[0]);
  Tolma& library = session.library();
  SessionKey key;
  std::string sending = library.makeSendingDocument(document, &key);
  if (arguments.has("--siguser")) {
    sending = library.encodeSigUser(sending, key);
  }
  outputs.set(keyOutput, sessionKeyFileText(key));
  outputs.set(sealedOutput, sending);
  outputs.commitAll();
  return kExitSuccess;
}

}  // namespace

Command sealCommand() {
  Command command;
  command.name = "seal";
  command.synopsis = "seal DOC.xml --key-out KEYFILE [--siguser] [--out FILE]";
  command.summary = "encrypt a transfer document for sending; keep its session key";
  command.description =
      "Makes the sending document of the transfer document DOC.xml (MakeVarnekXML):\n"
      "the data supplier, a transport key and the data part are encrypted for the\n"
      "service under a fresh session key. The key goes to KEYFILE (48 hexadecimal\n"
      "digits, readable by its owner only); send needs it to read the answer.\n";
  command.fileNames = {"DOC.xml"};
  command.options = {
      {"--key-out", "KEYFILE", "write the session key to KEYFILE", true},
      {"--siguser", "", "also encrypt <SigUser> (EncodeSigUser)"},
      outputOption(),
  };
  command.run = runSeal;
  return command;
}
