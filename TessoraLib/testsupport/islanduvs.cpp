#include "testsupport/islanduvs.h"

#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"

namespace NTZRTest {

NTZR::CFVector InterleavedUVs(const NTZR::CSubMesh& island) {
  NTZR::CFVector x(2 * island.GetVertsNB());
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    x[2 * v] = island.GetVert(v).GetU();
    x[2 * v + 1] = island.GetVert(v).GetV();
  }
  return x;
}

}  // namespace NTZRTest
