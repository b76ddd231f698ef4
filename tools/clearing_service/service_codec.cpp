#include "service_codec.h"

#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <new>

namespace {
constexpr int kGzipWindowBits = 31;
constexpr size_t kLineLength = 64;
constexpr size_t kLineBytes = kLineLength / 4 * 3;
constexpr size_t kMostPerCall = std::numeric_limits<uInt>::max();

bool isBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

}  // namespace

std::string encodeBase64Lines(std::string_view bytes) {
  const size_t lines = (bytes.size() + kLineBytes - 1) / kLineBytes;
  std::string encoded;
  encoded.reserve(4 * ((bytes.size() + 2) / 3) + lines);
  unsigned char line[kLineLength + 1];
  for (size_t at = 0; at < bytes.size(); at += kLineBytes) {
    if (at > 0) {
      encoded += '\n';
    }
    const size_t length = std::min(kLineBytes, bytes.size() - at);
    const int written =
        EVP_EncodeBlock(line, reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(length));
    encoded.append(reinterpret_cast<const char*>(line), static_cast<size_t>(written));
  }
  return encoded;
}

bool decodeBase64Text(std::string_view text, std::string* bytes) {
  bytes->clear();
  bytes->reserve(text.size() / 4 * 3 + 3);
  // Decoded a stretch at a time, never copied whole; a stretch is whole
  // groups of four.
  char stretch[4096];
  size_t held = 0;
  size_t total = 0;
  char last[2] = {0, 0};
  const auto decodeStretch = [&] {
    unsigned char decoded[sizeof stretch / 4 * 3];
    const int length =
        EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(stretch), static_cast<int>(held));
    if (length < 0) {
      return false;
    }
    bytes->append(reinterpret_cast<const char*>(decoded), static_cast<size_t>(length));
    held = 0;
    return true;
  };
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      continue;
    }
    if (!isBase64Character(c)) {
      return false;
    }
    stretch[held++] = c;
    ++total;
    last[0] = last[1];
    last[1] = c;
    if (held == sizeof stretch && !decodeStretch()) {
      return false;
    }
  }
  if (total % 4 != 0 || !decodeStretch()) {
    return false;
  }
  // EVP_DecodeBlock decodes the padding as zero bits.
  const size_t padding = last[1] != '=' ? 0 : last[0] == '=' && total > 1 ? 2 : 1;
  bytes->resize(bytes->size() - padding);
  return true;
}

GzipWriter::GzipWriter(size_t expectedSize) {
  if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  member_.reserve(expectedSize);
}

GzipWriter::~GzipWriter() { deflateEnd(&stream_); }

void GzipWriter::add(std::string_view text) {
  while (!text.empty()) {
    const size_t piece = std::min(text.size(), kMostPerCall);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream_.avail_in = static_cast<uInt>(piece);
    run(Z_NO_FLUSH);
    text.remove_prefix(piece);
  }
}

std::string GzipWriter::finish() {
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  run(Z_FINISH);
  return std::move(member_);
}

// Deflates until all input is taken (and, with Z_FINISH, the member ends).
void GzipWriter::run(int flush) {
  unsigned char chunk[16384];
  int result = Z_OK;
  do {
    stream_.next_out = chunk;
    stream_.avail_out = sizeof chunk;
    result = deflate(&stream_, flush);
    member_.append(reinterpret_cast<const char*>(chunk), sizeof chunk - stream_.avail_out);
  } while (flush == Z_FINISH ? result == Z_OK : stream_.avail_out == 0 || stream_.avail_in > 0);
}

std::string gzipMember(std::string_view text) {
  GzipWriter writer(text.size() / 2);
  writer.add(text);
  return writer.finish();
}

Inflated gunzipMember(std::string_view member, std::uint64_t limit, const std::function<void(std::string_view)>& sink) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
    return Inflated::kBroken;
  }
  unsigned char chunk[16384];
  std::uint64_t total = 0;
  int result = Z_OK;
  do {
    if (stream.avail_in == 0 && !member.empty()) {
      const size_t piece = std::min(member.size(), kMostPerCall);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
      stream.avail_in = static_cast<uInt>(piece);
      member.remove_prefix(piece);
    }
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = sizeof chunk - stream.avail_out;
    if (produced > limit - total) {
      inflateEnd(&stream);
      return Inflated::kTooLarge;
    }
    total += produced;
    if (sink && produced > 0) {
      sink(std::string_view(reinterpret_cast<const char*>(chunk), produced));
    }
  } while (result == Z_OK);
  inflateEnd(&stream);
  return result == Z_STREAM_END ? Inflated::kWhole : Inflated::kBroken;
}
