#include "pack/nquadgrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/thrownmessage.h"
#include "value/cprogress.h"
#include "value/cref.h"
#include "value/ctransform2.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CPolyUV;
using NTZR::CSubMesh;
using NTZR::CVector2;
using NTZR::CVector3;
using NTZR::NQuadGrid::LayOutQuadGrids;
using NTZR::NQuadGrid::SGridVertex;

constexpr double kTol = 1e-9;

// A document of one or more islands built from positions and polygons;
// UVW starts equal to XYZ.
class QuadGridTest : public ::testing::Test {
 protected:
  void Build(const std::vector<CVector3>& positions,
             const std::vector<std::vector<std::uint32_t>>& polygons) {
    NTZR::CProgress progress;
    Mesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(polygons));
  }
  // A columns x rows grid of unit quads in z = 0.
  void BuildGrid(std::uint32_t columns, std::uint32_t rows) {
    std::vector<CVector3> positions;
    std::vector<std::vector<std::uint32_t>> quads;
    for (std::uint32_t j = 0; j <= rows; ++j) {
      for (std::uint32_t i = 0; i <= columns; ++i) positions.emplace_back(i, j, 0.0);
    }
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < columns; ++i) {
        const std::uint32_t c = j * (columns + 1) + i;
        quads.push_back({c, c + 1, c + columns + 2, c + columns + 1});
      }
    }
    Build(positions, quads);
  }
  CMultiMeshUV& Mesh() { return static_cast<CMultiMeshUV&>(*m_mesh); }
  // UV of every vertex := f(XYZ).
  template <class F>
  void MapUVs(F f) {
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
      NTZR::CVertexUV& vertex = Mesh().GetVert(v);
      const CVector2 uv = f(vertex.GetXYZ());
      vertex.SetUVW(uv.x, uv.y, 0.0);
    }
  }
  std::vector<unsigned> AllPolygons(std::uint32_t island = 0) {
    std::vector<unsigned> list;
    for (std::uint32_t p = 0; p < Mesh().GetIsland(island).GetPolysNB(); ++p) list.push_back(p);
    return list;
  }
  // Result positions by XYZ of the vertex.
  std::map<std::pair<double, double>, CVector2> ByXY(const CSubMesh& island,
                                                     const std::vector<SGridVertex>& out) {
    std::map<std::pair<double, double>, CVector2> positions;
    for (const SGridVertex& g : out) {
      const CVector3& xyz = island.GetVert(g.SubVertID).GetXYZ();
      positions[{xyz.x, xyz.y}] = g.UV;
    }
    return positions;
  }

  NTZR::CRef m_mesh{new CMultiMeshUV(nullptr)};
};

