#include "codecs/deflate_streams.h"

#include "codecs/gzip_output_block.h"
#include "codecs/idle_pool.h"
#include "platform/unload.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

struct DeflateStream::Deflater {
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (initialised) {
      deflateEnd(&stream);
    }
  }
  // Ends the stream and returns what deflateEnd returns.
  int end() {
    initialised = false;
    return deflateEnd(&stream);
  }

  z_stream stream{};
  // deflate reads the header while it writes the member, so it lives with
  // the stream.
  gz_header header{};
  bool initialised = false;  // deflateInit2 has succeeded, deflateEnd is due
};

namespace {

using Deflater = DeflateStream::Deflater;
using OwnedDeflater = std::unique_ptr<Deflater>;

constexpr int kLevel = 9;
constexpr int kMemLevel = 8;
constexpr int kUnknownSystem = 255;
// Idle streams kept at most (about 16 MiB): enough for as many threads as
// compress at once in a busy application; beyond, streams are ended when
// given back.
constexpr std::size_t kMostIdle = 64;
// The peak of streams in use at once is taken over periods of at least this
// many takes (a third of that many filings) and this long.
constexpr std::size_t kPeakPeriodTakes = 1024;
constexpr std::chrono::seconds kPeakPeriodTime{1};

using IdleDeflaters = IdlePool<Deflater, kMostIdle>;

// When the library is unloaded from a running process, the list goes and
// ends its idle streams.
void releaseIdleDeflaters(void* list) { delete static_cast<IdleDeflaters*>(list); }

// Made once and never destroyed with the static objects, so that a stream
// given back while the process ends still finds the list; otherwise idle
// streams live until the library is unloaded (see platform/unload.h).
IdleDeflaters& idleDeflaters() {
  static IdleDeflaters* deflaters = [] {
    IdleDeflaters* list = new IdleDeflaters(kPeakPeriodTakes, kPeakPeriodTime);
    platform::releaseAtUnload(releaseIdleDeflaters, list);
    return list;
  }();
  return *deflaters;
}

OwnedDeflater newDeflater() {
  OwnedDeflater deflater(new (std::nothrow) Deflater());
  if (deflater == nullptr ||
      deflateInit2(&deflater->stream, kLevel, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    return nullptr;
  }
  deflater->initialised = true;
  return deflater;
}

// An idle stream reset to its state after deflateInit2, or a new one. The
// caller counts as a user of the idle list until it gives back (end()).
OwnedDeflater freshDeflater() {
  OwnedDeflater surplus;
  OwnedDeflater deflater = idleDeflaters().take(&surplus);
  surplus.reset();
  if (deflater != nullptr && deflateReset(&deflater->stream) != Z_OK) {
    deflater.reset();
  }
  return deflater != nullptr ? std::move(deflater) : newDeflater();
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
    deflater_.reset();
  }
}

DeflateStream::~DeflateStream() { end(false); }

z_stream& DeflateStream::stream() const { return deflater_->stream; }

int DeflateStream::end(bool complete) {
  if (!counted_) {
    return Z_OK;
  }
  counted_ = false;
  OwnedDeflater deflater = std::move(deflater_);
  if (deflater == nullptr) {
    idleDeflaters().giveBack(nullptr);
    return Z_OK;
  }
  // The stream no longer points into the caller's buffers.
  deflater->stream.next_in = nullptr;
  deflater->stream.avail_in = 0;
  deflater->stream.next_out = nullptr;
  deflater->stream.avail_out = 0;
  if (complete) {
    deflater = idleDeflaters().giveBack(std::move(deflater));
    return deflater != nullptr ? deflater->end() : Z_OK;
  }
  idleDeflaters().giveBack(nullptr);
  return deflater->end();
}
