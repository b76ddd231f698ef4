#include "platform/unload.h"

#include <cstddef>
#include <mutex>

namespace platform {

namespace {

struct Registration {
  Release release;
  void* object;
};

// One row for each kind of object the library keeps; no allocation, so that
// registering cannot fail on an exhausted heap.
constexpr std::size_t kMostRegistrations = 8;

std::mutex registrationsMutex;
Registration registrations[kMostRegistrations];
std::size_t registrationCount = 0;

}  // namespace

bool releaseAtUnload(Release release, void* object) {
  std::lock_guard<std::mutex> lock(registrationsMutex);
  if (registrationCount == kMostRegistrations) {
    return false;
  }
  registrations[registrationCount++] = {release, object};
  return true;
}

bool releasesRegistered() {
  std::lock_guard<std::mutex> lock(registrationsMutex);
  return registrationCount > 0;
}

void runReleasesAtUnload() {
  std::lock_guard<std::mutex> lock(registrationsMutex);
  while (registrationCount > 0) {
    const Registration& last = registrations[--registrationCount];
    last.release(last.object);
  }
}

}  // namespace platform
