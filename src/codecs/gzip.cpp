/*
 * Compresses a buffer into one gzip member: a reusable deflate stream first takes in the input,
 * then finishes, writing into a block that grows when zlib fills it. The caller receives the block
 * only at the end, cut to the bytes written.
 */
#include "codecs/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "codecs/deflate_streams.h"
#include "codecs/gzip_output_block.h"

int gzipCompress(const void* data, uint32_t length, MallocBlock* block, uint32_t* size) {
  block->reset();
  *size = 0;
  GzipOutputBlock output(std::max(length, kGzipMinimumBuffer), 0, 0);
  DeflateStream deflater;
  if (!deflater.ready()) {
    return 0;
  }
  z_stream& stream = deflater.stream();
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = length;
  output.attach(stream);

  bool grown = true;
  while (stream.avail_in > 0 && grown) {
    const int result = deflate(&stream, Z_NO_FLUSH);
    reportGzipStep(result, "deflate");
    if (result != Z_OK && result != Z_BUF_ERROR) {
      break;
    }
    // A full block of 10240 bytes grows to 10240 + 1024 + 10240 = 21504.
    if (stream.avail_out == 0) {
      grown = output.grow(stream, UINT32_MAX);
    }
  }
  // A failed growth skips finishing, so the incomplete stream is ended below and not kept for
  // reuse.
  int result = grown ? deflate(&stream, Z_FINISH) : Z_BUF_ERROR;
  while (grown && result != Z_STREAM_END) {
    if (result != Z_OK && result != Z_BUF_ERROR) {
      reportGzipStep(result, "deflate");
      break;
    }
    if (stream.avail_out == 0) {
      grown = output.grow(stream, UINT32_MAX);
    }
    reportGzipStep(result, "deflate");
    result = grown ? deflate(&stream, Z_FINISH) : result;
  }
  // Read before end(), which gives the stream up and may free what this reference points to.
  const uLong produced = stream.total_out;
  reportGzipStep(deflater.end(grown && result == Z_STREAM_END), "deflateEnd");
  if (output.exhausted()) {
    throw std::bad_alloc();
  }
  if (!grown) {
    // A member that does not fit 32 bits is no member at all.
    return 0;
  }

  *size = static_cast<uint32_t>(produced);
  *block = output.takeCutTo(*size);
  return 0;
}
