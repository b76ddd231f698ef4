#include "envelope/encrypt.h"
#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "send/nivra_make_send_xml.h"
#include "tolma.h"

extern "C" TOLMA_API char* TOLMA_CALL MakeVarnekXML(int* status, char* message, int* messageLength, const char* XML,
                                                    unsigned char* key, int* keyLength) {
  CallFrame frame(beginCall(status, message, messageLength), FrameRules().endLine("MakeVarnekXML"));
  traceLog().write(0, "Aufruf: MakeVarnekXML\n");
  return frame.run([&] {
    requireArgument(key, "key == NULL");
    requireArgument(keyLength, "keylen == NULL");
    // The key is made before the document is looked at, so the caller has
    // it even when the call then fails. Without a key nothing is encrypted.
    if (!makeSessionKey(key, keyLength)) {
      throw TOLMAException(status_code::kUnnamed, nullptr);
    }
    traceLog().write(0, "Beginn: MakeVarnekXML\n");
    return NivraMakeSendXML(frame.status(), XML, key, *keyLength);
  });
}
