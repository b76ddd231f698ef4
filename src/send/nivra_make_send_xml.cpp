#include "send/nivra_make_send_xml.h"

#include "coding/session_cipher.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "send/send_document.h"

char* NivraMakeSendXML(const StatusArgs& status, const char* XML, const unsigned char* key, int32_t keyLength) {
  PendingResult result;
  try {
    registerSessionCipher();
    traceLog().write(0, "Aufruf: NivraMakeSendXML\n");
    requireArgument(XML, "XML == NULL");
    result = PendingResult(buildSendDocument(XML, key, keyLength));
    reportStatus(status, status_code::kOk, nullptr);
  } catch (const TOLMAException& failure) {
    return failure.report(status);
  } catch (...) {
    reportStatus(status, status_code::kUnnamed, nullptr);
    result = PendingResult();
  }
  traceLog().write(0, "Return von NivraMakeSendXML\n");
  traceLog().write(9, "%s\n", result.text());
  return result.handOver();
}
