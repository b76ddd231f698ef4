#pragma once

#include <cstddef>
#include <string>

// gzip members made and read with zlib directly, as the service does.

// One gzip member of `bytes` (level 6).
std::string gzipMember(const std::string& bytes);

// The content of `bytes`, which must be exactly one whole gzip member: its
// deflate data ends, its trailer's CRC and length match, and nothing stands
// behind it. Throws std::runtime_error otherwise.
std::string gunzipMember(const std::string& bytes);

// zlib's reading of the first gzip member of `bytes` into at most about
// `cap` bytes, as a reference for code that reads just that: what stands
// behind the member is not looked at. `complete` tells whether the member
// ended within the cap.
std::string gunzipFirstMember(const std::string& bytes, size_t cap, bool* complete);
