#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Base64 and gzip for the service, on OpenSSL and zlib directly, so that the
// service checks the library instead of sharing its code.

// Base64 in lines of 64 characters, no line end after the last.
std::string encodeBase64Lines(std::string_view bytes);
// Skips blanks and line ends; false on anything else outside the alphabet.
bool decodeBase64Text(std::string_view text, std::string* bytes);

// A gzip member made from pieces of text as they come, so that a long text
// need never be held whole: the same bytes as gzipMember of the pieces
// joined.
class GzipWriter {
 public:
  // `expectedSize`: about how large the member will be, to reserve room.
  explicit GzipWriter(size_t expectedSize = 0);
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;
  ~GzipWriter();

  void add(std::string_view text);
  // The member; the writer takes no more text.
  std::string finish();

 private:
  void run(int flush);

  z_stream stream_{};
  std::string member_;
};

std::string gzipMember(std::string_view text);

enum class Inflated {
  kWhole,     // the first member inflated cleanly
  kBroken,    // no intact gzip member
  kTooLarge,  // its text runs past the limit
};
// Inflates the first member of `member` piece by piece, handing each piece
// of text to `sink` (when given), but no more than `limit` bytes in all.
Inflated gunzipMember(std::string_view member, std::uint64_t limit,
                      const std::function<void(std::string_view)>& sink = nullptr);
