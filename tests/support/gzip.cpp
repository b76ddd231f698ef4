/*
 * Makes and reads gzip members with zlib's streaming calls. Writing compresses the whole input in
 * one step, while reading inflates chunk by chunk until the member ends, the input runs out or the
 * cap is passed. Both readers share that loop: the strict one turns its two results into
 * exceptions, and the lenient one passes on only whether the member ended within the cap.
 */
#include "support/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// Adding 16 to the window bits selects the gzip wrapper instead of zlib's own, for writing and
// reading alike.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

// Inflates the first member of `bytes` into at most about `cap` bytes;
// `complete` when it ended within the cap, `used` the bytes it took.
std::string inflateFirstMember(const std::string& bytes, size_t cap, bool* complete, size_t* used) {
  *complete = false;
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  unsigned char chunk[16384];
  for (;;) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    const int result = inflate(&stream, Z_NO_FLUSH);
    // Appended before the result is looked at, so that the bytes of the last or a failing call are
    // kept too.
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - stream.avail_out);
    if (result == Z_STREAM_END) {
      *complete = out.size() <= cap;
      break;
    }
    // The cap is tested only after a chunk is appended: with a cap of 100, a member of 20000 bytes
    // gives 16384 bytes and `complete` false.
    if (result != Z_OK || out.size() > cap) break;
    if (stream.avail_in == 0 && stream.avail_out != 0) break;  // the input ended inside the member
  }
  *used = bytes.size() - stream.avail_in;
  inflateEnd(&stream);
  return out;
}

}  // namespace

std::string gzipMember(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // Room for the worst case, so that one deflate call with Z_FINISH can end the member.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

std::string gunzipMember(const std::string& bytes) {
  bool complete = false;
  size_t used = 0;
  std::string text = inflateFirstMember(bytes, std::string().max_size(), &complete, &used);
  if (!complete) throw std::runtime_error("no whole gzip member");
  if (used != bytes.size()) throw std::runtime_error("bytes behind the gzip member");
  return text;
}

std::string gunzipFirstMember(const std::string& bytes, size_t cap, bool* complete) {
  size_t used = 0;
  return inflateFirstMember(bytes, cap, complete, &used);
}
