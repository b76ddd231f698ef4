#pragma once

#include "frame/error_catalogue.h"
#include "frame/status.h"
#include "frame/tolma_exception.h"
#include "frame/tolma_string.h"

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
    return allocString("");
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

// The result block of a call that has succeeded so far. When the heap cannot
// supply it the call fails after all: status 291 and a null result, so that
// a caller never reads success without its result.
inline char* resultOrFailure(const StatusArgs& status, const char* text) {
  char* block = allocString(text);
  if (block == nullptr) {
    reportStatus(status, status_code::kUnnamed, nullptr);
  }
  return block;
}

// The success path of most exported functions: the result block, then
// status 0 with the empty message.
inline char* succeed(const StatusArgs& status, const TOLMAString& result) {
  char* block = allocString(result.text());
  reportStatus(status, block != nullptr ? status_code::kOk : status_code::kUnnamed, nullptr);
  return block;
}
