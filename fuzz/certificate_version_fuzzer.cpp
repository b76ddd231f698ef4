// withExplicitVersionField on any bytes. On a result: it parses as a
// SEQUENCE holding a TBS SEQUENCE that starts with a version field, it is
// its own fixed point, and without the inserted field it is the input's
// certificate element again.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "transportkey/certificate_version.h"

namespace {

// A definite-length DER header of `tag` at `at`: content offset and length.
bool header(const std::vector<unsigned char>& der, size_t at, unsigned char tag, size_t* content, size_t* length) {
  if (at + 2 > der.size() || der[at] != tag) return false;
  size_t value = der[at + 1];
  size_t used = 2;
  if (value & 0x80) {
    const size_t count = value & 0x7f;
    if (count == 0 || count > 4 || at + 2 + count > der.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | der[at + 2 + i];
    used += count;
  }
  if (value > der.size() - at - used) return false;
  *content = at + used;
  *length = value;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::vector<unsigned char> input(data, data + size);
  // An exact-size heap copy, so that a read past `size` is caught.
  unsigned char* exact = new unsigned char[size > 0 ? size : 1];
  std::memcpy(exact, data, size);
  const std::vector<unsigned char> out = withExplicitVersionField(size > 0 ? exact : nullptr, size);
  delete[] exact;

  size_t cContent = 0, cLength = 0, tContent = 0, tLength = 0;
  const bool shaped = header(input, 0, 0x30, &cContent, &cLength) &&
                      header(std::vector<unsigned char>(input.data(), input.data() + cContent + cLength), cContent,
                             0x30, &tContent, &tLength);
  FUZZ_CHECK(out.empty() != shaped);
  if (!shaped) return 0;
  const std::vector<unsigned char> certificate(input.data(), input.data() + cContent + cLength);

  size_t oContent = 0, oLength = 0, oTbs = 0, oTbsLength = 0;
  FUZZ_CHECK(header(out, 0, 0x30, &oContent, &oLength) && oContent + oLength == out.size());
  FUZZ_CHECK(header(out, oContent, 0x30, &oTbs, &oTbsLength));
  FUZZ_CHECK(oTbsLength > 0 && out[oTbs] == 0xA0);
  FUZZ_CHECK(withExplicitVersionField(out.data(), out.size()) == out);
  if (tLength > 0 && input[tContent] == 0xA0) {
    FUZZ_CHECK(out == certificate);
    return 0;
  }
  // Taking the five bytes out again gives the old TBS content and the rest.
  const unsigned char version[] = {0xA0, 0x03, 0x02, 0x01, 0x00};
  FUZZ_CHECK(oTbsLength == tLength + 5 && std::memcmp(&out[oTbs], version, 5) == 0);
  FUZZ_CHECK(std::equal(out.data() + oTbs + 5, out.data() + out.size(), certificate.data() + tContent));
  return 0;
}
