// tolma file: a whole filing in one run: build, seal, send, verdict.
#include <cstdio>

#include "commands.h"
#include "header_options.h"
#include "input_files.h"
#include "key_files.h"
#include "messages.h"
#include "output_files.h"
#include "session.h"
#include "settings_options.h"
#include "text_encoding.h"
#include "tool_errors.h"
#include "verdict.h"

namespace {

void progress(int step, const std::string& text) {
  printMessage(std::to_string(step) + "/4 " + text);
}

std::string bytes(const std::string& document) { return " (" + std::to_string(document.size()) + " bytes)"; }

int runFile(const ParsedCommand& arguments, Session& session) {
  arguments.requireDistinctFiles({"--key-out", "--out"});
  const HeaderValues header = readHeaderValues(arguments);
  const TransferSettings settings = readTransferSettings(arguments);
  const std::string data = readTextFile(arguments.files[0]);
  Tolma& library = session.library();
  // The settings come first, so that a trace shows every step.
  if (!settings.empty()) {
    library.init(settings.pairs());
  }

  const std::string document = library.makeTransferDocument(data, header);
  progress(1, "transfer document built" + bytes(document));
  SessionKey key;
  const std::string sending = library.encodeSigUser(library.makeSendingDocument(document, &key), key);
  progress(2, "sending document sealed" + bytes(sending));
  const std::string answer = library.transfer(sending, key);
  progress(3, "answer received" + bytes(answer));

  PendingOutputs outputs;
  if (const std::string* keyFile = arguments.value("--key-out")) {
    outputs.addFile(*keyFile, sessionKeyFileText(key), PendingOutputs::Access::kOwnerOnly);
  }
  outputs.addDocument(arguments.value("--out"), answer);
  outputs.commit();

  Verdict verdict;
  std::string problem;
  if (!readVerdict(answer, &verdict, &problem)) {
    progress(4, "no verdict: " + problem);
    return kExitFailure;
  }
  progress(4, verdict.accepted() ? "filing accepted" : "filing refused");
  const std::string lines = iso885915ToTerminal(verdictLines(verdict));
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  return verdict.accepted() ? kExitSuccess : kExitFailure;
}

}  // namespace

Command fileCommand() {
  Command command;
  command.name = "file";
  command.synopsis =
      "file DATA.xml --verfahren VALUE --datenart VALUE --vorgang VALUE\n"
      "                  --testmerker VALUE --herstellerid VALUE --datenlieferant VALUE\n"
      "                  [--transportschluessel CERTFILE] [settings options of send]\n"
      "                  [--key-out KEYFILE] [--out FILE]";
  command.summary = "build, seal, send and judge a filing in one go";
  command.description =
      "Files DATA.xml in one run: builds the transfer document (as build), seals it\n"
      "with the signature-user block (as seal --siguser), sends it (as send) and\n"
      "judges the answer (as verdict). Each step reports one line on standard\n"
      "error, the verdict's lines follow there; the decrypted answer goes to --out\n"
      "or standard output. Exit status 0 only when the service accepted the\n"
      "filing; a refused filing still writes its answer.\n";
  command.fileNames = {"DATA.xml"};
  command.options = headerOptions();
  for (const OptionSpec& option : settingsOptions()) {
    command.options.push_back(option);
  }
  command.options.push_back({"--key-out", "KEYFILE", "keep the session key in KEYFILE"});
  command.options.push_back(outputOption());
  command.run = runFile;
  return command;
}
