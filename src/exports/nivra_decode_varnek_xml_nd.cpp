#include "envelope/session_cipher.h"
#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "tolma.h"
#include "transportkey/transport_key_decode.h"

extern "C" TOLMA_API char* TOLMA_CALL NivraDecodeVarnekXML_ND(int* status, char* message, int* messageLength,
                                                              const char* XML, const char* cert, const char* key) {
  // The content cipher is registered before anything else, the trace included.
  registerSessionCipher();
  CallFrame frame(
      beginCall(status, message, messageLength),
      FrameRules().returnLine("NivraDecodeVarnekXML_ND", 9).failingWith(FailedResult::kEmptyStringAskedTwice));
  traceLog().write(0, "Aufruf: NivraDecodeVarnekXML_ND\n");
  return frame.run([&] {
    requireArgument(XML, "XML == NULL");
    requireArgument(cert, "cert == NULL");
    requireArgument(key, "key == NULL");
    return resultCopy(decodeWithTransportKey(XML, cert, key).text());
  });
}
