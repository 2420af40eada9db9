/*
 * Turns an island's UVs into the flat vector that the optimiser works on, and counts flipped
 * triangles for such a vector.
 */
#include "testsupport/islanduvs.h"

#include <unordered_set>

#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "unfold/noptimize.h"

namespace NTZRTest {

NTZR::CFVector InterleavedUVs(const NTZR::CSubMesh& island) {
  NTZR::CFVector x(2 * island.GetVertsNB());
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    x[2 * v] = island.GetVert(v).GetU();
    x[2 * v + 1] = island.GetVert(v).GetV();
  }
  return x;
}

std::uint32_t CountFlips(const NTZR::CSubMesh& island, const NTZR::CFVector& x) {
  std::unordered_set<std::uint32_t> flipped;
  // The set of flipped triangles is required by the call but dropped here; only the count is
  // returned.
  return NTZR::NOptimize::FindFlippedTris(island, x, flipped);
}

}  // namespace NTZRTest
