/*
 * Condenses an island's topology into one number from its element counts.
 */
#include "testsupport/islandtopology.h"

#include "mesh/csubmesh.h"

namespace NTZRTest {

// A lone triangle gives 3 - 3 + 1 + 1 = 2; the casts let the sum go below zero.
int EulerPlusLoops(const NTZR::CSubMesh& island) {
  return static_cast<int>(island.GetVertsNB()) - static_cast<int>(island.GetEdgesNB()) +
         static_cast<int>(island.GetTrisNB()) +
         static_cast<int>(island.GetOpeningEdgeSubIDs().size());
}

}  // namespace NTZRTest