double Distance(const CVector2& a, const CVector2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_F(QuadGridTest, QuadWithSidesTwoAndOneBecomesATwoByOneRectangleAtItsPose) {
  Build({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
  // The UVs: the same rectangle turned, scaled and moved, with one corner
  // pulled off so that the quad is no longer a rectangle.
  const NTZR::CTransform2 pose(1.5, 1.5, 0.3, CVector2(0, 0), CVector2(4, -2));
  MapUVs([&](const CVector3& p) {
    CVector2 uv = pose.Apply(p.GetXY());
    if (p.x == 2 && p.y == 1) uv = uv + CVector2(0.2, -0.1);
    return uv;
  });
  const CSubMesh& island = Mesh().GetIsland(0);
  const std::vector<SGridVertex> out = LayOutQuadGrids(island, {0}, "Parallelize");
  ASSERT_EQ(out.size(), 4u);
  auto at = ByXY(island, out);
  const CVector2 a = at[{0, 0}], b = at[{2, 0}], c = at[{2, 1}], d = at[{0, 1}];
  // A rectangle of aspect 2, turned by the pose's angle.
  EXPECT_NEAR(Distance(a, b), 2.0 * Distance(b, c), kTol);
  EXPECT_NEAR(Distance(a, b), Distance(d, c), kTol);
  EXPECT_NEAR(Distance(a, c), Distance(b, d), kTol);
  EXPECT_NEAR(std::atan2(b.y - a.y, b.x - a.x), 0.3, 0.05);
  // Centred where the quad was: the least-squares fit keeps the centroid.
  CVector2 centroid, target;
  for (const SGridVertex& g : out) {
    centroid = centroid + CVector2(g.UV.x / 4, g.UV.y / 4);
    const CVector2 was = island.GetVert(g.SubVertID).GetUVW().GetXY();
    target = target + CVector2(was.x / 4, was.y / 4);
  }
  EXPECT_NEAR(centroid.x, target.x, kTol);
  EXPECT_NEAR(centroid.y, target.y, kTol);
}

TEST_F(QuadGridTest, UnpulledRectangleComesBackWhereItWas) {
  Build({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
  const NTZR::CTransform2 pose(0.5, 0.5, -1.1, CVector2(0, 0), CVector2(1, 3));
  MapUVs([&](const CVector3& p) { return pose.Apply(p.GetXY()); });
  const CSubMesh& island = Mesh().GetIsland(0);
  for (const SGridVertex& g : LayOutQuadGrids(island, {0, 0}, "Parallelize")) {
    const CVector2 was = island.GetVert(g.SubVertID).GetUVW().GetXY();
    EXPECT_NEAR(g.UV.x, was.x, kTol);
    EXPECT_NEAR(g.UV.y, was.y, kTol);
  }
}

// The distinct values of xs, to kTol.
std::vector<double> Distinct(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  std::vector<double> out;
  for (const double x : xs) {
    if (out.empty() || x - out.back() > 1e-7) out.push_back(x);
  }
  return out;
}

struct SSkewCase {
  const char* Mode;
  std::size_t Columns;  // distinct U values expected
  std::size_t Rows;     // distinct V values expected
};

class SkewedPatchTest : public QuadGridTest, public ::testing::WithParamInterface<SSkewCase> {};

TEST_P(SkewedPatchTest, SkewedThreeByTwoPatchBecomesAnExactGridOfSquares) {
  BuildGrid(3, 2);
  // Sheared, turned and shrunk: the quads are parallelograms in UV.
  MapUVs([](const CVector3& p) {
    const CVector2 sheared(p.x + 0.4 * p.y, p.y);
    return NTZR::CTransform2(0.5, 0.5, 0.25, CVector2(0, 0), CVector2(1, 1)).Apply(sheared);
  });
  const CSubMesh& island = Mesh().GetIsland(0);
  const std::vector<SGridVertex> out = LayOutQuadGrids(island, AllPolygons(), GetParam().Mode);
  ASSERT_EQ(out.size(), 12u);
  auto at = ByXY(island, out);
  // Every cell a square of the same side.
  const double side = Distance(at[{0, 0}], at[{1, 0}]);
  EXPECT_GT(side, 0.3);
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 3; ++i) {
      const CVector2 a = at[{i, j}], b = at[{i + 1, j}], c = at[{i + 1, j + 1}], d = at[{i, j + 1}];
      EXPECT_NEAR(Distance(a, b), side, kTol);
      EXPECT_NEAR(Distance(b, c), side, kTol);
      EXPECT_NEAR(Distance(a, c), side * std::sqrt(2.0), kTol);
      EXPECT_NEAR(Distance(b, d), side * std::sqrt(2.0), kTol);
    }
  }
  std::vector<double> us, vs;
  for (const SGridVertex& g : out) {
    us.push_back(g.UV.x);
    vs.push_back(g.UV.y);
  }
  EXPECT_EQ(Distinct(us).size(), GetParam().Columns);
  EXPECT_EQ(Distinct(vs).size(), GetParam().Rows);
}

INSTANTIATE_TEST_SUITE_P(Modes, SkewedPatchTest,
                         ::testing::Values(SSkewCase{"Horizontalize", 4, 3},
                                           SSkewCase{"Verticalize", 3, 4}),
                         [](const auto& info) { return std::string(info.param.Mode); });

TEST_F(QuadGridTest, TriangleSplitsTheSelectionIntoTwoPatches) {
  // Quad | two triangles | quad, in one strip.
  Build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}},
        {{0, 1, 5, 4}, {1, 2, 5}, {2, 6, 5}, {2, 3, 7, 6}});
  ASSERT_EQ(Mesh().GetIslandsNB(), 1u);
  MapUVs([](const CVector3& p) { return CVector2(p.x * 0.1, p.y * 0.1 + 0.05 * p.x); });
  const CSubMesh& island = Mesh().GetIsland(0);
  std::vector<unsigned> list = AllPolygons();
  list.insert(list.end(), list.begin(), list.end());  // duplicates are placed once
  const std::vector<SGridVertex> out = LayOutQuadGrids(island, list, "Parallelize");
  ASSERT_EQ(out.size(), 8u);
  // The patch of the lower sub-id first, each in ascending mesh-wide id order.
  const auto xOf = [&](std::size_t k) { return island.GetVert(out[k].SubVertID).GetXYZ().x; };
  const std::uint32_t firstQuad = island.GetPolySubID(0) < island.GetPolySubID(3) ? 0 : 3;
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(xOf(k) < 1.5, firstQuad == 0) << k;
    EXPECT_EQ(xOf(k + 4) < 1.5, firstQuad != 0) << k;
  }
  for (const std::size_t k : {1, 2, 3, 5, 6, 7}) {
    EXPECT_LT(island.GetVert(out[k - 1].SubVertID).GetID(),
              island.GetVert(out[k].SubVertID).GetID());
  }
  // Each patch is fitted on its own: a 1 x 1 square at its own quad's place.
  auto at = ByXY(island, out);
  EXPECT_NEAR(Distance(at[{0, 0}], at[{1, 0}]), Distance(at[{1, 0}], at[{1, 1}]), kTol);
  EXPECT_NEAR(Distance(at[{2, 0}], at[{3, 0}]), Distance(at[{3, 0}], at[{3, 1}]), kTol);
  EXPECT_TRUE(LayOutQuadGrids(island, {}, "Parallelize").empty());
}

