// A small, fast, reproducible generator of 64-bit words (xorshift, shifts
// 13, 7, 17): the same seed gives the same cases on every machine.
#pragma once

#include <cstdint>

namespace zolvek::test_support {

class Xorshift {
 public:
  explicit Xorshift(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

  // A uniform double in [low, high), from the top 53 bits of the next word.
  double uniform(double low, double high) {
    return low + (high - low) * static_cast<double>(next() >> 11) * 0x1p-53;
  }

 private:
  std::uint64_t state_;
};

}  // namespace zolvek::test_support
