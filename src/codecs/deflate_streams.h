#pragma once

#include <zlib.h>

#include <memory>

// Deflate streams that write gzip members (level 9, 32 KiB window with the
// gzip wrapper, memLevel 8, default strategy; header without name, comment
// or time, operating system 255), kept for reuse between calls. Setting up
// such a stream allocates about 260 KiB, which the heap hands back to the
// system when the stream ends, so a fresh stream per part costs a small
// filing more in page faults than its compression does. The idle streams are
// as many as were in use at once lately (idle_pool.h), at most 64: threads
// that compress at the same time each find one, and when fewer do, the
// surplus is ended. A stream taken here is reset first (deflateReset:
// deflateEnd followed by deflateInit2 with the same parameters, without the
// allocations), so it writes the same bytes a fresh one does. Safe to use
// from several threads at once.
class DeflateStream {
 public:
  // Takes an idle stream or makes one, ready for its first deflate call.
  // Check ready() before use: a stream that cannot be made (an exhausted
  // heap) is not ready.
  DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  // Ends the use of a stream that end() did not take, as end(false).
  ~DeflateStream();

  bool ready() const { return deflater_ != nullptr; }
  z_stream& stream() const;

  // Ends the use of the stream and returns what deflateEnd returns for it.
  // `complete` tells whether its member ended (deflate gave Z_STREAM_END):
  // such a stream is kept for reuse, with Z_OK, the result deflateEnd gives
  // for it; any other is ended with deflateEnd. Later calls return Z_OK.
  int end(bool complete);

  struct Deflater;

 private:
  std::unique_ptr<Deflater> deflater_;
  // Counted as a user of the idle streams until end().
  bool counted_ = true;
};
