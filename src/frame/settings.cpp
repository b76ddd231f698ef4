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

void applySetting(Settings& store, const char* name, const char* value) {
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
    char message[100];
    std::snprintf(message, sizeof message, "Der Parameter %.50s ist nicht bekannt", name);
    throw TOLMAException(status_code::kInvalidParameter, message);
  }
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
      applySetting(store, pairs[i], value);
    }
  });
}
