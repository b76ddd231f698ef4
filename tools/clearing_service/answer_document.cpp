#include "answer_document.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "service_codec.h"
#include "service_crypto.h"
#include "transport_payload.h"

namespace {

constexpr std::string_view kDataPartStart = "<DatenTeil>";
constexpr std::string_view kDataPartEnd = "</DatenTeil>";
constexpr std::string_view kFileEnd = "</Datei>";
constexpr size_t kLargeAnswerBytes = 6u << 20;
// How many times the largest filing the text of the data part or of the data
// supplier may be: text compresses well, and both are streamed, not held.
constexpr std::uint64_t kEchoedTextFactor = 16;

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
  const Return result = {30, "Die Meldung wurde abgelehnt: Pr\374fung der Summen fehlgeschlagen"};
  return refusal(returnCodeBlock(result, {{3012, "Summe der Positionen stimmt nicht"}}), result.text);
}

// The content between the first `start` and the `end` behind it.
bool elementContent(std::string_view text, std::string_view start, std::string_view end, std::string_view* content) {
  const size_t open = text.find(start);
  if (open == std::string_view::npos) {
    return false;
  }
  const size_t close = text.find(end, open + start.size());
  if (close == std::string_view::npos) {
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

// The gzip member of the answer text, which echoes the data supplier and the
// data part; both are inflated straight into it, never held whole.
std::string answerTextMember(const OpenedPart* supplier, const OpenedPart& data, FaultMode fault) {
  GzipWriter text(data.member.size() + 1024);
  text.add("<Quittung><Ergebnis>Die Daten wurden angenommen</Ergebnis><DatenLieferant>");
  if (supplier != nullptr) {
    writePlainText(*supplier, text);
  }
  text.add("</DatenLieferant><Eingang>");
  writePlainText(data, text);
  text.add("</Eingang>");
  if (fault == FaultMode::kLarge) {
    text.add(largeFiller());
  }
  text.add("</Quittung>");
  return text.finish();
}

}  // namespace

std::string answerFiling(std::string requestText, EVP_PKEY* key, FaultMode fault, std::uint64_t maxFiling) {
  const std::string_view request = requestText;
  const std::uint64_t echoedTextLimit = maxFiling * kEchoedTextFactor;
  const size_t partOpen = request.find(kDataPartStart);
  const size_t partClose = partOpen == std::string_view::npos
                               ? std::string_view::npos
                               : request.find(kDataPartEnd, partOpen + kDataPartStart.size());
  if (partClose == std::string_view::npos) {
    return refusal(1, "Der Datenteil fehlt");
  }
  const size_t partBegin = partOpen + kDataPartStart.size();
  OpenedPart data;
  std::string error;
  if (!openPart(request.substr(partBegin, partClose - partBegin), key, echoedTextLimit, &data, &error)) {
    return refusal(2, "Der Datenteil konnte nicht entschluesselt werden: " + error);
  }
  OpenedPart supplier;
  std::string_view sealedSupplier;
  const bool hasSupplier = elementContent(request, "<DatenLieferant>", "</DatenLieferant>", &sealedSupplier);
  if (hasSupplier && !openPart(sealedSupplier, key, echoedTextLimit, &supplier, &error)) {
    return refusal(3, "Der Datenlieferant konnte nicht entschluesselt werden: " + error);
  }
  // A transport key is a certificate text; an accepted filing's answer then
  // carries a payload enveloped for that certificate. Its text is read whole.
  openssl::Certificate transportCertificate;
  std::string_view sealedTransportKey;
  if (elementContent(request, "<TransportSchluessel>", "</TransportSchluessel>", &sealedTransportKey) &&
      !sealedTransportKey.empty()) {
    OpenedPart opened;
    if (!openPart(sealedTransportKey, key, maxFiling, &opened, &error)) {
      return refusal(4, "Der Transportschluessel konnte nicht entschluesselt werden: " + error);
    }
    transportCertificate = readCertificateText(plainText(opened), &error);
    if (!transportCertificate) {
      return refusal(4, "Der Transportschluessel ist kein Zertifikat: " + error);
    }
  }
  if (fault == FaultMode::kRefuse) {
    return checksFailed();
  }
  const auto writeSupplier = [&](GzipWriter& out) {
    if (hasSupplier) {
      writePlainText(supplier, out);
    }
  };
  std::string payloadElement;
  if (transportCertificate) {
    const std::string payload = sealPayload(noticeMember(writeSupplier), transportCertificate.get(), &error);
    if (payload.empty()) {
      return refusal(4, "Fuer den Transportschluessel kann nicht verschluesselt werden: " + error);
    }
    payloadElement = "<Nutzdaten>" + payload + "</Nutzdaten>";
  }

  // Only the request's header and its end go into the answer: they are kept,
  // the rest of the request is let go before the answer is sealed.
  const size_t fileEnd = request.substr(0, partBegin).find(kFileEnd);
  const size_t blockAt = fileEnd != std::string_view::npos ? fileEnd + kFileEnd.size() : partOpen;
  const std::string headBeforeBlock(request.substr(0, blockAt));
  const std::string headBehindBlock(request.substr(blockAt, partBegin - blockAt));
  const std::string tail(request.substr(partClose));
  std::string().swap(requestText);

  std::string sealed;
  if (fault == FaultMode::kEmptyPart) {
    // The receipt is left out: the data part stays empty.
  } else if (fault == FaultMode::kBrokenPart) {
    sealed = encodeBase64Lines("this is no PKCS#7 structure, only bytes that decode from Base64");
  } else {
    std::string sessionKey = data.sessionKey;
    if (fault == FaultMode::kWrongKey) {
      for (char& byte : sessionKey) {
        byte = static_cast<char>(byte ^ 0x5a);
      }
    }
    std::string member = answerTextMember(hasSupplier ? &supplier : nullptr, data, fault);
    std::string().swap(data.member);
    sealed = sealAnswerMember(std::move(member), sessionKey);
  }

  // The header of the request, a return-code block behind its "</Datei>"
  // (or in front of the data part when it has none) and the payload directly
  // behind the block, the new data part, the rest of the request.
  const std::string block = returnCodeBlock(0, "Die Daten wurden angenommen") + payloadElement;
  std::string answer;
  answer.reserve(headBeforeBlock.size() + block.size() + headBehindBlock.size() + sealed.size() + tail.size());
  answer.append(headBeforeBlock).append(block).append(headBehindBlock).append(sealed).append(tail);
  return answer;
}
