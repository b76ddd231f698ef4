#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/settings.h"
#include "tolma.h"

extern "C" TOLMA_API void TOLMA_CALL NivraInit(int* status, char* message, int* messageLength,
                                               const char* const* pairs) {
  CallFrame frame(beginCall(status, message, messageLength));
  frame.run([&] { applySettings(pairs); });
}
