#include "transfer/clearing_servers.h"

#if !defined(TOLMA_CLEARING_SERVER_0) || !defined(TOLMA_CLEARING_SERVER_3) || \
    !defined(TOLMA_CLEARING_SERVER_PORT)
#error "the clearing-server table must be set by the build"
#endif

namespace {

constexpr const char kTransferPath[] = "/Varnek2/EMS";

const ServerEntry clearingServers[kClearingServerCount] = {
    {TOLMA_CLEARING_SERVER_0, TOLMA_CLEARING_SERVER_PORT, kTransferPath},
    {TOLMA_CLEARING_SERVER_1, TOLMA_CLEARING_SERVER_PORT, kTransferPath},
    {TOLMA_CLEARING_SERVER_2, TOLMA_CLEARING_SERVER_PORT, kTransferPath},
    {TOLMA_CLEARING_SERVER_3, TOLMA_CLEARING_SERVER_PORT, kTransferPath},
};

int32_t rotationIndex = 0;
bool rotationSeeded = false;

}  // namespace

const ServerEntry& clearingServer(int32_t row) { return clearingServers[row % kClearingServerCount]; }

int32_t advanceRotation(int64_t now) {
  if (!rotationSeeded) {
    rotationSeeded = true;
    const int64_t remainder = now % kClearingServerCount;
    rotationIndex = static_cast<int32_t>(remainder < 0 ? remainder + kClearingServerCount : remainder);
  }
  rotationIndex = (rotationIndex + 1) % kClearingServerCount;
  return rotationIndex;
}
