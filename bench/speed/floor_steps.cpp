/*
 * Holds the steps the floors share: finding a tagged part, decoding its Base64, inflating a gzip
 * member and splicing the text back. The offsets from findPart serve twice, first to pick out the
 * encoded part and finally in spliced to replace it. The decoding steps return a raw block and
 * give the count of valid bytes separately, since the blocks are allocated larger than their
 * content. The floor argument just names the caller in error messages.
 */
#include "floor_steps.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <stdexcept>

namespace {

// In zlib's terms 15 for a 32 KiB window plus 16 for a gzip wrapper.
constexpr int kGzipWindowBits = 31;

[[noreturn]] void fail(const char* floor, const char* step) {
  throw std::runtime_error(std::string(floor) + " floor: " + step + " failed");
}

}  // namespace

RawBlock base64Decoded(const char* floor, const char* text, std::size_t length, std::size_t* size) {
  // EVP_DecodeUpdate takes its length as an int.
  if (length > static_cast<std::size_t>(INT_MAX)) {
    fail(floor, "a part too large for one call");
  }
  const peer::EncodeContext context(EVP_ENCODE_CTX_new());
  // Four characters give three bytes, so 64 need 48 and get 51. Line feeds count in length and
  // merely leave room over.
  RawBlock out = rawBlock(length / 4 * 3 + 3);
  int written = 0;
  int last = 0;
  if (!context) {
    fail(floor, "EVP_ENCODE_CTX_new");
  }
  EVP_DecodeInit(context.get());
  // Update returns 0 at the end of the data and 1 when more may follow, so just a negative value
  // is an error.
  if (EVP_DecodeUpdate(context.get(), out.get(), &written, reinterpret_cast<const unsigned char*>(text),
                       static_cast<int>(length)) < 0 ||
      EVP_DecodeFinal(context.get(), out.get() + written, &last) != 1) {
    fail(floor, "Base64 decoding");
  }
  *size = static_cast<std::size_t>(written + last);
  return out;
}

RawBlock inflated(const char* floor, const unsigned char* member, std::size_t size, std::size_t* textSize) {
  // A gzip member has at least a 10-byte header and an 8-byte trailer.
  if (size < 18) {
    fail(floor, "finding the gzip trailer");
  }
  const unsigned char* trailer = member + size - 4;
  // The last four bytes hold the text's length, lowest byte first: 10 27 00 00 in hex gives 10000.
  const std::size_t isize = static_cast<std::size_t>(trailer[0]) | static_cast<std::size_t>(trailer[1]) << 8 |
                            static_cast<std::size_t>(trailer[2]) << 16 | static_cast<std::size_t>(trailer[3]) << 24;
  // The spare byte leaves inflate some output space even for an empty text.
  RawBlock out = rawBlock(isize + 1);
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
    fail(floor, "inflateInit2");
  }
  stream.next_in = const_cast<Bytef*>(member);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.get();
  stream.avail_out = static_cast<uInt>(isize + 1);
  const int result = inflate(&stream, Z_FINISH);
  *textSize = stream.total_out;
  // Released before the result is checked, so a failure does not leak zlib's state.
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    fail(floor, "inflate");
  }
  return out;
}

// Sets begin behind the opening tag and end at the closing one. For "<a>" in "x<a>yz</a>" they are
// 4 and 6.
void findPart(const char* floor, const std::string& document, const char* open, const char* close, std::size_t* begin,
              std::size_t* end) {
  const std::size_t at = document.find(open);
  const std::size_t openLength = std::strlen(open);
  *end = at == std::string::npos ? at : document.find(close, at + openLength);
  if (*end == std::string::npos) {
    fail(floor, "finding the part");
  }
  *begin = at + openLength;
}

std::string spliced(const std::string& document, std::size_t begin, std::size_t end, const unsigned char* text,
                    std::size_t size) {
  std::string result;
  // The exact final size, so the appends never reallocate; begin must not exceed end, nor end the
  // document's size.
  result.reserve(begin + size + (document.size() - end));
  result.append(document, 0, begin);
  result.append(reinterpret_cast<const char*>(text), size);
  result.append(document, end, std::string::npos);
  return result;
}