// A strip of quads of spot, walked across opposite sides from its first
// quad: laid out as rectangles, all turning the same way (none flipped).
TEST_F(QuadGridTest, QuadStripOfSpotBecomesRectanglesWithNoneFlipped) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("spot_quadrangulated.obj");
  NTZR::CProgress progress;
  Mesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  ASSERT_EQ(Mesh().GetIslandsNB(), 1u);
  const CSubMesh& island = Mesh().GetIsland(0);

  std::vector<unsigned> strip = {0};
  std::uint32_t entry = 0;  // side through which the walk entered
  while (strip.size() < 16) {
    const CPolyUV& quad = island.GetPoly(strip.back());
    const std::uint32_t next = quad.GetNeighbourPolyID((entry + 2) % 4);
    if (next == NTZR::kNoID) break;
    const std::uint32_t sub = island.GetPolySubID(next);
    if (std::find(strip.begin(), strip.end(), sub) != strip.end()) break;
    const CPolyUV& nextQuad = island.GetPoly(sub);
    if (nextQuad.GetEdgesNB() != 4) break;
    for (std::uint32_t e = 0; e < 4; ++e) {
      if (nextQuad.GetNeighbourPolyID(e) == quad.GetID()) entry = e;
    }
    strip.push_back(sub);
  }
  ASSERT_GE(strip.size(), 8u);

  const std::vector<SGridVertex> out = LayOutQuadGrids(island, strip, "Horizontalize");
  ASSERT_EQ(out.size(), 2 * (strip.size() + 1));
  std::map<std::uint32_t, CVector2> uv;
  for (const SGridVertex& g : out) uv[g.SubVertID] = g.UV;
  int positive = 0;
  for (const unsigned p : strip) {
    const CPolyUV& quad = island.GetPoly(p);
    CVector2 c[4];
    for (std::uint32_t k = 0; k < 4; ++k) c[k] = uv.at(island.GetVertSubID(quad.GetVertID(k)));
    double area = 0.0;
    for (int k = 0; k < 4; ++k) area += c[k].x * c[(k + 1) % 4].y - c[(k + 1) % 4].x * c[k].y;
    EXPECT_GT(std::abs(area), 1e-9) << p;
    positive += area > 0.0 ? 1 : 0;
    // A rectangle with its sides on the axes.
    EXPECT_NEAR(Distance(c[0], c[2]), Distance(c[1], c[3]), 1e-9) << p;
    for (int k = 0; k < 4; ++k) {
      const CVector2 side(c[(k + 1) % 4].x - c[k].x, c[(k + 1) % 4].y - c[k].y);
      EXPECT_LT(std::min(std::abs(side.x), std::abs(side.y)), 1e-9) << p;
    }
  }
  EXPECT_TRUE(positive == 0 || positive == static_cast<int>(strip.size())) << positive;
}

}  // namespace
