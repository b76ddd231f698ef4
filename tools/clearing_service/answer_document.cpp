#include "answer_document.h"

#include <cstdio>
#include <vector>

#include "service_codec.h"
#include "service_crypto.h"
#include "transport_payload.h"

namespace {

const std::string kDataPartStart = "<DatenTeil>";
const std::string kDataPartEnd = "</DatenTeil>";
const std::string kFileEnd = "</Datei>";
constexpr size_t kLargeAnswerBytes = 6u << 20;

// One code and text of a return-code block.
struct Return {
  int code;
  std::string text;
};

std::string codeAndText(const Return& entry) {
  return "<Code>" + std::to_string(entry.code) + "</Code><Text>" + entry.text + "</Text>";
}

// "<RC><Rueckgabe>...</Rueckgabe><Stack>...</Stack>...</RC>": the result, then
// one stack entry each.
std::string returnCodeBlock(const Return& result, const std::vector<Return>& stack) {
  std::string block = "<RC><Rueckgabe>" + codeAndText(result) + "</Rueckgabe>";
  for (const Return& entry : stack) {
    block += "<Stack>" + codeAndText(entry) + "</Stack>";
  }
  return block + "</RC>";
}

// A block whose single stack entry is code 0 with no text.
std::string returnCodeBlock(int code, const std::string& text) { return returnCodeBlock({code, text}, {{0, ""}}); }

// A document of its own with the return-code block and an empty data part.
std::string refusal(const std::string& block, const std::string& reason) {
  std::fprintf(stderr, "clearing_service: filing refused: %s\n", reason.c_str());
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Varnek><TransferHeader version=\"8\">" + block +
         "</TransferHeader><DatenTeil></DatenTeil></Varnek>";
}

std::string refusal(int code, const std::string& reason) { return refusal(returnCodeBlock(code, reason), reason); }

// The answer of --fault refuse: a filing that opened but failed the checks.
std::string checksFailed() {
  const Return result = {30, "Die Meldung wurde abgelehnt: Pr\xfc" "fung der Summen fehlgeschlagen"};
  return refusal(returnCodeBlock(result, {{3012, "Summe der Positionen stimmt nicht"}}), result.text);
}

// The content between the first `start` and the `end` behind it.
bool elementContent(const std::string& text, const std::string& start, const std::string& end,
                    std::string* content) {
  const size_t open = text.find(start);
  if (open == std::string::npos) {
    return false;
  }
  const size_t close = text.find(end, open + start.size());
  if (close == std::string::npos) {
    return false;
  }
  *content = text.substr(open + start.size(), close - open - start.size());
  return true;
}

std::string largeFiller() {
  std::string filler;
  filler.reserve(kLargeAnswerBytes + 64);
  for (size_t line = 0; filler.size() < kLargeAnswerBytes; ++line) {
    filler += "<Zeile>" + std::to_string(line) + "</Zeile>\n";
  }
  return filler;
}

}  // namespace

std::string answerFiling(const std::string& request, EVP_PKEY* key, FaultMode fault) {
  const size_t partOpen = request.find(kDataPartStart);
  const size_t partClose =
      partOpen == std::string::npos ? std::string::npos : request.find(kDataPartEnd, partOpen + kDataPartStart.size());
  if (partClose == std::string::npos) {
    return refusal(1, "Der Datenteil fehlt");
  }
  const size_t partBegin = partOpen + kDataPartStart.size();
  OpenedPart data;
  std::string error;
  if (!openPart(request.substr(partBegin, partClose - partBegin), key, &data, &error)) {
    return refusal(2, "Der Datenteil konnte nicht entschluesselt werden: " + error);
  }
  std::string supplier;
  std::string sealedSupplier;
  if (elementContent(request, "<DatenLieferant>", "</DatenLieferant>", &sealedSupplier)) {
    OpenedPart opened;
    if (!openPart(sealedSupplier, key, &opened, &error)) {
      return refusal(3, "Der Datenlieferant konnte nicht entschluesselt werden: " + error);
    }
    supplier = opened.text;
  }
  // A transport key is a certificate text; an accepted filing's answer then
  // carries a payload enveloped for that certificate.
  openssl::Certificate transportCertificate;
  std::string sealedTransportKey;
  if (elementContent(request, "<TransportSchluessel>", "</TransportSchluessel>", &sealedTransportKey) &&
      !sealedTransportKey.empty()) {
    OpenedPart opened;
    if (!openPart(sealedTransportKey, key, &opened, &error)) {
      return refusal(4, "Der Transportschluessel konnte nicht entschluesselt werden: " + error);
    }
    transportCertificate = readCertificateText(opened.text, &error);
    if (!transportCertificate) {
      return refusal(4, "Der Transportschluessel ist kein Zertifikat: " + error);
    }
  }
  if (fault == FaultMode::kRefuse) {
    return checksFailed();
  }
  std::string payloadElement;
  if (transportCertificate) {
    const std::string payload = sealPayload(noticeText(supplier), transportCertificate.get(), &error);
    if (payload.empty()) {
      return refusal(4, "Fuer den Transportschluessel kann nicht verschluesselt werden: " + error);
    }
    payloadElement = "<Nutzdaten>" + payload + "</Nutzdaten>";
  }

  std::string text = "<Quittung><Ergebnis>Die Daten wurden angenommen</Ergebnis><DatenLieferant>" + supplier +
                     "</DatenLieferant><Eingang>" + data.text + "</Eingang>";
  if (fault == FaultMode::kLarge) {
    text += largeFiller();
  }
  text += "</Quittung>";

  std::string sealed;
  if (fault == FaultMode::kBrokenPart) {
    sealed = encodeBase64Lines("this is no PKCS#7 structure, only bytes that decode from Base64");
  } else {
    std::string sessionKey = data.sessionKey;
    if (fault == FaultMode::kWrongKey) {
      for (char& byte : sessionKey) {
        byte = static_cast<char>(byte ^ 0x5a);
      }
    }
    sealed = sealAnswerPart(text, sessionKey);
  }

  // The header of the request, a return-code block behind its "</Datei>"
  // (or in front of the data part when it has none) and the payload directly
  // behind the block, the new data part.
  std::string head = request.substr(0, partBegin);
  const size_t fileEnd = head.find(kFileEnd);
  const size_t blockAt = fileEnd != std::string::npos ? fileEnd + kFileEnd.size() : partOpen;
  head.insert(blockAt, returnCodeBlock(0, "Die Daten wurden angenommen") + payloadElement);
  return head + sealed + request.substr(partClose);
}
