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
                                                       const char* organisation, const char* unit,
                                                       const char* locality, const char* country,
                                                       char** privateKey) {
  const StatusArgs args = beginCall(status, message, messageLength);
  return runGuarded(args, [&] {
    const SubjectValues subject{commonName, email, organisation, unit, locality, country};
    std::optional<TransportKey> made = makeTransportKey(subject, privateKey != nullptr);
    if (!made) {
      reportStatus(args, status_code::kUnnamed, nullptr);
      return allocString("");
    }
    // The texts' own blocks become the results, so no copy of the private
    // key is made that would then be freed.
    PendingResult certificate(std::move(made->certificate));
    if (privateKey != nullptr) {
      *privateKey = PendingResult(std::move(made->privateKey)).handOver();
    }
    reportStatus(args, status_code::kOk, nullptr);
    return certificate.handOver();
  });
}
