#include "frame/call_frame.h"

#include <new>
#include <utility>

#include "frame/trace_log.h"

ResultBlock resultBlock(TOLMAString&& text) {
  ResultBlock block(text.takeBlock());
  return block ? std::move(block) : resultCopy("");
}

ResultBlock resultCopy(const char* text) {
  ResultBlock block(copyToBlock(text));
  if (!block) {
    throw std::bad_alloc();
  }
  return block;
}

char* handOver(ResultBlock block) { return traceResultBlock(block.release()); }

CallFrame::CallFrame(const StatusArgs& status, const FrameRules& rules) noexcept : status_(status), rules_(rules) {
  if (status_.code == nullptr) {
    status_.code = &ownCode_;
  }
}

ResultBlock CallFrame::fail(int32_t code, const char* text) const {
  reportStatus(status_, code, text);
  return ResultBlock();
}

char* CallFrame::finish(Ending ending, ResultBlock block, char* inner) noexcept {
  if (ending != Ending::kSucceeded) {
    block.reset();
  }
  // A result made before success was reported is traced only when it is
  // handed over, so closing lines written before then precede its line.
  if (rules_.beforeHandOver) {
    const char* text = ending == Ending::kInnerStep ? inner : block.get();
    writeClosingLines(ending, text != nullptr ? text : "");
  }
  char* result = inner;
  if (ending == Ending::kSucceeded) {
    result = handOver(std::move(block));
  } else if (ending != Ending::kInnerStep) {
    result = rules_.failed == FailedResult::kNull ? nullptr : allocString("");
  }
  if (!rules_.beforeHandOver) {
    writeClosingLines(ending, result != nullptr ? result : "");
  }
  if (result == nullptr && ending != Ending::kInnerStep && rules_.failed == FailedResult::kEmptyStringAskedTwice) {
    result = allocString("");
  }
  return result;
}

void CallFrame::writeClosingLines(Ending ending, const char* resultText) const {
  if (ending == Ending::kLibraryFailure && !rules_.afterLibraryFailure) {
    return;
  }
  if (rules_.returnOf != nullptr) {
    traceLog().write(rules_.returnLevel, "Return von %s\n", rules_.returnOf);
  }
  if (rules_.resultText) {
    traceLog().write(9, "%s\n", resultText);
  }
  if (rules_.endOf != nullptr) {
    if (*status_.code == status_code::kOk) {
      traceLog().write(0, "Ende: %s - kein Fehler\n", rules_.endOf);
    } else {
      traceLog().write(0, "Ende: %s - Fehler!\n", rules_.endOf);
    }
  }
}
