#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/gzip.h"
#include "codecs/gzip_output_block.h"
#include "frame/malloc_block.h"

namespace {

// Deflate expands its input by at most this factor (a 258-byte match in
// about two bits), so no member states a longer text truthfully.
constexpr uint64_t kLargestExpansion = 1032;
constexpr uint32_t kSmallestMember = 18;  // header and trailer

// The text length that the member's trailer states (its last four bytes,
// little-endian), or 0 when there is no trailer to read. Bytes behind the
// member make it wrong, which costs only the sizing ahead.
uint64_t statedLength(const unsigned char* data, uint32_t length) {
  if (length < kSmallestMember) {
    return 0;
  }
  const unsigned char* trailer = data + length - 4;
  return uint64_t{trailer[0]} | uint64_t{trailer[1]} << 8 | uint64_t{trailer[2]} << 16 | uint64_t{trailer[3]} << 24;
}

// The inflate stream of one member, ended on every path.
class InflateStream {
 public:
  InflateStream() : initResult_(inflateInit2(&stream_, kGzipWindowBits)), open_(initResult_ == Z_OK) {}
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  ~InflateStream() {
    if (open_) {
      inflateEnd(&stream_);
    }
  }

  int initResult() const { return initResult_; }  // what inflateInit2 returned
  z_stream& stream() { return stream_; }
  // Ends the stream and returns what inflateEnd returns.
  int end() {
    open_ = false;
    return inflateEnd(&stream_);
  }

 private:
  z_stream stream_{};
  int initResult_;
  bool open_;
};

}  // namespace

FramedText gunzipFramed(const void* data, uint32_t length, uint32_t front, uint32_t back, bool* intact,
                        uint32_t largestText) {
  if (intact != nullptr) {
    *intact = false;
  }
  const uint32_t doubled = length * 2u;  // taken as an unsigned 32-bit value on purpose
  // One byte behind the capacity for the text's NUL.
  GzipOutputBlock output(std::max(doubled, kGzipMinimumBuffer), front, back + 1);
  const unsigned char* input = static_cast<const unsigned char*>(data);
  output.reserve(std::min(statedLength(input, length), kLargestExpansion * length), largestText);
  InflateStream inflater;
  const int ready = inflater.initResult();
  if (ready == Z_MEM_ERROR) {
    throw std::bad_alloc();
  }
  if (ready != Z_OK) {
    return FramedText{};
  }
  z_stream& stream = inflater.stream();
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = length;
  output.attach(stream);

  int result = inflate(&stream, Z_FINISH);
  while (result != Z_STREAM_END) {
    // Under Z_FINISH a full output buffer is reported as Z_BUF_ERROR; that
    // one calls for growth. Any other error, or a buffer error with space
    // left (the input ended early), ends the loop.
    const bool outputFull = stream.avail_out == 0;
    reportGzipStep(result, "inflate");
    if (!outputFull || (result != Z_OK && result != Z_BUF_ERROR)) {
      break;
    }
    if (!output.grow(stream, largestText)) {
      break;
    }
    result = inflate(&stream, Z_FINISH);
  }
  if (intact != nullptr) {
    *intact = result == Z_STREAM_END;
  }
  const uLong produced = stream.total_out;
  reportGzipStep(inflater.end(), "inflateEnd");
  // zlib's own state and window count as the heap too.
  if (output.exhausted() || result == Z_MEM_ERROR) {
    throw std::bad_alloc();
  }
  if (result != Z_STREAM_END) {
    // No text from a member that did not end: its partial text is thrown
    // away by every caller.
    return FramedText{};
  }
  unsigned char* text = output.data() + front;
  text[produced] = '\0';
  const void* nul = std::memchr(text, '\0', produced + 1);
  return FramedText{output.take(), static_cast<uint32_t>(static_cast<const unsigned char*>(nul) - text)};
}

TOLMAString gunzipToString(const void* data, uint32_t length, bool* intact, uint32_t largestText) {
  FramedText framed = gunzipFramed(data, length, 0, 0, intact, largestText);
  if (framed.block == nullptr) {
    return TOLMAString();
  }
  // The string takes the block over instead of copying it, cut to the text.
  if (uint64_t{framed.length} + 1 > TOLMAString::kMostBytes) {
    throw std::bad_alloc();  // more than a TOLMAString can hold
  }
  const size_t blockSize = size_t{framed.length} + 1;
  TOLMAString text;
  text.adopt(static_cast<char*>(cutToSize(framed.block.release(), blockSize)), static_cast<int32_t>(blockSize));
  return text;
}
