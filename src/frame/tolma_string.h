#pragma once

#include <cstdint>

// The library's growable, NUL-terminated single-byte string. Every length is
// a count of bytes before the first NUL. Growth reserves 501 bytes beyond
// each request that does not fit, so documents built from many small pieces
// reallocate rarely. The length is kept in step with the text, so appending
// costs the size of the piece, not of the whole text.
//
// A failed growth (a request beyond a signed 32-bit count, or an exhausted
// heap) throws std::bad_alloc before anything is written, so a document is
// never silently cut short.
//
// Moving a string hands its block over without copying; the string moved
// from is left empty, without a block.
//
// A string made for a secret (Secrecy::kSecret: proxy credentials, a
// private key's text) overwrites its bytes with OPENSSL_cleanse whenever it
// lets go of them: before it frees its block, before growth moves the text
// to a new block (it never resizes such a block in place), and where
// `assign` or `truncate` drop text from the block it keeps. A copy of a
// secret string, or a string that a secret one is moved or copied into,
// is a secret string too, and a string stays secret for its life. Ordinary
// strings wipe nothing and grow their block in place where the heap can.
enum class Secrecy { kPlain, kSecret };

class TOLMAString {
 public:
  // The most bytes, the terminating NUL included, that a string grows to
  // hold: growth reserves 501 bytes beyond a request, and the capacity is a
  // signed 32-bit count.
  static constexpr int32_t kMostBytes = INT32_MAX - 501;

  TOLMAString() = default;
  explicit TOLMAString(Secrecy secrecy) : secret_(secrecy == Secrecy::kSecret) {}
  explicit TOLMAString(const char* text);
  TOLMAString(const TOLMAString& other);
  TOLMAString& operator=(const TOLMAString& other);
  TOLMAString(TOLMAString&& other) noexcept;
  TOLMAString& operator=(TOLMAString&& other) noexcept;
  ~TOLMAString();

  // The text, or a static empty text while there is no block.
  const char* text() const;
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }
  bool secret() const { return secret_; }

  // Makes room for `needed` bytes, the terminating NUL included.
  void reserve(int32_t needed);

  TOLMAString& assign(const char* text);
  TOLMAString& append(const char* text);
  // Appends [begin, end) up to the first NUL inside it; an empty, reversed
  // or null range changes nothing.
  TOLMAString& appendRange(const char* begin, const char* end);
  TOLMAString& appendChar(char byte);
  // Cuts the text at `position` when it lies inside the block.
  void truncate(int32_t position);

  // Takes over `block`, a malloc'd block of `capacity` bytes (at least 1)
  // holding a text, in place of the current block, which is released. The
  // text ends at the block's first NUL; a block without one is cut at its
  // last byte. `capacity` becomes the string's capacity, and later growth
  // follows the rule above as for any block of that size. The string frees
  // the block; the caller must not touch it again. A null block (or a
  // capacity below 1, the block then freed) leaves the string empty;
  // adopting the string's own block changes nothing.
  void adopt(char* block, int32_t capacity);
  // Hands the block over to the caller, who frees it with free(); null when
  // the string has none. The string is then empty, without a block. The
  // block of a secret string goes with its secret: wiping it is then the
  // receiver's task.
  char* takeBlock();

 private:
  // Frees the block; the string is then empty, without a block.
  void releaseBlock();
  bool growthRefused(int64_t needed) const;
  // Grows the block for `count` more bytes and a NUL, or throws.
  void makeRoomFor(int32_t count);
  void appendBytes(const char* bytes, int32_t count);
  // Moves the text of a secret string to a block of `capacity` bytes and
  // wipes and frees the old one; nothing changes when the heap has none.
  void moveToNewBlock(int32_t capacity);
  // Wipes the block from `position` to its end when the string is secret.
  void forget(int32_t position);

  char* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
  bool secret_ = false;
};
