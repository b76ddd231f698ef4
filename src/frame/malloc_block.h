#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

// The owner of a block from malloc (a result string, decoded Base64, a gzip
// member), released with free().
struct MallocFree {
  void operator()(void* block) const { std::free(block); }
};
template <typename T = unsigned char>
using MallocBlockOf = std::unique_ptr<T, MallocFree>;
using MallocBlock = MallocBlockOf<unsigned char>;

// A malloc'd block cut to `size` bytes (more than 0); the block as it was
// when the heap does not move it.
inline void* cutToSize(void* block, std::size_t size) {
  void* cut = std::realloc(block, size);
  return cut != nullptr ? cut : block;
}
