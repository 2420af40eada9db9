#pragma once

// A splitmix64 generator of reproducible random numbers and directions, for
// tests and benchmarks that must draw the same values on every machine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "value/cvector3.h"

namespace NTZRTest {

// splitmix64 from a given state: numbers in [0, 1) and unit vectors.
class CSplitMix64 {
 public:
  explicit CSplitMix64(std::uint64_t state) : m_state(state) {}
  double Uniform() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }
  NTZR::CVector3 UnitVector() {
    const double z = 2 * Uniform() - 1;
    const double phi = 2 * std::numbers::pi * Uniform();
    const double r = std::sqrt(std::max(0.0, 1 - z * z));
    return {r * std::cos(phi), r * std::sin(phi), z};
  }

 private:
  std::uint64_t m_state;
};

}  // namespace NTZRTest
