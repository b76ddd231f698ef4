/*
 * Turns a transfer document into a sending document in four stages: locate the markers, encrypt
 * the parts between them, splice clear ranges and encrypted parts together, and check the markers
 * of the result. The located positions point into the caller's text, which therefore has to stay
 * unchanged until the splicing is done. A missing marker throws before anything is encrypted, and
 * a failed encryption throws before any output is assembled.
 */
#include "send/send_document.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "document/transfer_document.h"
#include "envelope/encrypt.h"
#include "envelope/session_cipher.h"
#include "frame/error_catalogue.h"
#include "frame/tolma_exception.h"
#include "send/clear_markers.h"

namespace {

constexpr const char kSupplierStart[] = "<DatenLieferant>";
constexpr const char kSupplierEnd[] = "</DatenLieferant>";
constexpr const char kSizeStart[] = "<DatenGroesse>";
constexpr const char kSizeEnd[] = "</DatenGroesse>";
// Found by this prefix, so the start tag may carry attributes.
constexpr const char kTransportKeyPrefix[] = "<TransportSchluessel";
constexpr const char kTransportKeyEnd[] = "</TransportSchluessel>";

// The first `marker` at or after `from`; throws `code` when there is none.
const char* find(const char* from, const char* marker, int code) {
  const char* found = std::strstr(from, marker);
  if (found == nullptr) {
    throw TOLMAException(code, nullptr);
  }
  return found;
}

const char* behind(const char* found, const char* marker) { return found + std::strlen(marker); }

// Just behind the first ">" from `from`, or the end of the text.
const char* tagEnd(const char* from) {
  const char* close = std::strchr(from, '>');
  // With no '>' left this is the terminator, so the caller's next search, for the end tag, finds
  // nothing and throws.
  return close != nullptr ? close + 1 : from + std::strlen(from);
}

// The encrypted part of [begin, end); a part that cannot be encrypted fails
// the call rather than leaving the element empty.
TOLMAString encrypted(const char* begin, const char* end, const unsigned char* key, int32_t keyLength) {
  // The length is passed on as int32_t, so a longer range is refused before the cast could change
  // its value.
  if (end - begin > std::numeric_limits<int32_t>::max()) {
    throw std::length_error("range too long to encrypt");
  }
  TOLMAString part =
      encryptRange(begin, static_cast<int32_t>(end - begin), KeyBuffer{key, kSessionKeyLength}, keyLength);
  if (part.length() == 0) {
    throw TOLMAException(status_code::kUnnamed, nullptr);
  }
  return part;
}

}  // namespace

TOLMAString buildSendDocument(const char* document, const unsigned char* key, int32_t keyLength) {
  // Each marker is searched behind its predecessor, so the element order of
  // the transfer document is part of the rule.
  const char* supplierStart = find(document, kSupplierStart, status_code::kNoDataSupplierStart);
  const char* supplierBegin = behind(supplierStart, kSupplierStart);
  const char* supplierEnd = find(supplierBegin, kSupplierEnd, status_code::kNoDataSupplierEnd);
  const char* sizeStart = find(supplierEnd, kSizeStart, status_code::kNoDataSizeStart);
  const char* sizeBegin = behind(sizeStart, kSizeStart);
  const char* sizeEnd = find(sizeBegin, kSizeEnd, status_code::kNoDataSizeEnd);
  const char* keyTag = find(sizeEnd, kTransportKeyPrefix, status_code::kNoTransportKeyStart);
  const char* keyBegin = tagEnd(behind(keyTag, kTransportKeyPrefix));
  // keyBegin lies behind the whole prefix, so both look-backs stay inside the text. For
  // "<TransportSchluessel/>" they see '>' and '/', and keyEnd becomes keyBegin: no end tag is
  // searched for and the content counts as empty.
  const bool selfClosing = keyBegin[-1] == '>' && keyBegin[-2] == '/';
  const char* keyEnd = selfClosing ? keyBegin : find(keyBegin, kTransportKeyEnd, status_code::kNoTransportKeyEnd);
  const char* dataStart = find(keyEnd, document_text::kDataPartStart, status_code::kNoDataPartStart);
  const char* dataBegin = behind(dataStart, document_text::kDataPartStart);
  const char* dataEnd = find(dataBegin, document_text::kDataPartEnd, status_code::kNoDataPartEnd);

  const TOLMAString supplier = encrypted(supplierBegin, supplierEnd, key, keyLength);
  // Empty content, from a self-closing tag or from a start tag directly followed by its end tag,
  // stays empty and does not go through encrypted().
  const TOLMAString transportKey = keyBegin != keyEnd ? encrypted(keyBegin, keyEnd, key, keyLength) : TOLMAString();
  const TOLMAString dataPart = encrypted(dataBegin, dataEnd, key, keyLength);

  TOLMAString result;
  if (std::strncmp(document, "<?xml", 5) != 0) {
    result.append(document_text::kXmlDeclaration);
  }
  char size[16];
  // The size stands ahead of the data part in the output, so the data part has to be encrypted
  // before the splicing starts. An encrypted part of 1368 characters gives "1368"; the old size,
  // between sizeBegin and sizeEnd, is in no copied range and drops out.
  std::snprintf(size, sizeof size, "%d", dataPart.length());
  result.appendRange(document, supplierBegin)
      .append(supplier.text())
      .appendRange(supplierEnd, sizeBegin)
      .append(size)
      .appendRange(sizeEnd, keyBegin)
      .append(transportKey.text())
      .appendRange(keyEnd, dataBegin)
      .append(dataPart.text())
      .append(dataEnd);
  // The check reads the spliced result, so markers inside replaced contents no longer count. A
  // second data part start tag behind dataEnd gives 2 against the expected 1 and throws.
  requireMarkersOnlyAroundEncryptedParts(result.text(),
                                         {{kSupplierStart, kSupplierStart, 1},
                                          {kSupplierEnd, kSupplierEnd, 1},
                                          {kTransportKeyPrefix, "<TransportSchluessel>", 1},
                                          {kTransportKeyEnd, kTransportKeyEnd, selfClosing ? 0 : 1},
                                          {document_text::kDataPartStart, document_text::kDataPartStart, 1},
                                          {document_text::kDataPartEnd, document_text::kDataPartEnd, 1}});
  return result;
}
