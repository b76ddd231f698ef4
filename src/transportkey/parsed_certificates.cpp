#include "transportkey/parsed_certificates.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/unload.h"

namespace {

// An application decodes with one transport key or a few: a handful of
// certificates is enough, and bounds what is kept.
constexpr int kKept = 4;

struct Kept {
  unsigned char* der = nullptr;  // malloc'd copy of the bytes
  int32_t count = 0;
  X509* certificate = nullptr;  // the cache's own reference
};

std::mutex keptMutex;
Kept kept[kKept];
int nextSlot = 0;
std::atomic<bool> releaseRegistered{false};

void forget(Kept* entry) {
  X509_free(entry->certificate);
  std::free(entry->der);
  *entry = Kept{};
}

void releaseKept(void*) {
  const std::lock_guard<std::mutex> lock(keptMutex);
  for (Kept& entry : kept) {
    forget(&entry);
  }
  nextSlot = 0;
}

// Holds `keptMutex`.
Kept* find(const unsigned char* der, int32_t count) {
  for (Kept& entry : kept) {
    if (entry.certificate != nullptr && entry.count == count &&
        std::memcmp(entry.der, der, static_cast<size_t>(count)) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

X509* takeKept(const unsigned char* der, int32_t count) {
  const std::lock_guard<std::mutex> lock(keptMutex);
  Kept* entry = find(der, count);
  if (entry == nullptr || X509_up_ref(entry->certificate) != 1) {
    return nullptr;
  }
  return entry->certificate;
}

// Keeps `certificate` for the bytes, in the place of the oldest kept one.
// Nothing is kept when the bytes cannot be copied.
void keep(const unsigned char* der, int32_t count, X509* certificate) {
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(count)));
  if (copy == nullptr) {
    return;
  }
  std::memcpy(copy, der, static_cast<size_t>(count));
  bool expected = false;
  if (releaseRegistered.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
    // A full table keeps them until the process ends.
    static_cast<void>(platform::releaseAtUnload(releaseKept, nullptr));
  }
  const std::lock_guard<std::mutex> lock(keptMutex);
  if (find(der, count) != nullptr || X509_up_ref(certificate) != 1) {
    std::free(copy);
    return;
  }
  Kept& slot = kept[nextSlot];
  nextSlot = (nextSlot + 1) % kKept;
  forget(&slot);
  slot = Kept{copy, count, certificate};
}

}  // namespace

openssl::Certificate parseCertificateBytes(const unsigned char* der, int32_t count) {
  if (der == nullptr) {
    return openssl::Certificate(nullptr);
  }
  X509* shared = count > 0 ? takeKept(der, count) : nullptr;
  if (shared != nullptr) {
    return openssl::Certificate(shared);
  }
  const bool queueEmpty = ERR_peek_error() == 0;
  const unsigned char* cursor = der;
  openssl::Certificate certificate(d2i_X509(nullptr, &cursor, count));
  if (certificate != nullptr && count > 0 && queueEmpty && ERR_peek_error() == 0) {
    keep(der, count, certificate.get());
  }
  return certificate;
}
