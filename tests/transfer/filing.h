#pragma once

#include <string>

#include "support/tolma_library.h"

// A filing as an application prepares it: NivraMakeVarnekXML around the
// data part, then MakeVarnekXML for the sending document and its key.
struct Filing {
  std::string sendingDocument;
  unsigned char key[24] = {};
  int keyLength = 0;
};
// transportKey: the text of the transport-key element, or null for none.
Filing prepareFiling(const std::string& dataPart, const std::string& supplier = "Musterfirma GmbH",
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
