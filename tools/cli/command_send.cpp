// tolma send: a sending document to the clearing servers.
#include "commands.h"
#include "document_checks.h"
#include "input_files.h"
#include "key_files.h"
#include "output_files.h"
#include "rescue.h"
#include "session.h"
#include "settings_options.h"
#include "tool_errors.h"
#include "waiting_notice.h"

namespace {

int runSend(const ParsedCommand& arguments, Session& session) {
  PendingOutputs outputs;
  const PendingOutputs::Id answerOutput =
      outputs.plan(arguments.value("--out"), PendingOutputs::Content::kConfidential);
  const TransferSettings settings = readTransferSettings(arguments);
  const SessionKey key = readSessionKeyFile(arguments.required("--key"));
  const std::string& sealedFile = arguments.files[0];
  const std::string sending = readTextFile(sealedFile);
  std::string problem;
  if (!isSealedSendingDocument(sending, &problem)) {
    throw FileError(sealedFile + " is not a sealed sending document: " + problem +
                    "; it would go out in the clear. Seal it first: tolma seal " + sealedFile + " --key-out KEYFILE");
  }
  Tolma& library = session.library();
  if (!settings.empty()) {
    library.init(settings.pairs());
  }
  std::string answer;
  {
    const WaitingNotice notice(!arguments.has("--quiet"));
    answer = library.transfer(sending, key);
  }
  outputs.set(answerOutput, answer);
  const auto rescued = rescueFailedOutputs(outputs, outputs.commit(),
                                           {{answerOutput, RescueLabel{"the answer", "tolma-answer", "xml"}}});
  return rescued.empty() ? kExitSuccess : kExitRescued;
}

}  // namespace

Command sendCommand() {
  Command command;
  command.name = "send";
  command.synopsis =
      "send SEALED.xml --key KEYFILE [--target HOST:PORT[/PATH]]\n"
      "                  [--proxy HOST:PORT [--proxy-user USER\n"
      "                   [--proxy-password-file FILE | --proxy-password-env NAME]]]\n"
      "                  [--trace FILE [--trace-level N]] [--out FILE] [--quiet]";
  command.summary = "send a sealed document and decrypt the answer";
  command.description =
      "Sends the sending document SEALED.xml (NivraTransfer) and writes the answer,\n"
      "its data part decrypted with the session key from KEYFILE. The settings\n"
      "options go to NivraInit first. A document whose data part is not sealed is\n"
      "refused. Exit status 0 means an answer came back; tolma verdict tells\n"
      "whether the service accepted the filing. An answer that cannot be written\n"
      "where asked is kept in a rescue file (exit status 4).\n";
  command.fileNames = {"SEALED.xml"};
  command.options = {{"--key", "KEYFILE", "the session key file written by seal", true}};
  for (const OptionSpec& option : settingsOptions()) {
    command.options.push_back(option);
  }
  command.options.push_back(outputOption());
  command.options.push_back(quietOption());
  command.run = runSend;
  return command;
}
