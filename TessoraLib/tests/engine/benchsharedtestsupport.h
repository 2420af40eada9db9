#pragma once

// What the engine tests share with the benchmark programs: a midpoint
// subdivision of OBJ soups that keeps a mirror symmetry, and a splitmix64
// generator of reproducible random numbers and directions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

// By relative path, so that the benchmarks (which have no test include
// folder) reach it too.
#include "../mesh/objtestreader.h"
#include "mesh/cmvector.h"
#include "value/cvector3.h"

namespace NTZRTest {

// Midpoint subdivision: each n-gon becomes n quads around its centre, each
// triangle four triangles. Midpoints of mirrored edges are exact mirrors, so
// a symmetry survives up to rounding of the centres.
inline SObjSoup SubdivideMidpoints(const SObjSoup& soup) {
  SObjSoup finer;
  finer.positions = soup.positions;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
  const auto middle = [&](std::uint32_t a, std::uint32_t b) {
    const auto key = std::make_pair(std::min(a, b), std::max(a, b));
    const auto found = middles.find(key);
    if (found != middles.end()) return found->second;
    finer.positions.push_back((soup.positions[a] + soup.positions[b]) * 0.5);
    const auto id = static_cast<std::uint32_t>(finer.positions.size() - 1);
    middles.emplace(key, id);
    return id;
  };
  const auto add = [&finer](std::initializer_list<std::uint32_t> ids) {
    NTZR::CMVector<4, std::uint32_t> polygon;
    for (std::uint32_t id : ids) polygon.Append(id);
    finer.polygons.push_back(polygon);
  };
  for (const auto& polygon : soup.polygons) {
    const std::uint32_t n = polygon.size();
    std::vector<std::uint32_t> mids(n);
    for (std::uint32_t i = 0; i < n; ++i) mids[i] = middle(polygon[i], polygon[(i + 1) % n]);
    if (n == 3) {
      add({polygon[0], mids[0], mids[2]});
      add({mids[0], polygon[1], mids[1]});
      add({mids[2], mids[1], polygon[2]});
      add({mids[0], mids[1], mids[2]});
      continue;
    }
    NTZR::CVector3 centre;
    for (std::uint32_t i = 0; i < n; ++i) centre += soup.positions[polygon[i]];
    finer.positions.push_back(centre / static_cast<double>(n));
    const auto c = static_cast<std::uint32_t>(finer.positions.size() - 1);
    for (std::uint32_t i = 0; i < n; ++i) add({polygon[i], mids[i], c, mids[(i + n - 1) % n]});
  }
  return finer;
}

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
