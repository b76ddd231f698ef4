#pragma once

#include <cstdlib>
#include <new>
#include <utility>

#include "frame/error_catalogue.h"
#include "frame/status.h"
#include "frame/tolma_exception.h"
#include "frame/tolma_string.h"

// The result string of a failed call: the empty string, or null when the
// heap cannot supply even its one byte.
inline char* emptyResult() { return allocString(""); }

// Runs the body of an exported function. A TOLMAException becomes the status
// arguments and the empty result string; anything else becomes status 291
// and the empty result string. Nothing escapes.
template <typename Body>
char* runGuarded(const StatusArgs& status, Body&& body) noexcept {
  try {
    return body();
  } catch (const TOLMAException& failure) {
    return failure.report(status);
  } catch (...) {
    reportStatus(status, status_code::kUnnamed, nullptr);
    return emptyResult();
  }
}

// The same for a function without a result.
template <typename Body>
void runGuardedWithoutResult(const StatusArgs& status, Body&& body) noexcept {
  try {
    body();
  } catch (const TOLMAException& failure) {
    failure.reportWithoutResult(status);
  } catch (...) {
    reportStatus(status, status_code::kUnnamed, nullptr);
  }
}

// Fails the call with 251 and `message` when `argument` is null.
inline void requireArgument(const void* argument, const char* message) {
  if (argument == nullptr) {
    throw TOLMAException(status_code::kInvalidParameter, message);
  }
}

// The success path of most exported functions: the result block, then
// status 0 with the empty message. When the heap cannot supply the block
// the call fails after all, with status 291 and the empty result string, so
// that a caller never reads success without its result.
inline char* succeed(const StatusArgs& status, const TOLMAString& result) {
  char* block = allocString(result.text());
  if (block == nullptr) {
    reportStatus(status, status_code::kUnnamed, nullptr);
    return emptyResult();
  }
  reportStatus(status, status_code::kOk, nullptr);
  return block;
}

// A result block made before its call reports status 0, for calls that
// write closing trace lines between the report and the hand-over: a heap
// that cannot supply the block fails the call before success is reported
// (a second report could no longer reach the caller's message buffer, whose
// length the first one has overwritten), and the block's "Aufruf:
// allocString" line still follows the closing lines.
class PendingResult {
 public:
  PendingResult() = default;
  // Throws std::bad_alloc when the heap cannot supply the block.
  explicit PendingResult(const char* text) : block_(copyToBlock(text)) {
    if (block_ == nullptr) {
      throw std::bad_alloc();
    }
  }
  // Takes the string's block over instead of copying its text (a block
  // for the empty text when it has none). Throws std::bad_alloc when the
  // heap cannot supply that.
  explicit PendingResult(TOLMAString&& text) : block_(text.takeBlock()) {
    if (block_ == nullptr) {
      block_ = copyToBlock("");
    }
    if (block_ == nullptr) {
      throw std::bad_alloc();
    }
  }
  // Takes over `block`, a malloc'd text, which must not be null.
  static PendingResult fromBlock(char* block) {
    PendingResult result;
    result.block_ = block;
    return result;
  }
  PendingResult(PendingResult&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  PendingResult& operator=(PendingResult&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  PendingResult(const PendingResult&) = delete;
  PendingResult& operator=(const PendingResult&) = delete;
  ~PendingResult() { std::free(block_); }

  // The text of the block; the empty text when none was made.
  const char* text() const { return block_ != nullptr ? block_ : ""; }
  // The block with its trace line; the empty result string when none was made.
  char* handOver() {
    char* block = block_;
    block_ = nullptr;
    return block != nullptr ? traceResultBlock(block) : emptyResult();
  }

 private:
  char* block_ = nullptr;
};
