#pragma once

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "alloc_failure/failing_allocator.h"

// The status arguments and results of one export call, in storage made
// before the allocator is armed, so that the test itself allocates nothing
// while the allocator counts.
struct RawCall {
  int code = 0;
  char message[512] = {};
  int length = 0;
  char* result = nullptr;
  char* privateKey = nullptr;         // MakeTransportKey's out-parameter
  unsigned char sessionKey[24] = {};  // MakeVarnekXML's out-parameters, for calls that use them
  int sessionKeyLength = 0;
  // Status code -12345, message filled with '#', length 512, no results.
  void reset();
};

// One call as the checks see it; the result strings went back through
// FreeMemory.
struct CallOutcome {
  int code = 0;
  std::string message;
  bool null = true;
  std::string text;
  bool privateKeyWritten = false;
  std::string privateKey;
  bool queueNamedExhaustedHeap = false;  // OpenSSL's error queue, right after the call
  std::string sessionKey;                // the session key the call made, when it made one
};

// The outcome of a call just made with `raw`: OpenSSL's error queue looked
// at (and emptied), the results given back through FreeMemory.
CallOutcome takeOutcome(RawCall& raw);

// Returns "" when the outcome is right for a call in which `report`'s
// allocation was refused, else what is wrong; sets *stepCode when it took a
// failure with the code of a failed OpenSSL step (see exhaustedHeapProblem).
using OutcomeCheck = std::function<std::string(const CallOutcome&, const FailingAllocatorReport&, bool* stepCode)>;
using ExportCall = std::function<void(RawCall&)>;

// Which allocations refuseEach refuses: the k-th of `phase` for k = first,
// first + stride, ..., up to `last` or until a call makes fewer.
struct FailurePlan {
  int phase = 0;
  unsigned long first = 1;
  unsigned long stride = 1;
  unsigned long last = ULONG_MAX;
};

// Runs an export call again and again, each time with one allocation
// refused, and checks every outcome. Each wrong outcome is a test failure
// naming the refused allocation (the first 10 in full; no more calls after
// 50). The destructor prints the figures.
class RefusalLoop {
 public:
  RefusalLoop(const char* name, ExportCall call, OutcomeCheck check, int (*classify)(const void* caller) = nullptr);
  RefusalLoop(const RefusalLoop&) = delete;
  RefusalLoop& operator=(const RefusalLoop&) = delete;
  ~RefusalLoop();

  // One call with the k-th allocation of `phase` refused; false (nothing
  // checked) when the call made fewer, or when the loop has stopped.
  bool refuse(int phase, unsigned long k);
  void refuseEach(const FailurePlan& plan);

  unsigned long calls() const { return calls_; }
  // Allocations per phase counted in the last call.
  unsigned long counted(int phase) const { return counted_[phase]; }

 private:
  const char* name_;
  ExportCall call_;
  OutcomeCheck check_;
  int (*classify_)(const void*);
  unsigned long calls_ = 0;
  unsigned long completed_ = 0;
  unsigned long stepCodes_ = 0;
  unsigned long counted_[kFailingAllocatorPhases] = {};
  int problems_ = 0;
};

// Counts the allocations of one call, nothing refused; `outcome`, when
// given, receives what the call returned.
FailingAllocatorReport countAllocations(const ExportCall& call, int (*classify)(const void* caller) = nullptr,
                                        CallOutcome* outcome = nullptr);

// What a refused allocation must leave when the call fails: status 291 with
// "Unbenannter Fehler" and the result that `expected` names. kEmpty takes
// null only where the refused allocation was the call's last and asked for
// the one byte of the empty result string itself.
//
// One exception, which OpenSSL 3.0 leaves no choice about: an allocation
// that OpenSSL itself made and whose failure it did not record in its error
// queue (its providers, for one, return null without an entry, and
// PKCS7_dataDecode clears the queue when the key decryption fails) looks to
// the library like the failed step it caused; one of `stepCodes` is then
// right too, and *stepCode is set.
enum class FailedResult { kEmpty, kNull, kEmptyOrNull };
std::string exhaustedHeapProblem(const CallOutcome& outcome, const FailingAllocatorReport& report,
                                 FailedResult expected, const std::vector<int>& stepCodes = {},
                                 bool* stepCode = nullptr);
