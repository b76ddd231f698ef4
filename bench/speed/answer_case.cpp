#include <stdexcept>

#include "answer_floor.h"
#include "answers.h"
#include "cases.h"
#include "filings.h"
#include "library_calls.h"

CaseResult measureAnswer(const BareCrypto& crypto, std::size_t size, const TimingPlan& plan) {
  const std::string answer = answerDocument(monthlyReport(size), kAnswerSessionKey, sizeof kAnswerSessionKey);
  const unsigned char* key = kAnswerSessionKey;
  const int keyLength = static_cast<int>(sizeof kAnswerSessionKey);
  if (readAnswerOnce(answer, key, keyLength, true) != answerFloor(crypto, answer, key)) {
    throw std::runtime_error("the library's answer reading and the floor differ at " + std::to_string(size) + " bytes");
  }
  CaseResult result;
  result.timing = timeAlternating([&] { readAnswerOnce(answer, key, keyLength, false); },
                                  [&] { answerFloor(crypto, answer, key); }, plan);
  return result;
}
