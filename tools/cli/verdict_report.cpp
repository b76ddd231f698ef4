#include "verdict_report.h"

#include <cstdio>

#include "display_text.h"
#include "messages.h"
#include "output_files.h"
#include "text_encoding.h"
#include "tool_errors.h"
#include "verdict_json.h"

namespace {

ReturnEntry shown(const ReturnEntry& entry) {
  return ReturnEntry{withVisibleControls(entry.code), withVisibleControls(entry.text)};
}

Verdict shown(const Verdict& verdict) {
  Verdict visible;
  visible.result = shown(verdict.result);
  for (const ReturnEntry& entry : verdict.stack) {
    visible.stack.push_back(shown(entry));
  }
  return visible;
}

void writeLines(const std::string& lines, bool toStandardOutput) {
  if (toStandardOutput) {
    writeStandardOutputOrThrow(lines);
  } else {
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

bool hasDecryptedDataPart(const std::string& answer) {
  const std::string open = "<DatenTeil>";
  const size_t start = answer.find(open);
  if (start == std::string::npos) {
    return false;
  }
  const size_t end = answer.find("</DatenTeil>", start + open.size());
  return end != std::string::npos && end > start + open.size();
}

int showVerdict(const std::string& answer, const VerdictReport& report) {
  Verdict verdict;
  std::string problem;
  if (!readVerdict(answer, &verdict, &problem)) {
    printMessage(report.progressPrefix + "no verdict: " + (report.source.empty() ? "" : report.source + ": ") +
                 problem);
    return kExitRefused;
  }
  const bool accepted = verdict.accepted();
  const Verdict visible = shown(verdict);
  const bool noDataPart = report.decryptedDataPart && !*report.decryptedDataPart;
  if (!report.progressPrefix.empty() && !report.quiet) {
    printMessage(report.progressPrefix + (accepted ? "filing accepted" : "filing refused") +
                 (accepted && noDataPart ? ", but the answer carries no data part that decrypted" : ""));
  } else if (accepted && noDataPart) {
    printMessage("the filing was accepted, but the answer carries no data part that decrypted");
  }
  // Where the lines are the command's output, the JSON line takes their place.
  const bool showLines = report.linesToStandardOutput ? !report.json : !report.quiet;
  if (showLines) {
    writeLines(iso885915ToTerminal(verdictLines(visible)), report.linesToStandardOutput);
  }
  if (report.json) {
    VerdictDetails details;
    details.decryptedDataPart = report.decryptedDataPart;
    details.answerFile = report.answerFile;
    details.rescueFile = report.rescueFile;
    writeStandardOutputOrThrow(verdictJson(verdict, details));
  }
  if (!accepted) {
    printMessage("refused: " + iso885915ToTerminal(visible.result.code + ": " + visible.result.text));
    return kExitRefused;
  }
  return kExitSuccess;
}
