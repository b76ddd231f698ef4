#include "peak_memory.h"

#include <cstdio>
#include <stdexcept>

#include "answers.h"
#include "filings.h"
#include "library_calls.h"
#include "platform.h"

namespace {

// A small call of the same kind runs first, so that one-time set-up (the
// crypto library's providers, libcurl) is not counted. The input is made
// after the baseline and everything else it needed is freed before the mark
// is reset, so that the peak holds the caller's input, the library's working
// memory and the result.
constexpr std::size_t kWarmUpBytes = 1024;

struct Mark {
  std::size_t baseline = 0;
  bool reset = false;
};

Mark baseline() {
  platform::releaseFreedMemory();
  return Mark{platform::residentBytes(), false};
}

void resetAfterInput(Mark* mark) {
  platform::releaseFreedMemory();
  mark->reset = platform::resetPeakResident();
}

}  // namespace

bool measurePeakMemory(const std::string& path, std::size_t size, const ChildSetting& setting, PeakMemory* result,
                       std::string* error) {
  const std::string program = platform::ownProgramPath();
  if (program.empty()) {
    *error = "the program's own path is unknown";
    return false;
  }
  std::string arguments = "--peak-memory " + path + " " + std::to_string(size);
  if (!setting.transportKey.empty()) {
    // Base64 on one line needs no quoting; its reader skips line ends anyway.
    std::string line;
    for (const char c : setting.transportKey) {
      line += c == '\n' || c == '\r' ? std::string() : std::string(1, c);
    }
    arguments += " --transport-key " + line;
  }
  if (!setting.host.empty()) {
    arguments += " " + setting.host + " " + setting.port;
  }
  std::string line;
  if (!platform::firstOutputLine(program, arguments, &line)) {
    *error = "the child run failed" + (line.empty() ? std::string() : ": " + line);
    return false;
  }
  unsigned long long baselineBytes = 0;
  unsigned long long peakBytes = 0;
  int reset = 0;
  if (std::sscanf(line.c_str(), "baseline %llu peak %llu reset %d", &baselineBytes, &peakBytes, &reset) != 3) {
    *error = "the child said: " + line;
    return false;
  }
  result->baseline = static_cast<std::size_t>(baselineBytes);
  result->peak = static_cast<std::size_t>(peakBytes);
  result->sinceStart = reset == 0;
  return true;
}

int peakMemoryChild(const std::string& path, std::size_t size, const ChildSetting& setting, std::FILE* out) {
  try {
    Mark mark;
    const std::string& transportKey = setting.transportKey;
    if (path == "send") {
      sendOnce(makeTransferDocument(filingXml(kWarmUpBytes), transportKey));
      mark = baseline();
      const std::string document = makeTransferDocument(filingXml(size), transportKey);
      resetAfterInput(&mark);
      sendOnce(document);
    } else if (path == "answer") {
      readAnswerOnce(answerDocument(monthlyReport(kWarmUpBytes), kAnswerSessionKey, sizeof kAnswerSessionKey),
                     kAnswerSessionKey, sizeof kAnswerSessionKey, false);
      mark = baseline();
      const std::string answer = answerDocument(monthlyReport(size), kAnswerSessionKey, sizeof kAnswerSessionKey);
      resetAfterInput(&mark);
      readAnswerOnce(answer, kAnswerSessionKey, sizeof kAnswerSessionKey, false);
    } else if (path == "transfer") {
      targetService(setting.host, setting.port);
      transferOnce(makeSending(makeTransferDocument(filingXml(kWarmUpBytes), transportKey)), false);
      mark = baseline();
      const Sending sending = makeSending(makeTransferDocument(filingXml(size), transportKey));
      resetAfterInput(&mark);
      transferOnce(sending, false);
    } else {
      std::fprintf(out, "unknown path %s\n", path.c_str());
      return 2;
    }
    std::fprintf(out, "baseline %llu peak %llu reset %d\n", static_cast<unsigned long long>(mark.baseline),
                 static_cast<unsigned long long>(platform::peakResidentBytes()), mark.reset ? 1 : 0);
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(out, "%s\n", failure.what());
    return 1;
  }
}
