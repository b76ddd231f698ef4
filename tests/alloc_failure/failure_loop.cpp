/*
 * Runs an export call with the allocator armed around it and turns what the call left behind into
 * a value that can be checked. A trial resets a RawCall, arms, calls, disarms and only then hands
 * the raw storage to takeOutcome, so the harness's own strings are not counted. RefusalLoop
 * repeats this for successive allocations and passes outcome and report to the caller's check, for
 * which exhaustedHeapProblem holds the rules for failed calls. The loop ends when a call no longer
 * reaches the chosen allocation or too many outcomes were wrong.
 */
#include "alloc_failure/failure_loop.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "alloc_failure/allocator_control.h"
#include "support/tolma_library.h"

namespace {

constexpr int kShownProblems = 10;
constexpr int kMostProblems = 50;

// Copies the text before the block is released; `null` keeps a null result apart from an empty
// string, which both give empty text.
std::string takeResult(char** block, bool* null) {
  *null = *block == nullptr;
  std::string text = *block != nullptr ? std::string(*block) : std::string();
  TOLMA_FN(FreeMemory)(block);
  return text;
}

// Empties the thread's queue; the next exported call starts with an empty
// one anyway.
bool queueNamesExhaustedHeap() {
  bool named = false;
  // Goes on after a match, since the queue must end up empty. System errors carry an errno value
  // as their reason, so they are compared with ENOMEM instead.
  for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
    named = named ||
            (ERR_SYSTEM_ERROR(code) ? ERR_GET_REASON(code) == ENOMEM : ERR_GET_REASON(code) == ERR_R_MALLOC_FAILURE);
  }
  return named;
}

std::string objectOf(const void* address) {
  Dl_info where{};
  if (address == nullptr || dladdr(address, &where) == 0 || where.dli_fname == nullptr) {
    return "?";
  }
  const char* slash = std::strrchr(where.dli_fname, '/');
  return slash != nullptr ? slash + 1 : where.dli_fname;
}

// A prefix test on the file name: "libcrypto.so.3" matches, the "?" of an unknown address does
// not.
bool madeByOpenSsl(const void* caller) { return objectOf(caller).rfind("libcrypto.", 0) == 0; }

}  // namespace

CallOutcome takeOutcome(RawCall& raw) {
  CallOutcome outcome;
  // Must come before takeResult: FreeMemory is an exported call too, and would start by emptying
  // the queue.
  outcome.queueNamedExhaustedHeap = queueNamesExhaustedHeap();
  outcome.code = raw.code;
  // The '#' fill leaves no terminator if the call wrote none, so the length is bounded by the
  // array.
  outcome.message = std::string(raw.message, strnlen(raw.message, sizeof raw.message));
  outcome.text = takeResult(&raw.result, &outcome.null);
  bool noKey = true;
  outcome.privateKey = takeResult(&raw.privateKey, &noKey);
  outcome.privateKeyWritten = !noKey;
  if (raw.sessionKeyLength == static_cast<int>(sizeof raw.sessionKey)) {
    outcome.sessionKey.assign(reinterpret_cast<const char*>(raw.sessionKey), sizeof raw.sessionKey);
  }
  return outcome;
}

void RawCall::reset() {
  // A call that never sets its status keeps this value and so cannot pass for a success, which is
  // 0.
  code = -12345;
  std::memset(message, '#', sizeof message);
  length = static_cast<int>(sizeof message);
  result = nullptr;
  privateKey = nullptr;
  std::memset(sessionKey, 0, sizeof sessionKey);
  sessionKeyLength = 0;
}

FailingAllocatorReport countAllocations(const ExportCall& call, int (*classify)(const void* caller),
                                        CallOutcome* outcome) {
  RawCall raw;
  raw.reset();
  // Counts start at 1, so a failAt of 0 never matches.
  armAllocator(0, 0, classify);
  call(raw);
  const FailingAllocatorReport report = disarmAllocator();
  // Needed even when the caller wants no outcome, as it frees the results and empties the error
  // queue.
  const CallOutcome outcomeOfCall = takeOutcome(raw);
  if (outcome != nullptr) {
    *outcome = outcomeOfCall;
  }
  return report;
}

