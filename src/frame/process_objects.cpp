#include "frame/settings_store.h"
#include "frame/trace_log.h"

// The process-wide objects: constructed when the library is loaded (empty
// settings, tracing off at level 0) and destroyed when it is unloaded, which
// closes the trace file. Both live in this one unit, so their order is fixed.
namespace {
SettingsStore gSettingsStore;
TraceLog gTraceLog;
}  // namespace

SettingsStore& settingsStore() { return gSettingsStore; }
TraceLog& traceLog() { return gTraceLog; }
