#include <stdexcept>

#include "answer_floor.h"
#include "cases.h"
#include "library_calls.h"
#include "post_floor.h"
#include "support/document_text.h"

CaseResult measureTransfer(const BareCrypto& crypto, const std::string& transferDocument, const std::string& url,
                           const TimingPlan& plan) {
  const Sending sending = makeSending(transferDocument);
  const auto bareTransfer = [&] {
    std::string raw;
    postFloor(url, sending.document, &raw);
    return answerFloor(crypto, raw, sending.key);
  };
  // The service answers the same filing with the same data part (its
  // transport-key payload is enveloped afresh each time).
  const std::string expected = elementContent(bareTransfer(), "DatenTeil");
  if (elementContent(transferOnce(sending, true), "DatenTeil") != expected) {
    throw std::runtime_error("the library's transfer and the floor read different data parts");
  }
  CaseResult result;
  result.timing = timeAlternating([&] { transferOnce(sending, false); }, [&] { bareTransfer(); }, plan);
  return result;
}
