// RAND_set_rand_method is deprecated in OpenSSL 3 but still honoured by the
// default library context, which is all this needs.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "fixed_random.h"

#include <openssl/rand.h>

namespace {

// splitmix64 over a counter: cheap, and every seed gives its own stream.
std::uint64_t counter = 0;

std::uint64_t nextWord() {
  std::uint64_t z = (counter += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

int fixedBytes(unsigned char* buffer, int count) {
  for (int i = 0; i < count;) {
    std::uint64_t word = nextWord();
    for (int b = 0; b < 8 && i < count; ++b, ++i) {
      buffer[i] = static_cast<unsigned char>(word & 0xff);
      word >>= 8;
    }
  }
  return 1;
}

int acceptSeed(const void*, int) { return 1; }
int acceptEntropy(const void*, int, double) { return 1; }
int ready() { return 1; }

const RAND_METHOD kFixedMethod = {acceptSeed, fixedBytes, nullptr, acceptEntropy, fixedBytes, ready};

const RAND_METHOD* previousMethod = nullptr;

}  // namespace

FixedRandom::FixedRandom() {
  previousMethod = RAND_get_rand_method();
  RAND_set_rand_method(&kFixedMethod);
}

FixedRandom::~FixedRandom() { RAND_set_rand_method(previousMethod); }

void FixedRandom::reseed(std::uint64_t seed) { counter = seed; }
