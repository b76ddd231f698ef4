#include "document/transfer_document.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "document/escape_xml.h"
#include "frame/error_catalogue.h"
#include "frame/tolma_exception.h"

#ifndef TOLMA_NAMESPACE_URI
#error "TOLMA_NAMESPACE_URI must be set by the build"
#endif

namespace {

constexpr int32_t kBuilderReserve = 5000;

bool hasSignatureUserBlock(const char* vorgang) {
  return std::strcmp(vorgang, "send-Auth") == 0 || std::strcmp(vorgang, "send-Auth-Offline") == 0;
}

void appendElement(TOLMAString& document, const char* start, const char* value, const char* end) {
  document.append(start).append(value).append(end);
}

// The values inserted without escaping may not hold markup: a '<' could
// open an element that moves what the sending document encrypts, an '&' a
// reference. Fails with 251 naming the first such value, in argument order.
void requireNoMarkup(const TransferHeader& header) {
  const struct {
    const char* value;
    const char* message;
  } values[] = {
      {header.verfahren, "verfahren darf weder '<' noch '&' enthalten"},
      {header.datenart, "datenart darf weder '<' noch '&' enthalten"},
      {header.vorgang, "vorgang darf weder '<' noch '&' enthalten"},
      {header.testmerker, "testmerker darf weder '<' noch '&' enthalten"},
      {header.herstellerid, "herstellerid darf weder '<' noch '&' enthalten"},
      {header.transportSchluessel, "transportSchluessel darf weder '<' noch '&' enthalten"},
  };
  for (const auto& v : values) {
    if (v.value != nullptr && std::strpbrk(v.value, "<&") != nullptr) {
      throw TOLMAException(status_code::kInvalidParameter, v.message);
    }
  }
}

}  // namespace

TOLMAString buildTransferDocument(const TransferHeader& header, const char* xml) {
  requireNoMarkup(header);
  TOLMAString document;
  // A data part too long for the reserve is refused by the appends below.
  const size_t xmlLength = std::strlen(xml);
  if (xmlLength <= static_cast<size_t>(INT32_MAX - kBuilderReserve)) {
    document.reserve(static_cast<int32_t>(xmlLength) + kBuilderReserve);
  }

  document.append(document_text::kXmlDeclaration)
      .append("<Varnek xmlns=\"" TOLMA_NAMESPACE_URI "\">")
      .append("<TransferHeader version=\"8\">");
  appendElement(document, "<Verfahren>", header.verfahren, "</Verfahren>");
  appendElement(document, "<DatenArt>", header.datenart, "</DatenArt>");
  appendElement(document, "<Vorgang>", header.vorgang, "</Vorgang>");
  appendElement(document, "<Testmerker>", header.testmerker, "</Testmerker>");
  if (hasSignatureUserBlock(header.vorgang)) {
    document.append("<SigUser><SigPruefung/>")
        .append("<UserInfo><User id=\"1\"><Name></Name></User></UserInfo>")
        .append("<Sig/></SigUser>");
  }
  appendElement(document, "<HerstellerID>", header.herstellerid, "</HerstellerID>");
  appendElement(document, "<DatenLieferant>", escapeXml(header.datenLieferant).text(), "</DatenLieferant>");

  const char* partStart = std::strstr(xml, document_text::kDataPartStart);
  if (partStart == nullptr) {
    throw TOLMAException(status_code::kNoDataPartStart, nullptr);
  }
  const char* partEnd = std::strstr(partStart, document_text::kDataPartEnd);
  if (partEnd == nullptr) {
    throw TOLMAException(status_code::kNoDataPartEnd, nullptr);
  }
  TOLMAString dataPart(partStart);
  dataPart.truncate(static_cast<int32_t>(partEnd - partStart) + 12);
  const int32_t dataSize = dataPart.length() - 11 - 12;

  char size[16];
  std::snprintf(size, sizeof size, "%d", dataSize);
  document
      .append(
          "<Datei><Verschluesselung>PKCS#7v1.5</Verschluesselung><Kompression>GZIP</Kompression>"
          "<DatenGroesse>")
      .append(size)
      .append("</DatenGroesse>");
  if (header.transportSchluessel != nullptr && header.transportSchluessel[0] != '\0') {
    appendElement(document, "<TransportSchluessel>", header.transportSchluessel, "</TransportSchluessel>");
  } else {
    document.append("<TransportSchluessel/>");
  }
  document.append("</Datei>")
      .append(document_text::kClientVersion)
      .append("</VersionClient></TransferHeader>")
      .append(dataPart.text())
      .append("</Varnek>");
  return document;
}
