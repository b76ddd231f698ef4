#include "transfer/read_transfer_xml.h"

#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "codecs/gzip.h"
#include "document/transfer_document.h"
#include "envelope/decode.h"
#include "frame/call_frame.h"
#include "frame/malloc_block.h"
#include "frame/trace_log.h"
#include "openssl_base/openssl_errors.h"
#include "openssl_base/openssl_handles.h"

namespace {

using document_text::kDataPartEnd;
using document_text::kDataPartStart;

constexpr int32_t kDataPartStartLength = sizeof kDataPartStart - 1;

// Where the decoded text goes: between `front` bytes and `back` bytes of
// the answer that stay as they are.
struct Surroundings {
  uint32_t front;
  uint32_t back;
};

// Decrypts and decompresses one data part into a block that leaves room for
// the surrounding answer (gunzipFramed). Bad padding in the last block or a
// gzip member that is corrupt or cut short means the key or the data is
// wrong: that is refused rather than handed on as text.
FramedText decodeDataPart(const char* text, int32_t length, const unsigned char* key, int32_t keyLength,
                          Surroundings around) {
  const openssl::Pkcs7 p7 = pkcs7FromBase64(text, static_cast<size_t>(length));
  if (OBJ_obj2nid(p7->type) != NID_pkcs7_encrypted) {
    throw TOLMAException(status_code::kNotEncrypted, nullptr);
  }
  const openssl::BioChain stream = encryptedDataDecode(p7.get(), key, keyLength);
  FramedText plain;
  const DecryptedRead read = readDecryptedMember(stream.get(), around.front, around.back, &plain);
  if (read == DecryptedRead::kBadPadding) {
    throwIfOpenSslHeapExhausted();
  }
  if (read != DecryptedRead::kDone) {
    throw TOLMAException(status_code::kDecryptFailed, nullptr);
  }
  return plain;
}

// The answer with its data part decoded, in a malloc'd block. The decoded
// text is written once, straight into that block, and the answer around it
// copied in front of and behind it.
ResultBlock readAnswer(const char* answer, const unsigned char* key, int32_t keyLength) {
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
    return resultCopy(answer);
  }
  const size_t front = static_cast<size_t>(partBegin - answer);
  const size_t back = std::strlen(end);
  // Answers longer than a TOLMAString can hold are refused like any text
  // that outgrows the heap.
  if (front + back >= size_t{TOLMAString::kMostBytes}) {
    throw std::bad_alloc();
  }
  FramedText plain = decodeDataPart(partBegin, static_cast<int32_t>(end - partBegin), key, keyLength,
                                    Surroundings{static_cast<uint32_t>(front), static_cast<uint32_t>(back)});
  MallocBlock& block = plain.block;
  const size_t total = front + plain.length + back;
  if (total >= size_t{TOLMAString::kMostBytes}) {
    throw std::bad_alloc();
  }
  std::memcpy(block.get(), answer, front);
  std::memcpy(block.get() + front + plain.length, end, back + 1);
  // The block was sized for the largest text the member could hold; what
  // is handed out is cut to the answer.
  return ResultBlock(static_cast<char*>(cutToSize(block.release(), total + 1)));
}

}  // namespace

char* NivraReadTransferXML(const StatusArgs& status, const char* answer, const unsigned char* key,
                           int32_t keyLength) noexcept {
  CallFrame frame(status, FrameRules::innerStep("NivraReadTransferXML"));
  return frame.run([&] {
    traceLog().write(0, "Aufruf: NivraReadTransferXML\n");
    return readAnswer(answer, key, keyLength);
  });
}
