#include "envelope/session_cipher.h"
#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "frame/trace_log.h"
#include "send/sig_user_block.h"
#include "tolma.h"

// Unlike the other exports, every failure returns NULL instead of the empty
// string.
extern "C" TOLMA_API char* TOLMA_CALL EncodeSigUser(int* status, char* message, int* messageLength, const char* XML,
                                                    const unsigned char* key, const int* keyLength) {
  CallFrame frame(beginCall(status, message, messageLength),
                  FrameRules().endLine("EncodeSigUser").closingBeforeHandOver().failingWith(FailedResult::kNull));
  traceLog().write(0, "Beginn: EncodeSigUser\n");
  return frame.run([&] {
    // A null document fails with 291, without the trace lines of a
    // TOLMAException.
    if (XML == nullptr) {
      return frame.fail(status_code::kUnnamed);
    }
    requireArgument(key, "key == NULL");
    requireArgument(keyLength, "keylen == NULL");
    // The content cipher always takes the 24 key bytes; another length
    // would hand the recipient a key it cannot use.
    if (*keyLength != kSessionKeyLength) {
      throw TOLMAException(status_code::kInvalidParameter, "keylen != 24");
    }
    return resultBlock(encodeSigUserBlock(XML, key, *keyLength));
  });
}
