/*
 * Compares the library with its floor on several threads at once and hands the rates and speedups
 * to the report. For each size, measureThreads makes one SizeInputs, whose path methods prepare
 * the inputs and return a pair of calls; measurePath then runs that pair at the thread counts. The
 * calls capture the SizeInputs object by pointer and read its members when they run, so it has to
 * stay in place until the measurement ends. A path that throws is reported as a failure and the
 * loop goes on with the next.
 */
#include "threads_case.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "answer_floor.h"
#include "answers.h"
#include "decode_floor.h"
#include "fast_responder.h"
#include "filings.h"
#include "post_floor.h"
#include "send_floor.h"
#include "support/document_text.h"

namespace {

// Rounds of each thread count, unless --repetitions says otherwise.
constexpr int kRounds = 3;
constexpr int kAnswerKeyLength = static_cast<int>(sizeof kAnswerSessionKey);

// Both calls run on several threads at once and share the inputs they capture, so neither may
// change them.
struct PathCalls {
  Path path;
  const char* name;
  std::function<void()> library;
  std::function<void()> floor;
};

void measurePath(const Options& options, const std::string& size, const PathCalls& calls, Report& report) {
  const int rounds = options.timing.fixedRepetitions > 0 ? options.timing.fixedRepetitions : kRounds;
  // Measuring and reporting both sit inside the lambda, so each run of it takes new rows instead
  // of judging old ones again.
  judgedOnceMore(report, [&](bool) {
    const std::vector<ThreadRow> rows =
        measureOnThreads(options.threadCounts, rounds, options.timing.minSeconds, calls.library, calls.floor);
    // Base of every ratio below, so the thread counts must not be empty. With 1000 calls per
    // second here and 3600 in a later row, that row's speedup is 3.6.
    const ThreadRow& one = rows.front();
    for (const ThreadRow& row : rows) {
      report.threadRow(calls.name, size, row, row.library.callsPerSecond / one.library.callsPerSecond,
                       row.floor.callsPerSecond / one.floor.callsPerSecond);
    }
    const auto judged =
        std::find_if(rows.begin(), rows.end(), [](const ThreadRow& row) { return row.threads == kJudgedThreads; });
    const std::optional<SpeedupTarget> target = speedupTarget(calls.path);
    // The speedup is judged only when the path has a target and the counts include kJudgedThreads;
    // otherwise the rows above stand alone.
    if (target && judged != rows.end()) {
      report.speedup(calls.name, size, kJudgedThreads, judged->library.callsPerSecond / one.library.callsPerSecond,
                     judged->floor.callsPerSecond / one.floor.callsPerSecond, *target);
    }
  });
}

// Checks once, untimed, that the library and the floor give the same text.
void checkSame(const char* path, const std::string& library, const std::string& floor) {
  // The exception ends up in measureThreads, so a path whose two sides disagree is reported as
  // failed and never timed.
  if (library != floor) {
    throw std::runtime_error(std::string("the library's ") + path + " and the floor differ");
  }
}

// The inputs of every path at one size, made when a path is measured and
// kept while its calls run.
class SizeInputs {
 public:
  // Keeps references to `crypto` and `key`, so both must outlive this object.
  SizeInputs(std::size_t size, const BareCrypto& crypto, const TransportKeyTexts& key)
      : size_(size), crypto_(crypto), key_(key) {}

  PathCalls send() {
    document_ = makeTransferDocument(filingXml(size_), key_.certificate);
    // Taken from the document just made, so that both sides work on the same input.
    parts_ = sendPartsOf(document_);
    return {Path::kSend, "send", [this] { sendOnce(document_); }, [this] { sendFloor(crypto_, parts_); }};
  }

