#pragma once

#include <cstdint>
#include <memory>

#include "frame/tolma_string.h"

// The values the application gives through NivraInit. A value stays until a
// later call names the same setting or the library is unloaded. The proxy
// credentials are secret strings: every copy of the settings, and every
// value replaced or emptied, is wiped before its memory is given back.
struct Settings {
  TOLMAString proxyServer;
  TOLMAString proxyPort;
  TOLMAString proxyUser{Secrecy::kSecret};
  TOLMAString proxyPwd{Secrecy::kSecret};
  TOLMAString targetIP;
  TOLMAString targetFile;
  int32_t targetPort = 0;
};

// One consistent view of the settings. A call takes it at its start and
// reads only it, so that a NivraInit running meanwhile never shows it an
// empty or half-written value; the change takes effect for later calls.
using SettingsView = std::shared_ptr<const Settings>;
SettingsView currentSettings();

// Applies name/value pairs in order, up to a null name. Throws
// TOLMAException 251 for a name without a value or an unknown name; the
// pairs before it stay in force. Calls from several threads apply one after
// the other; each publishes its values as one new view when it ends.
void applySettings(const char* const* pairs);
