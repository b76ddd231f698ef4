/*
 * Judges the results of exported calls made while allocations are refused, and gives each finding
 * as text, empty when nothing is wrong. sameResultOr compares against one fixed result; the
 * document checks serve output that has to be opened first. These cut the parts out of the output,
 * put them back into the input to show that the rest is unchanged, and then open each part through
 * partProblem.
 */
#include "alloc_failure/export_checks.h"

#include <utility>

#include "support/document_text.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"

OutcomeCheck sameResultOr(const std::string& expected, FailedResult onFailure, std::vector<int> stepCodes) {
  // The lambda holds its own copies of the expected text and the codes, since it runs after this
  // function has returned.
  return [expected, onFailure, stepCodes = std::move(stepCodes)](
             const CallOutcome& outcome, const FailingAllocatorReport& report, bool* stepCode) -> std::string {
    if (outcome.code != 0) {
      return exhaustedHeapProblem(outcome, report, onFailure, stepCodes, stepCode);
    }
    if (!outcome.message.empty()) {
      return "success with a message";
    }
    return outcome.text == expected ? "" : "completed with another result";
  };
}

std::string transferDocument(const char* transportKey) {
  const auto make = TOLMA_FN(NivraMakeVarnekXML);
  RawCall raw;
  raw.reset();
  raw.result = make(&raw.code, raw.message, &raw.length, kApplicationXml.c_str(), "Meldung", "Monatsbericht",
                    "send-Offen", "482913706", "48213", kSupplier.c_str(), transportKey);
  // The text is copied before FreeMemory releases the result; a failed call gives an empty
  // document.
  const std::string document = raw.code == 0 && raw.result != nullptr ? raw.result : "";
  TOLMA_FN(FreeMemory)(&raw.result);
  return document;
}

std::string partProblem(const std::string& name, const std::string& part, const std::string& text,
                        const std::string& key) {
  const Opening opened = openAsRecipient(part);
  if (!opened.problem.empty()) {
    return name + ": " + opened.problem;
  }
  // The key is compared before the text, so a wrong key is what gets reported when both differ.
  if (opened.sessionKey != key) {
    return name + ": the recipient gets another key than the caller";
  }
  return opened.text == text ? "" : name + ": opens to another text";
}

std::string sendingDocumentProblem(const std::string& document, const std::string& sending, const std::string& key) {
  const std::string supplier = between(sending, "<DatenLieferant>", "</DatenLieferant>");
  const std::string size = between(sending, "<DatenGroesse>", "</DatenGroesse>");
  const std::string transportKey = between(sending, "<TransportSchluessel>", "</TransportSchluessel>");
  const std::string data = between(sending, "<DatenTeil>", "</DatenTeil>");
  std::string rebuilt = withContent(document, "DatenLieferant", supplier);
  rebuilt = withContent(rebuilt, "DatenGroesse", size);
  rebuilt = withContent(rebuilt, "TransportSchluessel", transportKey);
  rebuilt = withContent(rebuilt, "DatenTeil", data);
  // With the four parts carried over, a difference that remains lies outside them.
  if (rebuilt != sending) {
    return "the document around the parts changed";
  }
  // DatenGroesse counts the data part as it stands in the sending document, not its opened text:
  // 200 characters between the tags need "200".
  if (size != std::to_string(data.size())) {
    return "the data size is not the length of the data part";
  }
  for (const std::string& problem : {partProblem("data supplier", supplier, kSupplier, key),
                                     partProblem("transport key", transportKey, kTransportKey, key),
                                     partProblem("data part", data, kDataPart, key)}) {
    if (!problem.empty()) {
      return problem;
    }
  }
  return "";
}

std::string sigUserDocumentProblem(const std::string& encoded, const std::string& key) {
  const std::string part = between(encoded, "<SigUser>", "</SigUser>");
  // Only the content of SigUser may differ from the input.
  if (withContent(kSigUserDocument, "SigUser", part) != encoded) {
    return "the document around the block changed";
  }
  return partProblem("signature user", part, kSigUserBlock, key);
}
