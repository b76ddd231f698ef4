#include <stdexcept>

#include "coding/session_cipher.h"
#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "send/sig_user_block.h"
#include "tolma.h"

// Unlike the other exports, every failure returns NULL instead of the empty
// string.
extern "C" TOLMA_API char* TOLMA_CALL EncodeSigUser(int* status, char* message, int* messageLength, const char* XML,
                                                    const unsigned char* key, const int* keyLength) {
  int ownCode = status_code::kUnnamed;
  const StatusArgs args = beginCall(status != nullptr ? status : &ownCode, message, messageLength);
  traceLog().write(0, "Beginn: EncodeSigUser\n");
  PendingResult result;
  bool encoded = false;
  try {
    // A null document is a failure outside the library's own ones: status
    // 291 through the catch-all, without the trace lines of a TOLMAException.
    if (XML == nullptr) {
      throw std::invalid_argument("XML == NULL");
    }
    requireArgument(key, "key == NULL");
    requireArgument(keyLength, "keylen == NULL");
    // The content cipher always takes the 24 key bytes; another length
    // would hand the recipient a key it cannot use.
    if (*keyLength != kSessionKeyLength) {
      throw TOLMAException(status_code::kInvalidParameter, "keylen != 24");
    }
    // The block is made before success is reported, so that a heap that
    // cannot supply it fails the call with 291.
    result = PendingResult(encodeSigUserBlock(XML, key, *keyLength));
    reportStatus(args, status_code::kOk, nullptr);
    encoded = true;
  } catch (const TOLMAException& failure) {
    failure.reportWithoutResult(args);
  } catch (...) {
    reportStatus(args, status_code::kUnnamed, nullptr);
  }
  if (*args.code == status_code::kOk) {
    traceLog().write(0, "Ende: EncodeSigUser - kein Fehler\n");
  } else {
    traceLog().write(0, "Ende: EncodeSigUser - Fehler!\n");
  }
  return encoded ? result.handOver() : nullptr;
}
