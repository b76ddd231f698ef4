#include "frame/settings.h"
#include "frame/trace_log.h"

// The process-wide objects: constructed when the library is loaded (empty
// settings, tracing off at level 0) and destroyed when it is unloaded, which
// closes the trace file. Both live in this one unit, so their order is fixed.
namespace {
Settings gSettings;
TraceLog gTraceLog;
}  // namespace

Settings& settings() { return gSettings; }
TraceLog& traceLog() { return gTraceLog; }
