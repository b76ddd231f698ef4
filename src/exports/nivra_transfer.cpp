#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/settings.h"
#include "frame/trace_log.h"
#include "tolma.h"
#include "transfer/read_transfer_xml.h"
#include "transfer/send_transfer.h"

extern "C" TOLMA_API char* TOLMA_CALL NivraTransfer(int* status, char* message, int* messageLength,
                                                    const char* XML, const unsigned char* key,
                                                    const int* keyLength) {
  const StatusArgs args = beginCall(status, message, messageLength);
  // The settings as they stand now serve the whole call.
  const SettingsView settings = currentSettings();
  traceLog().write(0, "Aufruf: NivraTransfer\n");
  // Arguments are checked before anything is sent; a refused call returns
  // the empty string like every other failure of the frame.
  bool argumentsValid = false;
  char* refused = runGuarded(args, [&]() -> char* {
    requireArgument(XML, "XML == NULL");
    requireArgument(key, "key == NULL");
    requireArgument(keyLength, "keylen == NULL");
    argumentsValid = true;
    return nullptr;
  });
  if (!argumentsValid) {
    return refused;
  }
  const int remembered = messageLength != nullptr ? *messageLength : 0;
  char* raw = sendTransferXML(args, *settings, XML);
  if (raw == nullptr) {
    return nullptr;  // a failed send; the status arguments describe it
  }
  if (messageLength != nullptr) {
    *messageLength = remembered;
  }
  char* result = NivraReadTransferXML(args, raw, key, *keyLength);
  freeResult(&raw);
  return result;
}