RefusalLoop::RefusalLoop(const char* name, ExportCall call, OutcomeCheck check, int (*classify)(const void*))
    : name_(name), call_(std::move(call)), check_(std::move(check)), classify_(classify) {}

RefusalLoop::~RefusalLoop() {
  if (problems_ > kShownProblems) {
    ADD_FAILURE() << name_ << ": " << problems_ - kShownProblems << " more wrong outcomes"
                  << (problems_ >= kMostProblems ? " (loop stopped)" : "");
  }
  std::printf(
      "%s: %lu calls with a refused allocation: %lu completed, %lu failed (%lu of them with the code of "
      "a failed step, as OpenSSL or libcurl recorded no allocation failure)\n",
      name_, calls_, completed_, calls_ - completed_, stepCodes_);
}

bool RefusalLoop::refuse(int phase, unsigned long k) {
  if (problems_ >= kMostProblems) {
    return false;
  }
  RawCall raw;
  raw.reset();
  armAllocator(phase, k, classify_);
  call_(raw);
  const FailingAllocatorReport report = disarmAllocator();
  const CallOutcome outcome = takeOutcome(raw);
  // Copied before the early return, so after a refuseEach that ran out of allocations, counted()
  // describes a call in which nothing was refused.
  std::copy(report.attempts, report.attempts + kFailingAllocatorPhases, counted_);
  if (report.failed == 0) {
    return false;
  }
  ++calls_;
  if (outcome.code == 0) {
    ++completed_;
  }
  bool stepCode = false;
  const std::string problem = check_(outcome, report, &stepCode);
  if (stepCode) {
    ++stepCodes_;
  }
  // The count rises only for a wrong outcome: the 10th is still shown in full, the 11th is left to
  // the destructor's summary.
  if (!problem.empty() && ++problems_ <= kShownProblems) {
    ADD_FAILURE() << name_ << ", allocation " << k << " of phase " << phase << " refused (" << report.failedSize
                  << " bytes, asked for from " << objectOf(report.failedCaller) << ", " << report.afterFailure
                  << " allocations after it): " << problem << "\n  status " << outcome.code << " \"" << outcome.message
                  << "\", result " << (outcome.null ? "null" : "\"" + outcome.text.substr(0, 200) + "\"");
  }
  return true;
}

void RefusalLoop::refuseEach(const FailurePlan& plan) {
  // The stride must not be 0, or k would stay the same. With first 1 and stride 3, k is 1, 4, 7
  // and so on.
  for (unsigned long k = plan.first; k <= plan.last && refuse(plan.phase, k); k += plan.stride) {
  }
}

// Meant for failed calls only: a status of 0 that is not in `stepCodes` is reported as wrong, so a
// check has to deal with completed calls first.
std::string exhaustedHeapProblem(const CallOutcome& outcome, const FailingAllocatorReport& report,
                                 FailedResult expected, const std::vector<int>& stepCodes, bool* stepCode) {
  if (outcome.code != 291) {
    const bool listed = std::find(stepCodes.begin(), stepCodes.end(), outcome.code) != stepCodes.end();
    if (!listed || !madeByOpenSsl(report.failedCaller)) {
      return "an exhausted heap must be status 291";
    }
    if (outcome.queueNamedExhaustedHeap) {
      return "OpenSSL's error queue names the exhausted heap: status 291";
    }
    if (stepCode != nullptr) {
      *stepCode = true;
    }
  } else if (outcome.message != "Unbenannter Fehler") {
    return "status 291 must come with its catalogue text";
  }
  // One byte refused with nothing counted afterwards allows null; one byte refused with two
  // allocations after it does not, as memory was available again.
  const bool lastWasEmptyResult = report.failedSize == 1 && report.afterFailure == 0;
  switch (expected) {
    case FailedResult::kEmpty:
      if (outcome.null && !lastWasEmptyResult) {
        return "a failed call returns the empty string while one byte can be had";
      }
      break;
    case FailedResult::kNull:
      if (!outcome.null) {
        return "this call returns null after a failure";
      }
      break;
    case FailedResult::kEmptyOrNull:
      break;
  }
  if (!outcome.null && !outcome.text.empty()) {
    return "a failed call returns no document";
  }
  return "";
}
