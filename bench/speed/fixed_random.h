#pragma once

#include <cstdint>

// A deterministic random stream for OpenSSL, so that the library's key
// generation and the bare one search the same primes: RSA generation time
// varies widely with the primes a stream leads to. While a FixedRandom
// lives, every random byte OpenSSL draws in this process (the default
// library context) comes from a counter-based generator that reseed()
// starts again; the destructor restores the default generator.
class FixedRandom {
 public:
  FixedRandom();
  FixedRandom(const FixedRandom&) = delete;
  FixedRandom& operator=(const FixedRandom&) = delete;
  ~FixedRandom();

  void reseed(std::uint64_t seed);
};

// The seed of every transport key the program makes: the same key, and the
// same time to make it, in every run.
constexpr std::uint64_t kTransportKeySeed = 0x4b6579536565642aULL;
