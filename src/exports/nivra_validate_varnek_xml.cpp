#include "document/validation_answer.h"
#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "tolma.h"

extern "C" TOLMA_API char* TOLMA_CALL NivraValidateVarnekXML(int* status, char* message, int* messageLength,
                                                             const char* XML) {
  CallFrame frame(beginCall(status, message, messageLength));
  traceLog().write(0, "Aufruf: NivraValidateVarnekXML\n");
  return frame.run([&] {
    requireArgument(XML, "XML == NULL");
    return resultCopy(buildValidationAnswer(XML).text());
  });
}
