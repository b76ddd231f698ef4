#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "frame/error_catalogue.h"
#include "frame/malloc_block.h"
#include "frame/status.h"
#include "frame/tolma_exception.h"
#include "frame/tolma_string.h"

// The result text of a call, made before the call reports success and
// handed to the caller by the call's frame, which then writes its
// "Aufruf: allocString" line.
using ResultBlock = MallocBlockOf<char>;

// The result block of `text`: the string's own block (no copy is made), or
// a block for the empty text when it has none. Throws std::bad_alloc when
// the heap cannot supply that, which fails the call with 291.
ResultBlock resultBlock(TOLMAString&& text);
// A copy of `text`; throws std::bad_alloc when the heap cannot supply it.
ResultBlock resultCopy(const char* text);
// Hands `block` (not null) to the caller, who gives it back through
// FreeMemory, with its "Aufruf: allocString" line.
char* handOver(ResultBlock block);

// What a failed call returns.
enum class FailedResult {
  // The empty string, or null when the heap cannot supply its one byte.
  kEmptyString,
  // The same, asked for once more after the closing lines when the heap
  // could not supply it at first.
  kEmptyStringAskedTwice,
  kNull,
};

// How one function's frame ends its call: what a failure returns, and the
// trace lines that close the call once its status is reported. Built from
// the defaults (the empty string after a failure, no closing lines) by the
// setters, e.g. FrameRules().returnLine("F", 0).withResultText().
struct FrameRules {
  FailedResult failed = FailedResult::kEmptyString;
  // "Return von <returnOf>" at returnLevel.
  const char* returnOf = nullptr;
  int32_t returnLevel = 0;
  // The result's text at level 9 (the empty text when there is none), after
  // the return line.
  bool resultText = false;
  // "Ende: <endOf> - kein Fehler" after status 0, otherwise
  // "Ende: <endOf> - Fehler!".
  const char* endOf = nullptr;
  // The closing lines come before the result's "Aufruf: allocString" line
  // instead of after it.
  bool beforeHandOver = false;
  // False: no closing lines after a TOLMAException, whose own two lines end
  // the call.
  bool afterLibraryFailure = true;

  constexpr FrameRules failingWith(FailedResult result) const { return with(&FrameRules::failed, result); }
  constexpr FrameRules returnLine(const char* function, int32_t level) const {
    return with(&FrameRules::returnOf, function).with(&FrameRules::returnLevel, level);
  }
  constexpr FrameRules withResultText() const { return with(&FrameRules::resultText, true); }
  constexpr FrameRules endLine(const char* function) const { return with(&FrameRules::endOf, function); }
  constexpr FrameRules closingBeforeHandOver() const { return with(&FrameRules::beforeHandOver, true); }
  constexpr FrameRules noClosingAfterLibraryFailure() const { return with(&FrameRules::afterLibraryFailure, false); }

  // The frame of an inner step that is traced like a call of its own
  // ("Aufruf: <function>" at its start, written by its body): the return
  // line and the result's text before the result is handed over, and
  // neither after a TOLMAException.
  static constexpr FrameRules innerStep(const char* function) {
    return FrameRules().returnLine(function, 0).withResultText().closingBeforeHandOver().noClosingAfterLibraryFailure();
  }

 private:
  template <typename T>
  constexpr FrameRules with(T FrameRules::*member, T value) const {
    FrameRules rules = *this;
    rules.*member = value;
    return rules;
  }
};

// The frame of one exported call (or of an inner step traced like one): it
// holds the status arguments and runs the call's body so that nothing
// escapes. A TOLMAException becomes the status arguments (with its report
// line), anything else status 291; the call then returns the failed result
// of its rules. Success is status 0 with the
// empty message and the body's result block.
class CallFrame {
 public:
  // A null status-code pointer is replaced by a slot of the frame's own, so
  // that the closing lines still see the outcome; nothing is written through
  // the caller's null pointer.
  explicit CallFrame(const StatusArgs& status, const FrameRules& rules = FrameRules()) noexcept;
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  const StatusArgs& status() const { return status_; }

  // Runs `body`, which returns one of
  // - a ResultBlock: the result of success, handed over after status 0; or
  //   null when the body has reported its failure through fail();
  // - a char*: the result of an inner step with a frame of its own, which
  //   has reported the status; handed on as it is;
  // - nothing, for a call without a result; success reports status 0.
  template <typename Body>
  auto run(Body&& body) noexcept;

  // Reports `code` with `text` (null: the catalogue text) without the trace
  // lines of a TOLMAException; the body returns this to fail the call.
  ResultBlock fail(int32_t code, const char* text = nullptr) const;

 private:
  enum class Ending { kSucceeded, kFailed, kLibraryFailure, kInnerStep };

  char* finish(Ending ending, ResultBlock block, char* inner) noexcept;
  void writeClosingLines(Ending ending, const char* resultText) const;

  StatusArgs status_;
  int32_t ownCode_ = status_code::kUnnamed;
  FrameRules rules_;
};

template <typename Body>
auto CallFrame::run(Body&& body) noexcept {
  using Made = decltype(body());
  Ending ending = Ending::kFailed;
  ResultBlock block;
  char* inner = nullptr;
  try {
    if constexpr (std::is_void_v<Made>) {
      body();
      reportStatus(status_, status_code::kOk, nullptr);
      ending = Ending::kSucceeded;
    } else if constexpr (std::is_same_v<Made, char*>) {
      inner = body();
      ending = Ending::kInnerStep;
    } else {
      static_assert(std::is_same_v<Made, ResultBlock>, "a call's body returns a ResultBlock, a char* or nothing");
      block = body();
      if (block) {
        reportStatus(status_, status_code::kOk, nullptr);
        ending = Ending::kSucceeded;
      }
    }
  } catch (const TOLMAException& failure) {
    failure.report(status_);
    ending = Ending::kLibraryFailure;
  } catch (...) {
    reportStatus(status_, status_code::kUnnamed, nullptr);
    ending = Ending::kFailed;
  }
  if constexpr (std::is_void_v<Made>) {
    writeClosingLines(ending, "");
  } else {
    return finish(ending, std::move(block), inner);
  }
}

// Fails the call with 251 and `message` when `argument` is null.
inline void requireArgument(const void* argument, const char* message) {
  if (argument == nullptr) {
    throw TOLMAException(status_code::kInvalidParameter, message);
  }
}
