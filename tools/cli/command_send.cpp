// tolma send: a sending document to the clearing servers.
#include "commands.h"
#include "input_files.h"
#include "key_files.h"
#include "output_files.h"
#include "session.h"
#include "settings_options.h"
#include "tool_errors.h"

namespace {

int runSend(const ParsedCommand& arguments, Session& session) {
  const TransferSettings settings = readTransferSettings(arguments);
  const SessionKey key = readSessionKeyFile(arguments.required("--key"));
  const std::string sending = readTextFile(arguments.files[0]);
  Tolma& library = session.library();
  if (!settings.empty()) {
    library.init(settings.pairs());
  }
  const std::string answer = library.transfer(sending, key);
  PendingOutputs outputs;
  outputs.addDocument(arguments.value("--out"), answer);
  outputs.commit();
  return kExitSuccess;
}

}  // namespace

Command sendCommand() {
  Command command;
  command.name = "send";
  command.synopsis =
      "send SEALED.xml --key KEYFILE [--target HOST:PORT[/PATH]]\n"
      "                  [--proxy HOST:PORT [--proxy-user USER\n"
      "                   [--proxy-password-file FILE | --proxy-password-env NAME]]]\n"
      "                  [--trace FILE [--trace-level N]] [--out FILE]";
  command.summary = "send a sealed document and decrypt the answer";
  command.description =
      "Sends the sending document SEALED.xml (NivraTransfer) and writes the answer,\n"
      "its data part decrypted with the session key from KEYFILE. The settings\n"
      "options go to NivraInit first. Exit status 0 means an answer came back;\n"
      "tolma verdict tells whether the service accepted the filing.\n";
  command.fileNames = {"SEALED.xml"};
  command.options = {{"--key", "KEYFILE", "the session key file written by seal"}};
  for (const OptionSpec& option : settingsOptions()) {
    command.options.push_back(option);
  }
  command.options.push_back(outputOption());
  command.run = runSend;
  return command;
}
