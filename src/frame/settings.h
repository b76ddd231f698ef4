#pragma once

#include <cstdint>

#include "frame/tolma_string.h"

// The values the application gives through NivraInit. A value stays until a
// later call names the same setting or the library is unloaded.
struct Settings {
  TOLMAString proxyServer;
  TOLMAString proxyPort;
  TOLMAString proxyUser;
  TOLMAString proxyPwd;
  TOLMAString targetIP;
  TOLMAString targetFile;
  int32_t targetPort = 0;
};

// The process-wide settings, constructed when the library is loaded.
Settings& settings();

// Applies name/value pairs in order, up to a null name. Throws
// TOLMAException 251 for a name without a value or an unknown name; the
// pairs before it stay in force.
void applySettings(const char* const* pairs);
