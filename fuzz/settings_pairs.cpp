#include "settings_pairs.h"

#include <cctype>

#include "trace_files.h"

namespace fuzz {

const char* const kSettingNames[kSettingCount] = {"ProxyServer", "ProxyPort", "ProxyUser",  "ProxyPwd",  "TraceFile",
                                                  "TraceLevel",  "TargetIP",  "TargetFile", "TargetPort"};

int settingIndex(const std::string& name) {
  for (int i = 0; i < kSettingCount; ++i)
    if (name == kSettingNames[i]) return i;
  return -1;
}

namespace {

constexpr size_t kMostPairs = 16;

std::string withCase(const std::string& name, int variant) {
  std::string out = name;
  for (char& c : out) {
    const int folded = variant == 0 ? std::tolower(static_cast<unsigned char>(c))
                                    : std::toupper(static_cast<unsigned char>(c));
    c = static_cast<char>(folded);
  }
  if (variant == 2) out = name + "x";
  return out;
}

// The value the pair may carry: never a fuzzed trace file path, and for a
// sending target never a host beyond loopback.
std::string safeValue(const std::string& name, const std::string& value, NetworkValues network) {
  if (name == kSettingNames[kTraceFile]) {
    return value.empty() ? std::string() : std::string(traceFileChoice(static_cast<unsigned char>(value[0])));
  }
  if (network == NetworkValues::kLoopbackOnly &&
      (name == kSettingNames[kProxyServer] || name == kSettingNames[kTargetIP])) {
    return value.empty() ? std::string() : std::string("127.0.0.1");
  }
  return value;
}

}  // namespace

SettingsCall readSettingsCall(InputReader& in, NetworkValues network) {
  SettingsCall call;
  while (!in.empty() && call.pairs.size() < kMostPairs) {
    const int token = in.byte();
    const int kind = token % 8;
    const int pick = token >> 3;
    SettingPair pair{kSettingNames[pick % kSettingCount], true, std::string()};
    if (kind == 7) {  // the end of the array
      call.nullArray = call.pairs.empty() && (pick & 1) != 0;
      call.ghosts = (pick & 2) != 0;
      return call;
    }
    if (kind == 4) {
      pair.name = in.text();  // any name, also one that happens to be a setting
    } else if (kind == 5) {
      pair.name = withCase(pair.name, pick / kSettingCount % 3);
    } else if (kind == 6) {
      if (pick >= 27) pair.name = in.text();
      pair.hasValue = false;
    }
    if (pair.hasValue) pair.value = safeValue(pair.name, in.text(), network);
    call.pairs.push_back(pair);
  }
  return call;
}

std::vector<const char*> SettingsCall::array() const {
  std::vector<const char*> out;
  if (nullArray) return out;
  for (const SettingPair& pair : pairs) {
    out.push_back(pair.name.c_str());
    out.push_back(pair.hasValue ? pair.value.c_str() : nullptr);
  }
  out.push_back(nullptr);
  if (ghosts) {
    for (const char* ghost : {kSettingNames[kProxyUser], kGhostUser, kSettingNames[kTargetPort], "1"}) {
      out.push_back(ghost);
    }
    out.push_back(nullptr);
  }
  return out;
}

std::optional<SettingsFailure> firstFailure(const SettingsCall& call) {
  for (size_t i = 0; i < call.pairs.size(); ++i) {
    const SettingPair& pair = call.pairs[i];
    if (!pair.hasValue) return SettingsFailure{i, "Anzahl der Parameter ist nicht gerade"};
    if (settingIndex(pair.name) < 0) {
      // Beside a setting name in a value position the "name" may be a
      // shifted value: it is named by its position instead.
      const bool shifted = settingIndex(pair.value) >= 0 || (i > 0 && settingIndex(call.pairs[i - 1].value) >= 0);
      if (shifted) {
        return SettingsFailure{i, "Der Parameter an Stelle " + std::to_string(2 * i + 1) +
                                      " ist nicht bekannt (fehlt davor ein Name oder Wert?)"};
      }
      return SettingsFailure{i, "Der Parameter " + pair.name.substr(0, 50) + " ist nicht bekannt"};
    }
  }
  return std::nullopt;
}

}  // namespace fuzz
