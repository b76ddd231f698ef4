#include <optional>
#include <utility>

#include "exports/status_args.h"
#include "frame/call_frame.h"
#include "tolma.h"
#include "transportkey/transport_key.h"

// Writes no trace lines of its own. A failure reports 291 so that a caller
// whose status variable held 0 does not read success.
extern "C" TOLMA_API char* TOLMA_CALL MakeTransportKey(int* status, char* message, int* messageLength,
                                                       const char* commonName, const char* email,
                                                       const char* organisation, const char* unit, const char* locality,
                                                       const char* country, char** privateKey) {
  CallFrame frame(beginCall(status, message, messageLength));
  return frame.run([&] {
    const SubjectValues subject{commonName, email, organisation, unit, locality, country};
    std::optional<TransportKey> made = makeTransportKey(subject, privateKey != nullptr);
    if (!made) {
      return frame.fail(status_code::kUnnamed);
    }
    // The texts' own blocks become the results, so no copy of the private
    // key is made that would then be freed. The key is handed over (and
    // traced) first; the certificate follows as the call's result.
    ResultBlock certificate = resultBlock(std::move(made->certificate));
    if (privateKey != nullptr) {
      *privateKey = handOver(resultBlock(std::move(made->privateKey)));
    }
    return certificate;
  });
}
