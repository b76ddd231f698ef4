#include "transfer/clearing_servers.h"

#include <atomic>
#include <mutex>

#if !defined(TOLMA_CLEARING_SERVER_0) || !defined(TOLMA_CLEARING_SERVER_3) || !defined(TOLMA_CLEARING_SERVER_PORT)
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

// The rotation counter; its value modulo 4 is the row. It wraps at 2^32, a
// multiple of 4, so the rows keep their order across the wrap.
std::atomic<uint32_t> rotationCounter{0};
std::once_flag rotationSeeded;

}  // namespace

const ServerEntry& clearingServer(int32_t row) { return clearingServers[row % kClearingServerCount]; }

int32_t advanceRotation(int64_t now) {
  std::call_once(rotationSeeded, [now] {
    const int64_t remainder = now % kClearingServerCount;
    rotationCounter.store(static_cast<uint32_t>(remainder < 0 ? remainder + kClearingServerCount : remainder));
  });
  const uint32_t taken = rotationCounter.fetch_add(1) + 1;
  return static_cast<int32_t>(taken % kClearingServerCount);
}
