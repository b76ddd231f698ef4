#include "send/sig_user_block.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "envelope/encrypt.h"
#include "envelope/session_cipher.h"
#include "frame/error_catalogue.h"
#include "frame/tolma_exception.h"
#include "send/clear_markers.h"

namespace {
constexpr const char kSigUserStart[] = "<SigUser>";
constexpr const char kSigUserEnd[] = "</SigUser>";
}  // namespace

TOLMAString encodeSigUserBlock(const char* document, const unsigned char* key, int32_t keyLength) {
  const char* start = std::strstr(document, kSigUserStart);
  const char* begin = start != nullptr ? start + std::strlen(kSigUserStart) : nullptr;
  const char* end = begin != nullptr ? std::strstr(begin, kSigUserEnd) : nullptr;
  if (end == nullptr) {
    return TOLMAString(document);
  }
  if (end - begin > std::numeric_limits<int32_t>::max()) {
    throw std::length_error("signature-user block too long to encrypt");
  }
  const TOLMAString block =
      encryptRange(begin, static_cast<int32_t>(end - begin), KeyBuffer{key, kSessionKeyLength}, keyLength);
  if (block.length() == 0) {
    throw TOLMAException(status_code::kUnnamed, nullptr);
  }
  TOLMAString result;
  result.appendRange(document, begin).append(block.text()).append(end);
  requireMarkersOnlyAroundEncryptedParts(result.text(),
                                         {{kSigUserStart, kSigUserStart, 1}, {kSigUserEnd, kSigUserEnd, 1}});
  return result;
}
