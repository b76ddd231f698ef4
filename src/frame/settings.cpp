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

// The nine settings, compared in this order, each with how it takes its value.
struct Setting {
  const char* name;
  void (*apply)(Settings& store, const char* value);
};

constexpr Setting kSettings[] = {
    {"ProxyServer", [](Settings& store, const char* value) { store.proxyServer.assign(value); }},
    {"ProxyPort", [](Settings& store, const char* value) { store.proxyPort.assign(value); }},
    {"ProxyUser", [](Settings& store, const char* value) { store.proxyUser.assign(value); }},
    {"ProxyPwd", [](Settings& store, const char* value) { store.proxyPwd.assign(value); }},
    {"TraceFile", [](Settings&, const char* value) { traceLog().open(value); }},
    {"TraceLevel", [](Settings&, const char* value) { traceLog().setLevel(value); }},
    {"TargetIP", [](Settings& store, const char* value) { store.targetIP.assign(value); }},
    {"TargetFile", [](Settings& store, const char* value) { store.targetFile.assign(value); }},
    {"TargetPort",
     [](Settings& store, const char* value) { store.targetPort = static_cast<int32_t>(std::atoi(value)); }},
};

// The setting `text` names, or null (also for a null text).
const Setting* settingNamed(const char* text) {
  for (const Setting& setting : kSettings) {
    if (text != nullptr && named(text, setting.name)) {
      return &setting;
    }
  }
  return nullptr;
}

// The failure for a name that is not a setting name. Its text normally
// names it; but when a value is missing from the list, the pairs shift and
// values stand where names belong (a password among them), with setting
// names beside them in the value positions. Such a "name" is not shown,
// in the message or in the trace: the text gives its position instead.
TOLMAException unknownName(const char* name, const char* value, const char* previousValue, size_t position) {
  char message[100];
  if (settingNamed(value) != nullptr || settingNamed(previousValue) != nullptr) {
    std::snprintf(message, sizeof message,
                  "Der Parameter an Stelle %lu ist nicht bekannt (fehlt davor ein Name oder Wert?)",
                  static_cast<unsigned long>(position + 1));
  } else {
    std::snprintf(message, sizeof message, "Der Parameter %.50s ist nicht bekannt", name);
  }
  return TOLMAException(status_code::kInvalidParameter, message);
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
      const Setting* setting = settingNamed(pairs[i]);
      if (setting == nullptr) {
        throw unknownName(pairs[i], value, i >= 2 ? pairs[i - 1] : nullptr, i);
      }
      setting->apply(store, value);
    }
  });
}
