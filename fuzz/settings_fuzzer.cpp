// applySettings (the work of NivraInit) on a sequence of calls decoded from
// the input (settings_pairs.h), against a model of the documented rules:
// pairs apply in order, the later of two values wins, the first pair with a
// null value or an unknown name fails with 251 and its message, the pairs
// before it stay in force and those behind it (or behind the terminating
// null) are never applied. The settings are read back through
// currentSettings(); the trace file and level are checked through the
// trace files' content: after each call a probe writes a level-0 line and
// a level-9 pair of lines, and every line the model expects (the failure
// lines included) must stand in the file that was open, behind its time
// prefix, and nothing else. TraceFile values name only the fixed files of
// trace_files.h, and nothing else may appear in their folder.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "frame/settings.h"
#include "frame/status.h"
#include "frame/tolma_exception.h"
#include "fuzz_support.h"
#include "input_reader.h"
#include "settings_pairs.h"
#include "trace_files.h"

namespace {

using fuzz::kSettingNames;

// A trace line the model expects: its text behind the time prefix, or,
// when `address` is set, `text` followed by a hexadecimal address and a
// line end.
struct Line {
  std::string text;
  bool address;
};

struct TraceFileModel {
  bool known = false;  // false until opened by this input: earlier inputs wrote it
  std::vector<Line> lines;
};

// atoi's reading: leading white space, an optional sign, decimal digits.
// None when the number leaves the 32-bit range, where atoi is undefined.
std::optional<int32_t> atoiModel(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > int64_t{1} << 31) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

struct Model {
  std::string texts[fuzz::kSettingCount];  // the text settings, by index
  std::optional<int32_t> targetPort = 0;
  std::optional<int32_t> level = 0;
  int openFile = -1;  // index of the open trace file, -1 while tracing is off
  TraceFileModel files[2];

  // A line written at `lineLevel` into the open file, if any.
  void trace(int32_t lineLevel, const Line& line) {
    if (openFile < 0) return;
    if (!level) {
      files[openFile].known = false;
    } else if (lineLevel <= *level) {
      files[openFile].lines.push_back(line);
    }
  }

  void apply(int setting, const std::string& value) {
    switch (setting) {
      case fuzz::kTraceFile: {
        openFile = -1;
        int choice = 0;
        while (choice < fuzz::kTraceFileChoices && value != fuzz::traceFileChoice(choice)) ++choice;
        FUZZ_CHECK(choice < fuzz::kTraceFileChoices);  // the decoder hands out nothing else
        openFile = fuzz::traceFileIndex(choice);
        if (openFile >= 0) files[openFile] = TraceFileModel{true, {}};
        break;
      }
      case fuzz::kTraceLevel:
        level = atoiModel(value);
        break;
      case fuzz::kTargetPort:
        targetPort = atoiModel(value);
        break;
      default:
        texts[setting] = value;
        break;
    }
  }
};

// Whether `content` is exactly the expected lines, each behind "hhmmss:".
// Not the tests' trace reader on purpose: a fuzzed setting name may put a
// line feed, even one followed by six digits and a colon, into a failure
// line, so the file is matched byte for byte against the model instead of
// being split into entries first.
bool traceMatches(const std::string& content, const std::vector<Line>& lines) {
  size_t at = 0;
  for (const Line& line : lines) {
    if (content.size() - at < 7) return false;
    for (size_t i = 0; i < 6; ++i)
      if (!std::isdigit(static_cast<unsigned char>(content[at + i]))) return false;
    if (content[at + 6] != ':') return false;
    at += 7;
    if (content.compare(at, line.text.size(), line.text) != 0) return false;
    at += line.text.size();
    if (line.address) {
      const size_t digits = at;
      while (at < content.size() && std::isxdigit(static_cast<unsigned char>(content[at])) &&
             !std::isupper(static_cast<unsigned char>(content[at])))
        ++at;
      if (at == digits || at >= content.size() || content[at] != '\n') return false;
      ++at;
    }
  }
  return at == content.size();
}

std::string fileContent(const std::string& path) {
  std::string content;
  FUZZ_CHECK(fuzz::readWholeFile(path.c_str(), &content));
  return content;
}

// Every setting back to its state at load: tracing off at level 0.
void reset() {
  std::vector<const char*> pairs;
  for (const char* name : kSettingNames) {
    pairs.push_back(name);
    pairs.push_back("");
  }
  pairs.push_back(nullptr);
  applySettings(pairs.data());
}

void check(const Model& model) {
  const SettingsView view = currentSettings();
  FUZZ_CHECK(view != nullptr);
  FUZZ_CHECK(view->proxyServer.text() == model.texts[fuzz::kProxyServer]);
  FUZZ_CHECK(view->proxyPort.text() == model.texts[fuzz::kProxyPort]);
  FUZZ_CHECK(view->proxyUser.text() == model.texts[fuzz::kProxyUser]);
  FUZZ_CHECK(view->proxyPwd.text() == model.texts[fuzz::kProxyPwd]);
  FUZZ_CHECK(view->targetIP.text() == model.texts[fuzz::kTargetIP]);
  FUZZ_CHECK(view->targetFile.text() == model.texts[fuzz::kTargetFile]);
  if (model.targetPort) FUZZ_CHECK(view->targetPort == *model.targetPort);
  for (int i = 0; i < 2; ++i) {
    if (model.files[i].known) FUZZ_CHECK(traceMatches(fileContent(fuzz::traceFilePath(i)), model.files[i].lines));
  }
  FUZZ_CHECK(!fuzz::traceFolderHoldsOthers());
}

// Lines at level 0 and 9 into whatever file is open now.
void probe(Model& model) {
  { const TOLMAException line(291, "Probe"); }
  model.trace(0, Line{"Fehler 291 erzeugt.Probe\n", false});
  char* block = allocString("probe");
  FUZZ_CHECK(block != nullptr);
  model.trace(9, Line{"Aufruf: allocString ", true});
  freeResult(&block);
  model.trace(9, Line{"Aufruf: FreeMemory ", true});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  reset();
  Model model;
  fuzz::InputReader in(data, size);
  for (int calls = 0; calls < 16 && !in.empty(); ++calls) {
    const fuzz::SettingsCall call = fuzz::readSettingsCall(in, fuzz::NetworkValues::kAny);
    std::vector<const char*> array = call.array();
    std::optional<std::string> failure;
    try {
      applySettings(call.pointer(array));
    } catch (const TOLMAException& raised) {
      FUZZ_CHECK(raised.code() == 251);
      failure = raised.message().text();
    } catch (...) {
      fuzz::fail("applySettings threw something else than TOLMAException");
    }

    const std::optional<fuzz::SettingsFailure> expected = fuzz::firstFailure(call);
    const size_t applied = expected ? expected->pair : call.pairs.size();
    for (size_t i = 0; i < applied; ++i) {
      model.apply(fuzz::settingIndex(call.pairs[i].name), call.pairs[i].value);
    }
    FUZZ_CHECK(failure.has_value() == expected.has_value());
    if (expected) {
      FUZZ_CHECK(*failure == expected->message);
      model.trace(0, Line{"Fehler 251 erzeugt." + expected->message + "\n", false});
    }
    probe(model);
    check(model);
  }
  reset();
  return 0;
}
