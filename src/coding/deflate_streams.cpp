#include "coding/deflate_streams.h"

#include "coding/gzip_output_block.h"
#include "platform/unload.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

struct DeflateStream::Deflater {
  z_stream stream{};
  // deflate reads the header while it writes the member, so it lives with
  // the stream.
  gz_header header{};
};

namespace {

using Deflater = DeflateStream::Deflater;

constexpr int kLevel = 9;
constexpr int kMemLevel = 8;
constexpr int kUnknownSystem = 255;
// Streams kept idle at most, about one for each thread that compresses at
// the same time; more are ended when given back.
constexpr std::size_t kMostIdle = 4;

class IdleDeflaters {
 public:
  Deflater* take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.empty()) {
      return nullptr;
    }
    Deflater* deflater = idle_.back();
    idle_.pop_back();
    return deflater;
  }
  // False when the stream is not kept; the caller ends it.
  bool keep(Deflater* deflater) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() >= kMostIdle) {
      return false;
    }
    try {
      idle_.push_back(deflater);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<Deflater*> idle_;
};

void release(Deflater* deflater) {
  deflateEnd(&deflater->stream);
  delete deflater;
}

// When the Windows DLL is unloaded from a running process, the idle streams
// are ended and the list goes with them.
void releaseIdleDeflaters(void* list) {
  IdleDeflaters* deflaters = static_cast<IdleDeflaters*>(list);
  while (Deflater* deflater = deflaters->take()) {
    release(deflater);
  }
  delete deflaters;
}

// Not destroyed with the static objects, so that a stream given back while
// the process ends still finds the list; otherwise idle streams live until
// the library is unloaded (see platform/unload.h).
IdleDeflaters& idleDeflaters() {
  static IdleDeflaters* deflaters = [] {
    IdleDeflaters* list = new IdleDeflaters();
    platform::releaseAtUnload(releaseIdleDeflaters, list);
    return list;
  }();
  return *deflaters;
}

Deflater* newDeflater() {
  Deflater* deflater = new (std::nothrow) Deflater();
  if (deflater == nullptr) {
    return nullptr;
  }
  if (deflateInit2(&deflater->stream, kLevel, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    delete deflater;
    return nullptr;
  }
  return deflater;
}

// An idle stream reset to its state after deflateInit2, or a new one.
Deflater* freshDeflater() {
  Deflater* deflater = idleDeflaters().take();
  if (deflater != nullptr && deflateReset(&deflater->stream) != Z_OK) {
    release(deflater);
    deflater = nullptr;
  }
  return deflater != nullptr ? deflater : newDeflater();
}

}  // namespace

DeflateStream::DeflateStream() : deflater_(freshDeflater()) {
  if (deflater_ == nullptr) {
    return;
  }
  // No name, comment or time, and operating system 255 (unknown) whatever
  // the platform, so that every build writes the same header.
  deflater_->header = gz_header{};
  deflater_->header.os = kUnknownSystem;
  if (deflateSetHeader(&deflater_->stream, &deflater_->header) != Z_OK) {
    release(deflater_);
    deflater_ = nullptr;
  }
}

DeflateStream::~DeflateStream() {
  if (deflater_ != nullptr) {
    release(deflater_);
  }
}

z_stream& DeflateStream::stream() const { return deflater_->stream; }

int DeflateStream::end(bool complete) {
  Deflater* deflater = deflater_;
  deflater_ = nullptr;
  if (deflater == nullptr) {
    return Z_OK;
  }
  // The stream no longer points into the caller's buffers.
  deflater->stream.next_in = nullptr;
  deflater->stream.avail_in = 0;
  deflater->stream.next_out = nullptr;
  deflater->stream.avail_out = 0;
  if (complete && idleDeflaters().keep(deflater)) {
    return Z_OK;
  }
  const int result = deflateEnd(&deflater->stream);
  delete deflater;
  return result;
}
