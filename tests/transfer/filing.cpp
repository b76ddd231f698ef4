#include "filing.h"

#include <gtest/gtest.h>

Filing prepareFiling(const std::string& dataPart, const std::string& supplier, const char* transportKey) {
  const std::string xml = "<Anmeldung><DatenTeil>" + dataPart + "</DatenTeil></Anmeldung>";
  Status built;
  Result document(TOLMA_FN(NivraMakeVarnekXML)(&built.code, built.message(), &built.length, xml.c_str(),
                                               "Anmeldung", "UStVA", "send-NoSig", "700000004", "74931",
                                               supplier.c_str(), transportKey));
  EXPECT_EQ(built.code, 0) << built.text();
  Filing filing;
  Status sent;
  Result sending(TOLMA_FN(MakeVarnekXML)(&sent.code, sent.message(), &sent.length, document.get(), filing.key,
                                         &filing.keyLength));
  EXPECT_EQ(sent.code, 0) << sent.text();
  filing.sendingDocument = sending.text();
  return filing;
}

TransferOutcome transfer(const Filing& filing) {
  Status status;
  Result answer(TOLMA_FN(NivraTransfer)(&status.code, status.message(), &status.length,
                                        filing.sendingDocument.c_str(), filing.key, &filing.keyLength));
  TransferOutcome outcome;
  outcome.code = status.code;
  outcome.message = status.text();
  outcome.null = answer.isNull();
  outcome.text = answer.text();
  return outcome;
}

void targetService(const std::string& host, int port) {
  const std::string portText = std::to_string(port);
  const Status status =
      initSettings({"TargetIP", host.c_str(), "TargetPort", portText.c_str(), "TargetFile", "/Varnek2/EMS"});
  ASSERT_EQ(status.code, 0);
}
