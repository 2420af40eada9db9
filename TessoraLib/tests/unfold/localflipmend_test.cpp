// The local mend of a folded layout: the fold goes, the layout away from it
// stays.
#include "unfold/localflipmend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/islanduvs.h"
#include "testsupport/testdocuments.h"
#include "unfold/cfvector.h"

namespace {

using NTZR::CFVector;
using NTZR::CSubMesh;

using NTZRTest::CountFlips;

// The sub-id of the grid vertex (i, j) of an n x n grid.
std::uint32_t GridVertex(const CSubMesh& island, std::uint32_t n, std::uint32_t i,
                         std::uint32_t j) {
  return island.GetVertSubID(j * (n + 1) + i);
}

TEST(LocalFlipMendTest, FoldInsideAGridIsMendedAndTheFarLayoutStays) {
  constexpr std::uint32_t n = 16;
  const NTZR::CRef document = NTZRTest::BuildGrid(n);
  const CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  const CFVector flat = NTZRTest::InterleavedUVs(island);
  CFVector x = flat;
  // Vertex (8, 8) pushed over two of its neighbours folds its ring.
  const std::uint32_t moved = GridVertex(island, n, 8, 8);
  x[2 * moved] += 2.5;
  x[2 * moved + 1] += 1.5;
  ASSERT_GT(CountFlips(island, x), 0u);

  ASSERT_TRUE(NTZR::MendFlipsLocally(island, x));

  EXPECT_EQ(CountFlips(island, x), 0u);
  // A corner of the grid is far from any ring the mend can take.
  const std::uint32_t far = GridVertex(island, n, 1, 1);
  EXPECT_EQ(x[2 * far], flat[2 * far]);
  EXPECT_EQ(x[2 * far + 1], flat[2 * far + 1]);
}

TEST(LocalFlipMendTest, LayoutWithoutFlipsIsLeftAsItIs) {
  const NTZR::CRef document = NTZRTest::BuildGrid(4);
  const CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  const CFVector flat = NTZRTest::InterleavedUVs(island);
  CFVector x = flat;
  ASSERT_TRUE(NTZR::MendFlipsLocally(island, x));
  for (std::uint32_t k = 0; k < x.GetSize(); ++k) EXPECT_EQ(x[k], flat[k]);
}

TEST(LocalFlipMendTest, FoldOnTheOutlineWithNothingToMoveFailsAndKeepsTheLayout) {
  // One quad: every vertex on the outline, none the mend may move.
  const NTZR::CRef document = NTZRTest::BuildGrid(1);
  const CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  CFVector x = NTZRTest::InterleavedUVs(island);
  const std::uint32_t corner = GridVertex(island, 1, 1, 1);
  x[2 * corner] = -3.0;
  x[2 * corner + 1] = -3.0;
  ASSERT_GT(CountFlips(island, x), 0u);
  const CFVector folded = x;

  EXPECT_FALSE(NTZR::MendFlipsLocally(island, x));
  for (std::uint32_t k = 0; k < x.GetSize(); ++k) EXPECT_EQ(x[k], folded[k]);
}

}  // namespace
