// NivraInit's settings arrays decoded from a fuzz input, and the documented
// outcome of one: pairs apply in order; the first pair with a null value or
// an unknown name fails with 251 and its message (which names it, or only
// its position when a setting name stands beside it in a value position),
// and nothing behind it is read. TraceFile values are always one of the fixed choices of
// trace_files.h, whatever the input says.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "input_reader.h"

namespace fuzz {

constexpr int kSettingCount = 9;
extern const char* const kSettingNames[kSettingCount];
enum Setting {
  kProxyServer,
  kProxyPort,
  kProxyUser,
  kProxyPwd,
  kTraceFile,
  kTraceLevel,
  kTargetIP,
  kTargetFile,
  kTargetPort
};
// The setting `name` names (exactly, case included), or -1.
int settingIndex(const std::string& name);

struct SettingPair {
  std::string name;
  bool hasValue;  // false: a null pointer in the value position
  std::string value;
};

struct SettingsCall {
  bool nullArray = false;  // the array pointer itself is null
  std::vector<SettingPair> pairs;
  // Pairs stand behind the terminating null; the library must not read them.
  bool ghosts = false;
  // The array as the library reads it (empty for a null array); it points
  // into this object.
  std::vector<const char*> array() const;
  const char* const* pointer(std::vector<const char*>& array) const { return nullArray ? nullptr : array.data(); }
};

// The ghost pairs' values, which must never take effect.
constexpr const char* kGhostUser = "unread";

// What values the settings that reach the network may take: any text, or
// (for a target that sends) only the empty text and 127.0.0.1 for
// ProxyServer and TargetIP.
enum class NetworkValues { kAny, kLoopbackOnly };

// Reads pairs up to an end token, the end of the input or 16 pairs. Each
// token is one byte (low three bits: what follows) and its texts.
SettingsCall readSettingsCall(InputReader& in, NetworkValues network);

struct SettingsFailure {
  size_t pair;  // index of the failing pair
  std::string message;
};
std::optional<SettingsFailure> firstFailure(const SettingsCall& call);

}  // namespace fuzz
