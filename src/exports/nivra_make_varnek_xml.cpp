#include "document/transfer_document.h"
#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "tolma.h"

extern "C" TOLMA_API char* TOLMA_CALL NivraMakeVarnekXML(int* status, char* message, int* messageLength,
                                                         const char* XML, const char* verfahren, const char* datenart,
                                                         const char* vorgang, const char* testmerker,
                                                         const char* herstellerid, const char* datenLieferant,
                                                         const char* transportSchluessel) {
  CallFrame frame(beginCall(status, message, messageLength),
                  FrameRules().returnLine("NivraMakeVarnekXML", 0).withResultText());
  traceLog().write(0, "Aufruf: NivraMakeVarnekXML\n");
  return frame.run([&] {
    requireArgument(XML, "XML == NULL");
    requireArgument(verfahren, "verfahren == NULL");
    requireArgument(datenart, "datenart == NULL");
    requireArgument(vorgang, "vorgang == NULL");
    requireArgument(testmerker, "testmerker == NULL");
    requireArgument(herstellerid, "herstellerid == NULL");
    requireArgument(datenLieferant, "datenLieferant == NULL");
    const TransferHeader header{verfahren,      datenart,           vorgang, testmerker, herstellerid,
                                datenLieferant, transportSchluessel};
    return resultCopy(buildTransferDocument(header, XML).text());
  });
}
