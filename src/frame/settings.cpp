#include "frame/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/error_catalogue.h"
#include "frame/settings_store.h"
#include "frame/tolma_exception.h"
#include "frame/trace_log.h"

namespace {

bool named(const char* name, const char* setting) { return std::strcmp(name, setting) == 0; }

constexpr const char* kSettingNames[] = {"ProxyServer", "ProxyPort", "ProxyUser",  "ProxyPwd",  "TraceFile",
                                         "TraceLevel",  "TargetIP",  "TargetFile", "TargetPort"};

bool isSettingName(const char* text) {
  for (const char* setting : kSettingNames) {
    if (text != nullptr && named(text, setting)) {
      return true;
    }
  }
  return false;
}

// The failure for a name that is not a setting name. Its text normally
// names it; but when a value is missing from the list, the pairs shift and
// values stand where names belong (a password among them), with setting
// names beside them in the value positions. Such a "name" is not shown,
// in the message or in the trace: the text gives its position instead.
TOLMAException unknownName(const char* name, const char* value, const char* previousValue, size_t position) {
  char message[100];
  if (isSettingName(value) || isSettingName(previousValue)) {
    std::snprintf(message, sizeof message,
                  "Der Parameter an Stelle %lu ist nicht bekannt (fehlt davor ein Name oder Wert?)",
                  static_cast<unsigned long>(position + 1));
  } else {
    std::snprintf(message, sizeof message, "Der Parameter %.50s ist nicht bekannt", name);
  }
  return TOLMAException(status_code::kInvalidParameter, message);
}

// Applies one pair; false when `name` is not a setting name.
bool applySetting(Settings& store, const char* name, const char* value) {
  if (named(name, "ProxyServer")) {
    store.proxyServer.assign(value);
  } else if (named(name, "ProxyPort")) {
    store.proxyPort.assign(value);
  } else if (named(name, "ProxyUser")) {
    store.proxyUser.assign(value);
  } else if (named(name, "ProxyPwd")) {
    store.proxyPwd.assign(value);
  } else if (named(name, "TraceFile")) {
    traceLog().open(value);
  } else if (named(name, "TraceLevel")) {
    traceLog().setLevel(value);
  } else if (named(name, "TargetIP")) {
    store.targetIP.assign(value);
  } else if (named(name, "TargetFile")) {
    store.targetFile.assign(value);
  } else if (named(name, "TargetPort")) {
    store.targetPort = static_cast<int32_t>(std::atoi(value));
  } else {
    return false;
  }
  return true;
}

}  // namespace

SettingsView currentSettings() { return settingsStore().view(); }

void applySettings(const char* const* pairs) {
  if (pairs == nullptr || pairs[0] == nullptr) {
    return;
  }
  settingsStore().update([pairs](Settings& store) {
    for (size_t i = 0; pairs[i] != nullptr; i += 2) {
      // The value is looked at before the name, so a trailing name of any
      // kind is reported as an odd count.
      const char* value = pairs[i + 1];
      if (value == nullptr) {
        throw TOLMAException(status_code::kInvalidParameter, "Anzahl der Parameter ist nicht gerade");
      }
      if (!applySetting(store, pairs[i], value)) {
        throw unknownName(pairs[i], value, i >= 2 ? pairs[i - 1] : nullptr, i);
      }
    }
  });
}
