#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/settings.h"
#include "tolma.h"

extern "C" TOLMA_API void TOLMA_CALL NivraInit(int* status, char* message, int* messageLength,
                                               const char* const* pairs) {
  const StatusArgs args = beginCall(status, message, messageLength);
  runGuardedWithoutResult(args, [&] {
    applySettings(pairs);
    reportStatus(args, status_code::kOk, nullptr);
  });
}
