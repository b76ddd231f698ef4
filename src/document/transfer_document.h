#pragma once

#include "frame/tolma_string.h"

// Fixed texts of the transfer document that other parts of the library
// write or search for.
namespace document_text {
constexpr const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>";
constexpr const char kClientVersion[] = "<VersionClient>Wendrapol: 2006.2.0.0";
constexpr const char kDataPartStart[] = "<DatenTeil>";
constexpr const char kDataPartEnd[] = "</DatenTeil>";
}  // namespace document_text

// The header values of a filing, as the application gives them. All but the
// transport key are non-null.
struct TransferHeader {
  const char* verfahren;
  const char* datenart;
  const char* vorgang;
  const char* testmerker;
  const char* herstellerid;
  const char* datenLieferant;
  const char* transportSchluessel;  // null or empty: the empty element
};

// The transfer document around the first "<DatenTeil>" ... "</DatenTeil>"
// of `xml`. Throws TOLMAException 251 when a value inserted without escaping
// (all but the data supplier) holds '<' or '&', then 252 or 253 when the
// data part is missing.
TOLMAString buildTransferDocument(const TransferHeader& header, const char* xml);
