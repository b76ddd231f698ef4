#include "coding/encrypt.h"
#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "send/nivra_make_send_xml.h"
#include "tolma.h"

extern "C" TOLMA_API char* TOLMA_CALL MakeVarnekXML(int* status, char* message, int* messageLength, const char* XML,
                                                    unsigned char* key, int* keyLength) {
  // The end line depends on the outcome, also when the caller passed no
  // status code.
  int ownCode = status_code::kUnnamed;
  const StatusArgs args = beginCall(status != nullptr ? status : &ownCode, message, messageLength);
  traceLog().write(0, "Aufruf: MakeVarnekXML\n");
  char* result = runGuarded(args, [&] {
    requireArgument(key, "key == NULL");
    requireArgument(keyLength, "keylen == NULL");
    // The key is made before the document is looked at, so the caller has
    // it even when the call then fails. Without a key nothing is encrypted.
    if (!makeSessionKey(key, keyLength)) {
      throw TOLMAException(status_code::kUnnamed, nullptr);
    }
    traceLog().write(0, "Beginn: MakeVarnekXML\n");
    return NivraMakeSendXML(args, XML, key, *keyLength);
  });
  if (*args.code == status_code::kOk) {
    traceLog().write(0, "Ende: MakeVarnekXML - kein Fehler\n");
  } else {
    traceLog().write(0, "Ende: MakeVarnekXML - Fehler!\n");
  }
  return result;
}
