#include "transportkey/certificate_version.h"

namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kVersionZero[] = {0xA0, 0x03, 0x02, 0x01, 0x00};

// The header of one DER element: where its content starts and how long it is.
struct Header {
  size_t headerLength;
  size_t contentLength;
};

// Reads a definite-length header of tag `tag` that fits into `available`.
bool readHeader(const unsigned char* der, size_t available, unsigned char tag, Header* header) {
  if (available < 2 || der[0] != tag) {
    return false;
  }
  size_t length = der[1];
  size_t headerLength = 2;
  if ((length & 0x80) != 0) {
    const size_t count = length & 0x7F;
    if (count == 0 || count > 4 || available < 2 + count) {
      return false;
    }
    length = 0;
    for (size_t i = 0; i < count; ++i) {
      length = (length << 8) | der[2 + i];
    }
    headerLength = 2 + count;
  }
  if (length > available - headerLength) {
    return false;
  }
  *header = Header{headerLength, length};
  return true;
}

void appendHeader(std::vector<unsigned char>* out, unsigned char tag, size_t length) {
  out->push_back(tag);
  if (length < 0x80) {
    out->push_back(static_cast<unsigned char>(length));
    return;
  }
  unsigned char bytes[sizeof(size_t)];
  size_t count = 0;
  for (size_t rest = length; rest != 0; rest >>= 8) {
    bytes[count++] = static_cast<unsigned char>(rest & 0xFF);
  }
  out->push_back(static_cast<unsigned char>(0x80 | count));
  while (count > 0) {
    out->push_back(bytes[--count]);
  }
}

}  // namespace

std::vector<unsigned char> withExplicitVersionField(const unsigned char* der, size_t length) {
  Header certificate{};
  if (der == nullptr || !readHeader(der, length, kSequence, &certificate)) {
    return {};
  }
  const unsigned char* tbs = der + certificate.headerLength;
  Header tbsHeader{};
  if (!readHeader(tbs, certificate.contentLength, kSequence, &tbsHeader)) {
    return {};
  }
  const unsigned char* tbsContent = tbs + tbsHeader.headerLength;
  const unsigned char* afterTbs = tbsContent + tbsHeader.contentLength;
  const unsigned char* end = der + certificate.headerLength + certificate.contentLength;
  // A version field that is there already stays as it is.
  if (tbsHeader.contentLength > 0 && tbsContent[0] == kVersionZero[0]) {
    return {der, end};
  }

  std::vector<unsigned char> newTbs;
  appendHeader(&newTbs, kSequence, tbsHeader.contentLength + sizeof kVersionZero);
  newTbs.insert(newTbs.end(), kVersionZero, kVersionZero + sizeof kVersionZero);
  newTbs.insert(newTbs.end(), tbsContent, afterTbs);

  std::vector<unsigned char> out;
  const size_t rest = static_cast<size_t>(end - afterTbs);
  out.reserve(newTbs.size() + rest + 8);
  appendHeader(&out, kSequence, newTbs.size() + rest);
  out.insert(out.end(), newTbs.begin(), newTbs.end());
  out.insert(out.end(), afterTbs, end);
  return out;
}
