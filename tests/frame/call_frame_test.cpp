// The call frame's rules: what a failed call returns, and where its closing
// trace lines fall against the result's "Aufruf: allocString" line and the
// lines of a TOLMAException.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "support/files.h"
#include "support/trace_file.h"

namespace {

enum class Outcome { kSuccess, kLibraryFailure, kUnexpected, kOwnFailure };

const std::string kFailed = "Fehler 254 erzeugt.T";
const std::string kReported = "R\374ckgabe Fehlerwert 254 : T";

ResultBlock bodyOf(const CallFrame& frame, Outcome outcome) {
  switch (outcome) {
    case Outcome::kSuccess:
      return resultCopy("R");
    case Outcome::kLibraryFailure:
      throw TOLMAException(254, "T");
    case Outcome::kUnexpected:
      throw std::runtime_error("unexpected");
    case Outcome::kOwnFailure:
      return frame.fail(281);
  }
  return ResultBlock();
}

class CallFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    traceLog().open(path_.c_str());
    traceLog().setLevel("9");
  }
  void TearDown() override { traceLog().close(); }

  // The lines traced since the last call, without their time prefix, each
  // "Aufruf: allocString <address>" as "alloc"; the file starts afresh.
  std::vector<std::string> takeLines() {
    traceLog().close();
    std::vector<std::string> lines = readTrace(path_);
    for (std::string& line : lines) {
      if (line.rfind("Aufruf: allocString ", 0) == 0) {
        line = "alloc";
      }
    }
    SetUp();
    return lines;
  }

  // Null when the call returned null.
  static const char* shown(char* result, std::string* kept) {
    if (result == nullptr) {
      return nullptr;
    }
    *kept = result;
    std::free(result);
    return kept->c_str();
  }

 private:
  TempDir dir_;
  std::string path_ = dir_.file("trace.log");
};

TEST_F(CallFrameTest, ClosingLinesAndFailedResults) {
  const FrameRules returning = FrameRules().returnLine("F", 0).withResultText();
  const FrameRules ending = FrameRules().endLine("E").closingBeforeHandOver().failingWith(FailedResult::kNull);
  const struct {
    const char* why;
    FrameRules rules;
    Outcome outcome;
    int code;
    const char* result;  // null: the call returns null
    std::vector<std::string> lines;
  } cases[] = {
      {"plain success", FrameRules(), Outcome::kSuccess, 0, "R", {"alloc"}},
      {"plain library failure", FrameRules(), Outcome::kLibraryFailure, 254, "", {kFailed, kReported, "alloc"}},
      {"plain unexpected failure: 291, nothing traced", FrameRules(), Outcome::kUnexpected, 291, "", {"alloc"}},
      {"own failure with the empty string", FrameRules(), Outcome::kOwnFailure, 281, "", {"alloc"}},
      {"return lines after the result's line", returning, Outcome::kSuccess, 0, "R", {"alloc", "Return von F", "R"}},
      {"return lines after a library failure too",
       returning,
       Outcome::kLibraryFailure,
       254,
       "",
       {kFailed, kReported, "alloc", "Return von F", ""}},
      {"return line alone at level 9",
       FrameRules().returnLine("F", 9),
       Outcome::kUnexpected,
       291,
       "",
       {"alloc", "Return von F"}},
      {"inner step: closing lines before the result's line",
       FrameRules::innerStep("F"),
       Outcome::kSuccess,
       0,
       "R",
       {"Return von F", "R", "alloc"}},
      {"inner step: none after a library failure",
       FrameRules::innerStep("F"),
       Outcome::kLibraryFailure,
       254,
       "",
       {kFailed, kReported, "alloc"}},
      {"inner step: the empty text after an unexpected failure",
       FrameRules::innerStep("F"),
       Outcome::kUnexpected,
       291,
       "",
       {"Return von F", "", "alloc"}},
      {"end line of success", ending, Outcome::kSuccess, 0, "R", {"Ende: E - kein Fehler", "alloc"}},
      {"end line of a library failure, null",
       ending,
       Outcome::kLibraryFailure,
       254,
       nullptr,
       {kFailed, kReported, "Ende: E - Fehler!"}},
      {"end line of an own failure, null", ending, Outcome::kOwnFailure, 281, nullptr, {"Ende: E - Fehler!"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    int code = -1;
    char message[64] = {};
    int length = sizeof message;
    CallFrame frame(StatusArgs{&code, message, &length}, row.rules);
    std::string kept;
    const char* result = shown(frame.run([&] { return bodyOf(frame, row.outcome); }), &kept);
    EXPECT_EQ(code, row.code);
    if (row.result == nullptr) {
      EXPECT_EQ(result, nullptr);
    } else {
      ASSERT_NE(result, nullptr);
      EXPECT_STREQ(result, row.result);
    }
    EXPECT_EQ(takeLines(), row.lines);
  }
}

// Without a status-code pointer the end line still follows the outcome.
TEST_F(CallFrameTest, EndLineWithoutStatusCode) {
  for (const Outcome outcome : {Outcome::kSuccess, Outcome::kOwnFailure}) {
    CallFrame frame(StatusArgs{nullptr, nullptr, nullptr}, FrameRules().endLine("E"));
    std::string kept;
    shown(frame.run([&] { return bodyOf(frame, outcome); }), &kept);
    EXPECT_EQ(takeLines().back(), outcome == Outcome::kSuccess ? "Ende: E - kein Fehler" : "Ende: E - Fehler!");
  }
}

// An inner step reports and makes its result in its own frame; the outer
// frame hands it on and closes after it.
TEST_F(CallFrameTest, InnerStepInsideACall) {
  for (const Outcome outcome : {Outcome::kSuccess, Outcome::kLibraryFailure}) {
    int code = -1;
    CallFrame outer(StatusArgs{&code, nullptr, nullptr}, FrameRules().endLine("E"));
    std::string kept;
    const char* result = shown(outer.run([&] {
      CallFrame inner(outer.status(), FrameRules::innerStep("F"));
      return inner.run([&] { return bodyOf(inner, outcome); });
    }),
                               &kept);
    ASSERT_NE(result, nullptr);
    if (outcome == Outcome::kSuccess) {
      EXPECT_EQ(code, 0);
      EXPECT_STREQ(result, "R");
      EXPECT_EQ(takeLines(), (std::vector<std::string>{"Return von F", "R", "alloc", "Ende: E - kein Fehler"}));
    } else {
      EXPECT_EQ(code, 254);
      EXPECT_STREQ(result, "");
      EXPECT_EQ(takeLines(), (std::vector<std::string>{kFailed, kReported, "alloc", "Ende: E - Fehler!"}));
    }
  }
}

TEST_F(CallFrameTest, CallWithoutResult) {
  int code = -1;
  char message[8] = "#######";
  int length = sizeof message;
  CallFrame(StatusArgs{&code, message, &length}).run([] {});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(message, "");
  CallFrame(StatusArgs{&code, nullptr, nullptr}).run([] { throw TOLMAException(254, "T"); });
  EXPECT_EQ(code, 254);
  EXPECT_EQ(takeLines(), (std::vector<std::string>{kFailed, kReported}));
}

}  // namespace
