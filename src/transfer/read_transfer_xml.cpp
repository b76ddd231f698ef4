#include "transfer/read_transfer_xml.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "coding/base64.h"
#include "coding/decode.h"
#include "coding/gzip.h"
#include "coding/heap_exhaustion.h"
#include "coding/openssl_handles.h"
#include "document/transfer_document.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"

namespace {

using document_text::kDataPartEnd;
using document_text::kDataPartStart;

constexpr int32_t kDataPartStartLength = sizeof kDataPartStart - 1;

openssl::Pkcs7 parsePkcs7(const char* text, int32_t length) {
  unsigned char* decoded = nullptr;
  int32_t count = 0;
  if (!decodeBase64(text, length, &decoded, &count)) {
    throw TOLMAException(status_code::kBase64Failed, nullptr);
  }
  const MallocBlock bytes(decoded);
  const unsigned char* cursor = bytes.get();
  openssl::Pkcs7 p7(d2i_PKCS7(nullptr, &cursor, count));
  if (!p7) {
    throwIfOpenSslHeapExhausted();
    throw TOLMAException(status_code::kPkcs7Failed, nullptr);
  }
  return p7;
}

// Decrypts and decompresses one data part. Bad padding in the last block or
// a gzip member that is corrupt or cut short means the key or the data is
// wrong: that is refused rather than handed on as text.
TOLMAString decodeDataPart(const char* text, int32_t length, const unsigned char* key, int32_t keyLength) {
  const openssl::Pkcs7 p7 = parsePkcs7(text, length);
  if (OBJ_obj2nid(p7->type) != NID_pkcs7_encrypted) {
    throw TOLMAException(status_code::kNotEncrypted, nullptr);
  }
  const openssl::BioChain stream(encryptedDataDecode(p7.get(), key, keyLength));
  if (!stream) {
    throw TOLMAException(status_code::kDecryptFailed, nullptr);
  }
  const long pending = static_cast<long>(BIO_pending(stream.get()));
  const int capacity = pending > 0 ? static_cast<int>(pending) : 0;
  std::vector<unsigned char> plain(static_cast<size_t>(capacity) + 1);
  const int read = capacity > 0 ? BIO_read(stream.get(), plain.data(), capacity) : 0;
  if (BIO_get_cipher_status(stream.get()) == 0) {
    throwIfOpenSslHeapExhausted();
    throw TOLMAException(status_code::kDecryptFailed, nullptr);
  }
  bool intact = false;
  TOLMAString decompressed = gunzipToString(plain.data(), read > 0 ? static_cast<uint32_t>(read) : 0u, &intact);
  if (!intact) {
    throw TOLMAException(status_code::kDecryptFailed, nullptr);
  }
  return decompressed;
}

TOLMAString readAnswer(const char* answer, const unsigned char* key, int32_t keyLength) {
  requireArgument(answer, "XML == NULL");
  requireArgument(key, "key == NULL");
  const char* start = std::strstr(answer, kDataPartStart);
  if (start == nullptr) {
    throw TOLMAException(status_code::kNoDataPartStart, nullptr);
  }
  const char* partBegin = start + kDataPartStartLength;
  const char* end = std::strstr(partBegin, kDataPartEnd);
  if (end == nullptr) {
    throw TOLMAException(status_code::kNoDataPartEnd, nullptr);
  }
  if (end == partBegin) {
    return TOLMAString(answer);
  }
  const TOLMAString plain = decodeDataPart(partBegin, static_cast<int32_t>(end - partBegin), key, keyLength);
  // One block for the whole answer, so that the decoded text is copied once
  // and never moved by a later growth.
  const int64_t total =
      int64_t{partBegin - answer} + plain.length() + static_cast<int64_t>(std::strlen(end)) + 1;
  TOLMAString result;
  if (total <= INT32_MAX) {
    result.reserve(static_cast<int32_t>(total));
  }
  result.appendRange(answer, partBegin).append(plain.text()).append(end);
  return result;
}

}  // namespace

char* NivraReadTransferXML(const StatusArgs& status, const char* answer, const unsigned char* key,
                           int32_t keyLength) noexcept {
  PendingResult result;
  try {
    traceLog().write(0, "Aufruf: NivraReadTransferXML\n");
    result = PendingResult(readAnswer(answer, key, keyLength).text());
    reportStatus(status, status_code::kOk, nullptr);
  } catch (const TOLMAException& failure) {
    return failure.report(status);
  } catch (...) {
    reportStatus(status, status_code::kUnnamed, nullptr);
    result = PendingResult();
  }
  traceLog().write(0, "Return von NivraReadTransferXML\n");
  traceLog().write(9, "%s\n", result.text());
  return result.handOver();
}
