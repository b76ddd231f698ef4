#include "service_codec.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <vector>

namespace {
constexpr int kGzipWindowBits = 31;
constexpr size_t kLineLength = 64;
}  // namespace

std::string encodeBase64Lines(const std::string& bytes) {
  std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  const std::string flat(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(length));
  std::string lines;
  for (size_t at = 0; at < flat.size(); at += kLineLength) {
    if (at > 0) {
      lines += '\n';
    }
    lines += flat.substr(at, kLineLength);
  }
  return lines;
}

bool decodeBase64Text(const std::string& text, std::string* bytes) {
  std::string compact;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      compact += c;
    }
  }
  if (compact.size() % 4 != 0) {
    return false;
  }
  std::vector<unsigned char> decoded(compact.size() / 4 * 3 + 1);
  const int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                     static_cast<int>(compact.size()));
  if (length < 0) {
    return false;
  }
  size_t padding = 0;
  if (!compact.empty() && compact.back() == '=') {
    padding = compact.size() > 1 && compact[compact.size() - 2] == '=' ? 2 : 1;
  }
  bytes->assign(reinterpret_cast<const char*>(decoded.data()), static_cast<size_t>(length) - padding);
  return true;
}

std::string gzipMember(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  const std::string member(reinterpret_cast<const char*>(out.data()), stream.total_out);
  deflateEnd(&stream);
  return member;
}

bool gunzipMember(const std::string& member, std::string* text) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  stream.avail_in = static_cast<uInt>(member.size());
  text->clear();
  unsigned char chunk[16384];
  int result = Z_OK;
  do {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    text->append(reinterpret_cast<const char*>(chunk), sizeof chunk - stream.avail_out);
  } while (result == Z_OK);
  inflateEnd(&stream);
  return result == Z_STREAM_END;
}
