// tolma file: a whole filing in one run: build, seal, send, verdict.
#include "commands.h"
#include "header_options.h"
#include "input_files.h"
#include "key_files.h"
#include "messages.h"
#include "output_files.h"
#include "rescue.h"
#include "session.h"
#include "settings_options.h"
#include "tool_errors.h"
#include "verdict_report.h"
#include "waiting_notice.h"

namespace {

std::string bytes(const std::string& document) { return " (" + std::to_string(document.size()) + " bytes)"; }

int runFile(const ParsedCommand& arguments, Session& session) {
  const bool quiet = arguments.has("--quiet");
  const bool json = arguments.has("--json");
  const std::string* answerFile = arguments.value("--out");
  if (json && (answerFile == nullptr || *answerFile == "-")) {
    throw UsageError("--json needs --out FILE: standard output then carries the verdict");
  }
  const auto progress = [quiet](int step, const std::string& text) {
    if (!quiet) {
      printMessage(std::to_string(step) + "/4 " + text);
    }
  };
  arguments.requireDistinctFiles({"--key-out", "--out"});
  // Everything that can be checked is checked before the filing is sent.
  PendingOutputs outputs;
  std::map<PendingOutputs::Id, RescueLabel> labels;
  std::optional<PendingOutputs::Id> keyOutput;
  if (const std::string* keyFile = arguments.value("--key-out")) {
    keyOutput = outputs.plan(keyFile, PendingOutputs::Content::kConfidential);
    labels[*keyOutput] = RescueLabel{"the session key", "tolma-session-key", "txt"};
  }
  const PendingOutputs::Id answerOutput = outputs.plan(answerFile, PendingOutputs::Content::kConfidential);
  labels[answerOutput] = RescueLabel{"the answer", "tolma-answer", "xml"};
  const HeaderValues header = readHeaderValues(arguments);
  const TransferSettings settings = readTransferSettings(arguments);
  const std::string data = readDataFile(arguments.files[0]);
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
  std::string answer;
  {
    const WaitingNotice notice(!quiet);
    answer = library.transfer(sending, key);
  }
  progress(3, "answer received" + bytes(answer));

  if (keyOutput) {
    outputs.set(*keyOutput, sessionKeyFileText(key));
  }
  outputs.set(answerOutput, answer);
  const std::map<PendingOutputs::Id, std::string> rescued = rescueFailedOutputs(outputs, outputs.commit(), labels);

  VerdictReport report;
  report.quiet = quiet;
  report.json = json;
  report.progressPrefix = "4/4 ";
  report.decryptedDataPart = hasDecryptedDataPart(answer);
  const auto answerRescue = rescued.find(answerOutput);
  if (answerRescue != rescued.end()) {
    if (!answerRescue->second.empty()) {
      report.rescueFile = answerRescue->second;
    }
  } else if (answerFile != nullptr) {
    report.answerFile = *answerFile;
  }
  const int verdictStatus = showVerdict(answer, report);
  return rescued.empty() ? verdictStatus : kExitRescued;
}

}  // namespace

Command fileCommand() {
  Command command;
  command.name = "file";
  command.synopsis =
      "file DATA.xml --verfahren VALUE --datenart VALUE --vorgang VALUE\n"
      "                  --testmerker VALUE --herstellerid VALUE --datenlieferant VALUE\n"
      "                  [--transportschluessel CERTFILE] [settings options of send]\n"
      "                  [--key-out KEYFILE] [--out FILE [--json]] [--quiet]";
  command.summary = "build, seal, send and judge a filing in one go";
  command.description =
      "Files DATA.xml in one run: builds the transfer document (as build), seals it\n"
      "with the signature-user block (as seal --siguser), sends it (as send) and\n"
      "judges the answer (as verdict). Each step reports one line on standard\n"
      "error, the verdict's lines follow there; the decrypted answer goes to --out\n"
      "or standard output. Exit status 0 only when the service accepted the\n"
      "filing, 3 when it did not; a refused filing still writes its answer. An\n"
      "answer that cannot be written where asked is kept in a rescue file (exit\n"
      "status 4): never file again just because the answer was not written.\n";
  command.fileNames = {"DATA.xml"};
  command.options = headerOptions();
  for (const OptionSpec& option : settingsOptions()) {
    command.options.push_back(option);
  }
  command.options.push_back({"--key-out", "KEYFILE", "keep the session key in KEYFILE"});
  command.options.push_back(outputOption());
  command.options.push_back(jsonOption());
  command.options.push_back(quietOption());
  command.run = runFile;
  return command;
}
