#include "filing.h"

#include <gtest/gtest.h>

const char kSupplier[] = "Gebr\374der K\374hn & S\366hne OHG";
const char kSupplierEscaped[] = "Gebr\374der K\374hn &amp; S\366hne OHG";

Filing prepareFiling(const std::string& dataPart, const std::string& supplier, const char* transportKey) {
  const std::string xml = "<Monatsbericht><DatenTeil>" + dataPart + "</DatenTeil></Monatsbericht>";
  Status built;
  Result document(TOLMA_FN(NivraMakeVarnekXML)(&built.code, built.message(), &built.length, xml.c_str(), "Meldung",
                                               "Monatsbericht", "send-Auth", "482913706", "48213", supplier.c_str(),
                                               transportKey));
  EXPECT_EQ(built.code, 0) << built.text();
  Filing filing;
  Status sealed;
  Result sending(TOLMA_FN(MakeVarnekXML)(&sealed.code, sealed.message(), &sealed.length, document.get(), filing.key,
                                         &filing.keyLength));
  EXPECT_EQ(sealed.code, 0) << sealed.text();
  Status signedUser;
  Result signedDocument(TOLMA_FN(EncodeSigUser)(&signedUser.code, signedUser.message(), &signedUser.length,
                                                sending.get(), filing.key, &filing.keyLength));
  EXPECT_EQ(signedUser.code, 0) << signedUser.text();
  filing.sendingDocument = signedDocument.text();
  return filing;
}

TransferOutcome transfer(const Filing& filing) {
  Status status;
  Result answer(TOLMA_FN(NivraTransfer)(&status.code, status.message(), &status.length, filing.sendingDocument.c_str(),
                                        filing.key, &filing.keyLength));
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