  PathCalls answer() {
    answer_ = answerDocument(monthlyReport(size_), kAnswerSessionKey, sizeof kAnswerSessionKey);
    // The check passes true and compares the returned text; the timed calls below pass false and
    // drop the result.
    checkSame("answer reading", readAnswerOnce(answer_, kAnswerSessionKey, kAnswerKeyLength, true),
              answerFloor(crypto_, answer_, kAnswerSessionKey));
    return {Path::kAnswer, "answer", [this] { readAnswerOnce(answer_, kAnswerSessionKey, kAnswerKeyLength, false); },
            [this] { answerFloor(crypto_, answer_, kAnswerSessionKey); }};
  }

  PathCalls decode() {
    sealed_ = transportKeyDocument(monthlyReport(size_), key_.certificate);
    // Parsed ahead of time, so the floor's timed calls leave out this step, while the library is
    // handed the key texts at every call.
    parsed_ = parseTransportKey(key_);
    checkSame("decoding", decodeOnce(sealed_, key_, true), decodeFloor(parsed_, sealed_));
    return {Path::kDecode, "decode", [this] { decodeOnce(sealed_, key_, false); },
            [this] { decodeFloor(parsed_, sealed_); }};
  }

  // Transfers of one sending to `responder`, which answers each with the
  // same answer under that sending's session key.
  PathCalls transfer(FastResponder& responder) {
    // Has to come first: the responder's answer is made under this sending's key, and both sides
    // read it with that key.
    sending_ = makeSending(makeTransferDocument(filingXml(size_), key_.certificate));
    responder.setAnswer(answerDocument(monthlyReport(size_), sending_.key, sizeof sending_.key));
    url_ = "http://127.0.0.1:" + std::to_string(responder.port()) + "/Varnek2/EMS";
    // The library is pointed at the responder here, the floor through `url_`; both must be set
    // before the check below makes its first transfers.
    targetService("127.0.0.1", std::to_string(responder.port()));
    // Compares the content of the data part alone, not the whole answers.
    checkSame("transfer", elementContent(transferOnce(sending_, true), "DatenTeil"),
              elementContent(bareTransfer(), "DatenTeil"));
    return {Path::kTransfer, "transfer", [this] { transferOnce(sending_, false); }, [this] { bareTransfer(); }};
  }

 private:
  std::string bareTransfer() const {
    // Local to the call, so threads running at once do not write into one buffer.
    std::string raw;
    postFloor(url_, sending_.document, &raw);
    return answerFloor(crypto_, raw, sending_.key);
  }

  std::size_t size_;
  const BareCrypto& crypto_;
  const TransportKeyTexts& key_;
  std::string document_;
  SendParts parts_;
  std::string answer_;
  std::string sealed_;
  ParsedTransportKey parsed_;
  Sending sending_;
  std::string url_;
};

}  // namespace

void measureThreads(const Options& options, const BareCrypto& crypto, const TransportKeyTexts& transportKey,
                    Report& report) {
  // Declared outside the loop so that one responder serves all sizes; it is made only when a
  // transfer is first due.
  std::unique_ptr<FastResponder> responder;
  for (const std::size_t size : options.threadSizes) {
    const std::string label = sizeText(size);
    SizeInputs inputs(size, crypto, transportKey);
    const std::pair<const char*, bool> paths[] = {
        {"send", options.send}, {"answer", options.answer}, {"decode", options.decode}, {"transfer", options.transfer}};
    for (const auto& [path, selected] : paths) {
      if (!selected) {
        continue;
      }
      try {
        // As a std::string, so that the comparisons below compare text and not pointers.
        const std::string name = path;
        if (name == "transfer" && !responder) {
          // Takes the last thread count, which is the largest only if the list ascends.
          responder = std::make_unique<FastResponder>(options.threadCounts.back());
        }
        const PathCalls calls = name == "send"     ? inputs.send()
                                : name == "answer" ? inputs.answer()
                                : name == "decode" ? inputs.decode()
                                                   : inputs.transfer(*responder);
        measurePath(options, label, calls, report);
      } catch (const std::exception& failure) {
        report.failure(threadsLabel(path, label), failure.what());
      }
    }
  }
}
