#include <cstdio>

#include "cases.h"
#include "library_calls.h"
#include "send_floor.h"

CaseResult measureSend(const BareCrypto& crypto, const std::string& transferDocument, const TimingPlan& plan) {
  const SendParts parts = sendPartsOf(transferDocument);
  const SendFloorResult sealed = sendFloor(crypto, parts);
  CaseResult result;
  result.timing = timeAlternating([&] { sendOnce(transferDocument); }, [&] { sendFloor(crypto, parts); }, plan);
  char note[64];
  std::snprintf(note, sizeof note, "gzip ratio %.1fx",
                static_cast<double>(parts.dataPart.size()) / static_cast<double>(sealed.deflatedDataPart));
  result.note = note;
  return result;
}
