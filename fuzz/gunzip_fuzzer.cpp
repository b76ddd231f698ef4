// gunzipToString on any bytes (first byte: output limit), against zlib's own
// inflate as the reference, and the gzipCompress -> gunzipToString round trip.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/gzip.h"
#include "fuzz_support.h"

namespace {
constexpr size_t kLargestInput = 16 * 1024;  // unpacks to 16 MiB at most
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kLargestInput) return 0;
  // Odd selectors give a small output limit, so the limit path is reached too.
  const uint32_t limit = (data[0] & 1) != 0 ? 10240u + uint32_t{data[0]} * 97u : kLargestGunzipText;
  const std::string member = fuzz::bytes(data + 1, size - 1);
  // An exact-size heap copy, so that a read past the given length is caught.
  unsigned char* exact = static_cast<unsigned char*>(std::malloc(std::max<size_t>(member.size(), 1)));
  std::memcpy(exact, member.data(), member.size());
  bool intact = true;
  const TOLMAString text = gunzipToString(exact, static_cast<uint32_t>(member.size()), &intact, limit);
  std::free(exact);

  bool complete = false;
  const std::string reference = gunzipFirstMember(member, size_t{64} << 20, &complete);
  const std::string expected = fuzz::cText(reference);
  const size_t produced = std::strlen(text.text());
  FUZZ_CHECK(static_cast<size_t>(text.length()) == produced);
  if (intact) {
    FUZZ_CHECK(complete);
    FUZZ_CHECK(text.text() == expected);
  } else {
    // A member that did not end gives no text at all.
    FUZZ_CHECK(produced == 0);
    if (complete) {
      // The whole member unpacks: only the output limit may have cut it
      // (allowing for the block growing in steps of a tenth plus 10 KiB).
      const uint64_t initial = std::max<uint64_t>(2 * uint64_t{member.size()}, 10240);
      FUZZ_CHECK(reference.size() > initial);
      FUZZ_CHECK(reference.size() + 16 > (uint64_t{limit} - 10240) * 10 / 11);
    }
  }

  // Round trip of the raw bytes through the compressor.
  MallocBlock block;
  uint32_t blockSize = 0;
  gzipCompress(data, static_cast<uint32_t>(size), &block, &blockSize);
  FUZZ_CHECK(block != nullptr && blockSize >= 20);
  bool roundIntact = false;
  const TOLMAString back = gunzipToString(block.get(), blockSize, &roundIntact);
  FUZZ_CHECK(roundIntact);
  FUZZ_CHECK(back.text() == fuzz::cText(fuzz::bytes(data, size)));
  return 0;
}
