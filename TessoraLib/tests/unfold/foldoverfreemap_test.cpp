// The spreading of a squeezed layout: no triangle is left squeezed, and a
// folded layout is left alone.
#include "unfold/foldoverfreemap.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/islanduvs.h"
#include "testsupport/testdocuments.h"
#include "unfold/cfvector.h"

namespace {

using NTZR::CFVector;
using NTZR::CSubMesh;

using NTZRTest::CountFlips;

// An inner vertex pushed almost onto its right-hand neighbour: the layout
// is flip-free but two triangles keep next to none of their area, and are
// spread; pushed past it, the layout folds, and is left as it came.
TEST(FoldoverFreeMapTest, SqueezedGridIsSpreadAndFoldedGridLeftAsItCame) {
  constexpr std::uint32_t n = 8;
  const NTZR::CRef document = NTZRTest::BuildGrid(n);
  const CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  const CFVector flat = NTZRTest::InterleavedUVs(island);
  const std::uint32_t moved = island.GetVertSubID(4 * (n + 1) + 4);
  const std::uint32_t onto = island.GetVertSubID(4 * (n + 1) + 5);
  const auto pushed = [&](double share) {
    CFVector x = flat;
    x[2 * moved] += share * (x[2 * onto] - x[2 * moved]);
    return x;
  };

  CFVector squeezed = pushed(1.0 - 1e-9);
  ASSERT_EQ(CountFlips(island, squeezed), 0u);
  ASSERT_LT(NTZR::MinRelativeArea(island, squeezed), 1e-6);
  ASSERT_TRUE(NTZR::SpreadCollapsedLayout(island, {}, squeezed, 200, 1.0));
  EXPECT_EQ(CountFlips(island, squeezed), 0u);
  EXPECT_GT(NTZR::MinRelativeArea(island, squeezed), 0.1);

  CFVector folded = pushed(2.5);
  ASSERT_GT(CountFlips(island, folded), 0u);
  const CFVector before = folded;
  EXPECT_FALSE(NTZR::SpreadCollapsedLayout(island, {}, folded, 200, 1.0));
  for (std::uint32_t k = 0; k < folded.GetSize(); ++k) EXPECT_EQ(folded[k], before[k]);
}

TEST(FoldoverFreeMapTest, MinRelativeAreaIsOneForTheFlatGridAndZeroWhereATriangleCollapses) {
  const NTZR::CRef document = NTZRTest::BuildGrid(4);
  const CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  CFVector x = NTZRTest::InterleavedUVs(island);
  EXPECT_NEAR(NTZR::MinRelativeArea(island, x), 1.0, 1e-9);
  // An inner vertex on its right-hand neighbour: the triangles between
  // them lose all UV area.
  const std::uint32_t moved = island.GetVertSubID(2 * 5 + 2);
  const std::uint32_t onto = island.GetVertSubID(2 * 5 + 3);
  x[2 * moved] = x[2 * onto];
  x[2 * moved + 1] = x[2 * onto + 1];
  EXPECT_LE(NTZR::MinRelativeArea(island, x), 0.0);
}

}  // namespace
