#include "send/nivra_make_send_xml.h"

#include "envelope/session_cipher.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "send/send_document.h"

char* NivraMakeSendXML(const StatusArgs& status, const char* XML, const unsigned char* key, int32_t keyLength) {
  CallFrame frame(status, FrameRules::innerStep("NivraMakeSendXML"));
  return frame.run([&] {
    registerSessionCipher();
    traceLog().write(0, "Aufruf: NivraMakeSendXML\n");
    requireArgument(XML, "XML == NULL");
    return resultBlock(buildSendDocument(XML, key, keyLength));
  });
}
