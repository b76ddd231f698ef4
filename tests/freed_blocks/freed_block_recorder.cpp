// The freed-block recorder (see freed_block_recorder.h). Every block comes
// from the C library's allocator, so the blocks are read with
// malloc_usable_size and handed on to glibc's own __libc_malloc and
// __libc_free; CRYPTO_free and curl_free are handed on to the functions
// that the caller would have reached without the recorder. glibc only, and
// built without sanitizers, whose allocators it would bypass.
#include "freed_block_recorder.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* block);
}

#define THREAD_STATE __thread __attribute__((tls_model("initial-exec")))
#define EXPORTED __attribute__((visibility("default")))
#define CALLER __builtin_return_address(0)

namespace {

// Per thread, in static TLS so that reading it never allocates.
THREAD_STATE int tRecording;
THREAD_STATE uintptr_t tCodeBegin;
THREAD_STATE uintptr_t tCodeEnd;

struct Kept {
  size_t size;
  unsigned char* bytes;
  const void* caller;
};

// The kept blocks, in memory of the C library's allocator itself. Only the
// recording thread adds to them.
Kept* gKept = nullptr;
size_t gKeptCount = 0;
size_t gKeptRoom = 0;

bool watched(const void* caller) {
  const auto address = reinterpret_cast<uintptr_t>(caller);
  return tRecording != 0 && address >= tCodeBegin && address < tCodeEnd;
}

void keep(const unsigned char* bytes, size_t size, const void* caller) {
  if (size == 0) {
    return;
  }
  if (gKeptCount == gKeptRoom) {
    const size_t room = gKeptRoom == 0 ? 256 : gKeptRoom * 2;
    auto* grown = static_cast<Kept*>(__libc_malloc(room * sizeof(Kept)));
    if (grown == nullptr) {
      return;
    }
    if (gKeptCount > 0) {
      std::memcpy(grown, gKept, gKeptCount * sizeof(Kept));
    }
    __libc_free(gKept);
    gKept = grown;
    gKeptRoom = room;
  }
  auto* copy = static_cast<unsigned char*>(__libc_malloc(size));
  if (copy == nullptr) {
    return;
  }
  std::memcpy(copy, bytes, size);
  gKept[gKeptCount++] = Kept{size, copy, caller};
}

void keepBlock(void* block, const void* caller) {
  if (block != nullptr && watched(caller)) {
    keep(static_cast<const unsigned char*>(block), malloc_usable_size(block), caller);
  }
}

void dropKept() {
  for (size_t i = 0; i < gKeptCount; ++i) {
    __libc_free(gKept[i].bytes);
  }
  gKeptCount = 0;
}

// Every block is zeroed before it goes back, whoever frees it: a block
// handed out later keeps nothing of another in its spare bytes, so what the
// recorder finds in the library's blocks is what the library left there.
void release(void* block, const void* caller) {
  if (block == nullptr) {
    return;
  }
  keepBlock(block, caller);
  std::memset(block, 0, malloc_usable_size(block));
  __libc_free(block);
}

// The function `name` that `caller` would have reached: the next one in the
// program's global scope, or, for a library loaded with dlopen (libcurl
// behind the library under test), the one among the caller's dependencies.
void* nextFunction(const char* name, const void* caller) {
  if (void* function = dlsym(RTLD_NEXT, name)) {
    return function;
  }
  Dl_info info{};
  if (dladdr(caller, &info) == 0 || info.dli_fname == nullptr) {
    return nullptr;
  }
  void* object = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (object == nullptr) {
    return nullptr;
  }
  void* function = dlsym(object, name);
  dlclose(object);
  return function;
}

template <typename Function>
Function next(std::atomic<Function>& slot, const char* name, const void* caller) {
  Function function = slot.load(std::memory_order_acquire);
  if (function == nullptr) {
    function = reinterpret_cast<Function>(nextFunction(name, caller));
    slot.store(function, std::memory_order_release);
  }
  return function;
}

using CryptoFree = void (*)(void*, const char*, int);
using CurlFree = void (*)(void*);
std::atomic<CryptoFree> gCryptoFree;
std::atomic<CurlFree> gCurlFree;

}  // namespace

extern "C" {

EXPORTED void freedBlockRecorderStart(const void* codeBegin, const void* codeEnd) {
  dropKept();
  tCodeBegin = reinterpret_cast<uintptr_t>(codeBegin);
  tCodeEnd = reinterpret_cast<uintptr_t>(codeEnd);
  tRecording = 1;
}

EXPORTED void freedBlockRecorderStop(void) { tRecording = 0; }

EXPORTED size_t freedBlockCount(void) { return gKeptCount; }

EXPORTED const unsigned char* freedBlockBytes(size_t index, size_t* size, const void** caller) {
  if (index >= gKeptCount) {
    *size = 0;
    *caller = nullptr;
    return nullptr;
  }
  *size = gKept[index].size;
  *caller = gKept[index].caller;
  return gKept[index].bytes;
}

EXPORTED void free(void* block) { release(block, CALLER); }

// Always moves a block that it resizes, so that the old one is released
// (kept and zeroed) like any other.
EXPORTED void* realloc(void* block, size_t size) {
  if (block == nullptr) {
    return __libc_malloc(size);
  }
  if (size == 0) {
    release(block, CALLER);
    return nullptr;
  }
  void* moved = __libc_malloc(size);
  if (moved == nullptr) {
    return nullptr;
  }
  std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
  release(block, CALLER);
  return moved;
}

EXPORTED void CRYPTO_free(void* block, const char* file, int line) {
  keepBlock(block, CALLER);
  if (CryptoFree function = next(gCryptoFree, "CRYPTO_free", CALLER)) {
    function(block, file, line);
  }
}

EXPORTED void curl_free(void* block) {
  keepBlock(block, CALLER);
  if (CurlFree function = next(gCurlFree, "curl_free", CALLER)) {
    function(block);
  }
}

}  // extern "C"

// The global operator delete in all its forms; every operator new takes its
// blocks from malloc.
EXPORTED void operator delete(void* block) noexcept { release(block, CALLER); }
EXPORTED void operator delete[](void* block) noexcept { release(block, CALLER); }
EXPORTED void operator delete(void* block, size_t) noexcept { release(block, CALLER); }
EXPORTED void operator delete[](void* block, size_t) noexcept { release(block, CALLER); }
EXPORTED void operator delete(void* block, std::align_val_t) noexcept { release(block, CALLER); }
EXPORTED void operator delete[](void* block, std::align_val_t) noexcept { release(block, CALLER); }
EXPORTED void operator delete(void* block, size_t, std::align_val_t) noexcept { release(block, CALLER); }
EXPORTED void operator delete[](void* block, size_t, std::align_val_t) noexcept { release(block, CALLER); }
EXPORTED void operator delete(void* block, const std::nothrow_t&) noexcept { release(block, CALLER); }
EXPORTED void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block, CALLER); }
EXPORTED void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block, CALLER); }
EXPORTED void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block, CALLER);
}
