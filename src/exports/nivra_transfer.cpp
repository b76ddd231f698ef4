#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/settings.h"
#include "frame/trace_log.h"
#include "tolma.h"
#include "transfer/send_transfer.h"

extern "C" TOLMA_API char* TOLMA_CALL NivraTransfer(int* status, char* message, int* messageLength, const char* XML,
                                                    const unsigned char* key, const int* keyLength) {
  CallFrame frame(beginCall(status, message, messageLength));
  // The settings as they stand now serve the whole call.
  const SettingsView settings = currentSettings();
  traceLog().write(0, "Aufruf: NivraTransfer\n");
  // Arguments are checked before anything is sent; a refused call returns
  // the empty string like every other failure of the frame.
  return frame.run([&] {
    requireArgument(XML, "XML == NULL");
    requireArgument(key, "key == NULL");
    requireArgument(keyLength, "keylen == NULL");
    return transferFiling(frame.status(), *settings, XML, key, *keyLength);
  });
}
