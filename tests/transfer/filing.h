#pragma once

#include <string>

#include "support/tolma_library.h"

// The made-up data supplier of the filings, ISO-8859-15 bytes, and as the
// documents carry it (escaped for XML).
extern const char kSupplier[];
extern const char kSupplierEscaped[];

// A filing as an application prepares it: NivraMakeVarnekXML around the
// data part (operation send-Auth), then MakeVarnekXML for the sending
// document and its key, and EncodeSigUser for the signature-user block.
struct Filing {
  std::string sendingDocument;
  unsigned char key[24] = {};
  int keyLength = 0;
};
// transportKey: the text of the transport-key element, or null for none.
Filing prepareFiling(const std::string& dataPart, const std::string& supplier = kSupplier,
                     const char* transportKey = nullptr);

// What NivraTransfer gave back for one call.
struct TransferOutcome {
  int code = -1;
  std::string message;
  bool null = true;
  std::string text;
};
TransferOutcome transfer(const Filing& filing);

// Points the library at host:port with the path "/Varnek2/EMS".
void targetService(const std::string& host, int port);
