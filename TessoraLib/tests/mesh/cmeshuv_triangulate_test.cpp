#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "io/ctaskimportexport.h"
#include "mesh/cmeshuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/meshfolder.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::uint32_t kInterior = SPolyTri::INTERIOR_EDGE;
constexpr std::uint32_t kNewSide = SPolyTri::NEW_SIDE;

CMVector<4, std::uint32_t> Ids(std::initializer_list<std::uint32_t> list) {
  CMVector<4, std::uint32_t> ids;
  for (std::uint32_t id : list) ids.Append(id);
  return ids;
}

CMVector<4, std::uint32_t> Range(std::uint32_t first, std::uint32_t count) {
  CMVector<4, std::uint32_t> ids;
  for (std::uint32_t i = 0; i < count; ++i) ids.Append(first + i);
  return ids;
}

void AddVerts(CMeshUV& mesh, const std::vector<CVector3>& points) {
  for (const CVector3& p : points) mesh.AddVert(p);
}

std::vector<CVector3> Scaled(const std::vector<CVector3>& points, double factor) {
  std::vector<CVector3> out;
  for (const CVector3& p : points) out.push_back(p * factor);
  return out;
}

// The diagonal of a two-record quad triangulation, as a sorted vertex pair.
std::pair<std::uint32_t, std::uint32_t> Diagonal(const std::vector<SPolyTri>& records) {
  for (std::uint32_t k = 0; k < 3; ++k) {
    if (records[0].slots[k] == kInterior) {
      const std::uint32_t a = records[0].corners[k];
      const std::uint32_t b = records[0].corners[(k + 1) % 3];
      return {std::min(a, b), std::max(a, b)};
    }
  }
  return {kNoID, kNoID};
}

std::vector<std::uint32_t> Flatten(const std::vector<SPolyTri>& records) {
  std::vector<std::uint32_t> out;
  for (const SPolyTri& r : records) {
    out.insert(out.end(), {r.corners[0], r.corners[1], r.corners[2]});
    out.insert(out.end(), {r.slots[0], r.slots[1], r.slots[2]});
  }
  return out;
}

TEST(CMeshUVTriangulate, TriangleNamesItsExistingEdges) {
  CMeshUV mesh;
  AddVerts(mesh, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
  // Edge 1 -> 0 exists; it serves the side 0 -> 1 whatever its direction.
  const std::uint32_t existing = mesh.AddEdge(1, 0, 0);
  std::vector<SPolyTri> records;
  ASSERT_TRUE(CMeshUV::Triangulate(mesh, Ids({0, 1, 2}), records));
  ASSERT_EQ(records.size(), 1u);
  const SPolyTri& r = records[0];
  // A rotation of (0, 1, 2): the polygon's own winding.
  const std::uint32_t start = r.corners[0];
  EXPECT_EQ(r.corners[1], (start + 1) % 3);
  EXPECT_EQ(r.corners[2], (start + 2) % 3);
  for (std::uint32_t k = 0; k < 3; ++k) {
    const bool side01 = (r.corners[k] == 0 && r.corners[(k + 1) % 3] == 1);
    EXPECT_EQ(r.slots[k], side01 ? existing : kNewSide) << k;
  }
}

TEST(CMeshUVTriangulate, ConvexQuadGivesTwoRecordsOnOneDiagonal) {
  CMeshUV mesh;
  AddVerts(mesh, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  std::vector<SPolyTri> records;
  ASSERT_TRUE(CMeshUV::Triangulate(mesh, Ids({0, 1, 2, 3}), records));
  ASSERT_EQ(records.size(), 2u);
  std::set<std::pair<std::uint32_t, std::uint32_t>> diagonals;
  for (const SPolyTri& r : records) {
    int interior = 0;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t a = r.corners[k];
      const std::uint32_t b = r.corners[(k + 1) % 3];
      if (r.slots[k] == kInterior) {
        ++interior;
        diagonals.insert({std::min(a, b), std::max(a, b)});
      } else {
        // Sides run forwards around the quad: the records keep its winding.
        EXPECT_EQ(b, (a + 1) % 4);
        EXPECT_EQ(r.slots[k], kNewSide);
      }
    }
    EXPECT_EQ(interior, 1);
  }
  EXPECT_EQ(diagonals.size(), 1u);
}

TEST(CMeshUVTriangulate, ExistingDiagonalsAreAvoidedOrRefused) {
  CMeshUV mesh;
  AddVerts(mesh, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  mesh.AddEdge(0, 2, 0);
  std::vector<SPolyTri> records;
  ASSERT_TRUE(CMeshUV::Triangulate(mesh, Ids({0, 1, 2, 3}), records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Diagonal(records), std::make_pair(1u, 3u));

  mesh.AddEdge(3, 1, 0);
  EXPECT_FALSE(CMeshUV::Triangulate(mesh, Ids({0, 1, 2, 3}), records));
  EXPECT_FALSE(CMeshUV::TriangulateFallback(mesh, Ids({0, 1, 2, 3}), records));
}

TEST(CMeshUVTriangulate, InvalidCornerListsFail) {
  CMeshUV mesh;
  AddVerts(mesh, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  std::vector<SPolyTri> records;
  for (const auto& ids : {Ids({0, 1, 2, 1}), Ids({0, 1, 4}), Ids({0, 1}), Ids({})}) {
    EXPECT_FALSE(CMeshUV::Triangulate(mesh, ids, records));
    EXPECT_FALSE(CMeshUV::TriangulateFallback(mesh, ids, records));
  }
}

// Quad A(0,0) B(4,0) C(4,1) D(0,3): ear clipping cuts the ear at A (diagonal
// B-D, smallest angle 10.3 degrees); the largest smallest angle comes with
// A-C (14 degrees).
struct SEpsilonCase {
  std::string name;
  double scale;
  double epsilon;  // 0: the mesh has no "Triangulation.Epsilon"
  std::pair<std::uint32_t, std::uint32_t> diagonal;
};

class CMeshUVTriangulateEpsilon : public ::testing::TestWithParam<SEpsilonCase> {};

TEST_P(CMeshUVTriangulateEpsilon, DecidesBetweenEarClippingAndFallback) {
  const SEpsilonCase& c = GetParam();
  CMeshUV mesh;
  AddVerts(mesh, Scaled({{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 3, 0}}, c.scale));
  if (c.epsilon > 0) mesh.Add("Triangulation.Epsilon", NewVal(c.epsilon));
  std::vector<SPolyTri> records;
  ASSERT_TRUE(CMeshUV::Triangulate(mesh, Ids({0, 1, 2, 3}), records));
  EXPECT_EQ(Diagonal(records), c.diagonal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CMeshUVTriangulateEpsilon,
    ::testing::Values(SEpsilonCase{"LargeEars", 1.0, 0.0, {1, 3}},
                      // Doubled ear areas of 0.0012 and less: below the default 0.1.
                      SEpsilonCase{"TinyEarsFallBack", 0.01, 0.0, {0, 2}},
                      SEpsilonCase{"TinyEarsWithSmallEpsilon", 0.01, 1e-6, {1, 3}},
                      SEpsilonCase{"LargeEarsWithHugeEpsilon", 1.0, 100.0, {0, 2}}),
    [](const ::testing::TestParamInfo<SEpsilonCase>& info) { return info.param.name; });

TEST(CMeshUVTriangulate, VariantsFollowTheStripAndFanTables) {
  CMeshUV mesh;
  // Ids 10..15 so that corner indices and vertex ids cannot be mixed up.
  for (int i = 0; i < 16; ++i) {
    const double angle = 2 * std::numbers::pi * (i % 6) / 6;
    mesh.AddVert(CVector3(std::cos(angle), std::sin(angle), 0));
  }
  const auto ids = Range(10, 6);
  CMVector<4, const CVector3*> positions;
  for (std::uint32_t i = 0; i < 6; ++i) positions.Append(&mesh.GetVert(ids[i]).GetXYZ());
  // Side 0 -> 1 (ids 10, 11) exists; so does the diagonal from corner 2 to 4.
  const std::uint32_t side = mesh.AddEdge(10, 11, 0);
  mesh.AddEdge(12, 14, CEdgeUV::PROPERTY_POLY_INTERIOR);

  std::vector<SPolyTri> records;
  double smallest = 0;
  // Strip 0: (1, 5, 0), (2, 5, 1), (2, 4, 5), (3, 4, 2): needs diagonal 2-4.
  EXPECT_TRUE(CMeshUV::MakeTriangulationVariant(mesh, 0, ids, records, positions, smallest));
  EXPECT_THAT(Flatten(records),
              ElementsAreArray<std::uint32_t>({11, 15, 10, kInterior, kNewSide,  side,  //
                                               12, 15, 11, kInterior, kInterior, kNewSide,
                                               12, 14, 15, kInterior, kNewSide,  kInterior,
                                               13, 14, 12, kNewSide,  kInterior, kNewSide}));
  // Every triangle of a strip of a regular hexagon has a 30 degree corner.
  EXPECT_NEAR(smallest, std::numbers::pi / 6, 1e-12);

  // Fan 2 (variant 8): (2, 3, 4), (2, 4, 5), (2, 5, 0), (2, 0, 1).
  EXPECT_TRUE(CMeshUV::MakeTriangulationVariant(mesh, 8, ids, records, positions, smallest));
  EXPECT_THAT(Flatten(records),
              ElementsAreArray<std::uint32_t>({12, 13, 14, kNewSide,  kNewSide, kInterior,  //
                                               12, 14, 15, kInterior, kNewSide, kInterior,
                                               12, 15, 10, kInterior, kNewSide, kInterior,
                                               12, 10, 11, kInterior, side,     kNewSide}));
  // Fan 0 (variant 6) avoids the diagonal 2-4: usable.
  EXPECT_FALSE(CMeshUV::MakeTriangulationVariant(mesh, 6, ids, records, positions, smallest));

  EXPECT_THROW(CMeshUV::MakeTriangulationVariant(mesh, 12, ids, records, positions, smallest),
               CCodeEx);
}

// The fallback as its rule reads: every variant in order, built in full; a
// usable one whose score is at least the best so far (from 0) wins.
bool LiteralFallback(const CMeshUV& mesh, const CMVector<4, std::uint32_t>& ids,
                     std::vector<SPolyTri>& out) {
  const std::uint32_t n = ids.size();
  CMVector<4, const CVector3*> positions;
  for (std::uint32_t i = 0; i < n; ++i) positions.Append(&mesh.GetVert(ids[i]).GetXYZ());
  double best = 0;
  bool found = false;
  std::vector<SPolyTri> records;
  for (std::uint32_t s = 0; s < 2 * n; ++s) {
    double score = 0;
    const bool unusable =
        CMeshUV::MakeTriangulationVariant(mesh, s, ids, records, positions, score);
    if (!unusable && score >= best) {
      best = score;
      out = records;
      found = true;
    }
  }
  return found;
}

TEST(CMeshUVTriangulate, FallbackKeepsTheLastVariantWithTheLargestSmallestAngle) {
  struct SShape {
    std::string name;
    std::vector<CVector3> points;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;  // corner pairs
  };
  std::vector<SShape> shapes;
  const auto ring = [](std::uint32_t n, double inner, double outer, double scale) {
    std::vector<CVector3> points;
    for (std::uint32_t i = 0; i < n; ++i) {
      const double angle = 2 * std::numbers::pi * i / n;
      const double r = (i % 2 ? outer : inner) * scale;
      points.emplace_back(r * std::cos(angle), r * std::sin(angle), 0.1 * r * std::sin(3 * angle));
    }
    return points;
  };
  // Equal scores decided by the order, sliver stars, and a hexagon whose
  // best variants need diagonals that exist already.
  shapes.push_back({"RegularHexagon", ring(6, 1, 1, 1), {}});
  shapes.push_back({"Square", ring(4, 1, 1, 0.05), {}});
  shapes.push_back({"Star", ring(40, 0.5, 1, 1), {}});
  shapes.push_back({"WarpedStar", ring(41, 0.3, 1, 2), {}});
  shapes.push_back({"HexagonWithDiagonals", ring(6, 1, 1, 1), {{0, 2}, {1, 4}, {3, 5}}});
  // Large rings in millimetres, where the cheap order of scoring matters:
  // every strip of a regular polygon ties up to rounding, and irregular
  // radii move the deciding triangle from one variant to the next.
  shapes.push_back({"RegularRing", ring(300, 1, 1, 1e-3), {}});
  std::mt19937 random(7);
  std::uniform_real_distribution<double> radius(0.5, 1.5);
  std::vector<CVector3> irregular;
  for (std::uint32_t i = 0; i < 301; ++i) {
    const double angle = 2 * std::numbers::pi * i / 301;
    const double r = 1e-3 * radius(random);
    irregular.emplace_back(r * std::cos(angle), r * std::sin(angle), 0);
  }
  shapes.push_back({"IrregularRing", irregular, {}});
  std::vector<CVector3> collinear, coincident;
  for (int i = 0; i < 12; ++i) {
    collinear.emplace_back(i, 2 * i, 0);
    coincident.emplace_back(1, 1, 1);
  }
  shapes.push_back({"Collinear", collinear, {}});
  shapes.push_back({"Coincident", coincident, {}});

  for (const SShape& shape : shapes) {
    CMeshUV mesh;
    AddVerts(mesh, shape.points);
    for (const auto& [a, b] : shape.edges) mesh.AddEdge(a, b, 0);
    const auto ids = Range(0, static_cast<std::uint32_t>(shape.points.size()));
    std::vector<SPolyTri> fast, literal;
    const bool fastFound = CMeshUV::TriangulateFallback(mesh, ids, fast);
    ASSERT_EQ(fastFound, LiteralFallback(mesh, ids, literal)) << shape.name;
    EXPECT_TRUE(fastFound) << shape.name;
    EXPECT_EQ(Flatten(fast), Flatten(literal)) << shape.name;
  }
}

TEST(CMeshUVTriangulate, LargeDegeneratePolygonsFinishQuickly) {
  // Scoring every strip and fan in full would take minutes on each: a long
  // run of collinear corners, and a star of 20000 corners 2 mm wide whose
  // ears are all below the epsilon.
  std::vector<CVector3> collinear, star;
  for (std::uint32_t i = 0; i < 5000; ++i) collinear.emplace_back(i, 0, 0);
  for (std::uint32_t i = 0; i < 20000; ++i) {
    const double angle = 2 * std::numbers::pi * i / 20000;
    const double r = i % 2 ? 1e-3 : 0.5e-3;
    star.emplace_back(r * std::cos(angle), r * std::sin(angle), 0);
  }
  for (const auto& points : {collinear, star}) {
    CMeshUV mesh;
    AddVerts(mesh, points);
    const std::uint32_t n = static_cast<std::uint32_t>(points.size());
    std::vector<SPolyTri> records;
    ASSERT_TRUE(CMeshUV::Triangulate(mesh, Range(0, n), records));
    EXPECT_EQ(records.size(), n - 2);
  }
}

// Signed area of the polygon's projection along its unit normal.
double PolygonArea(const std::vector<CVector3>& points, const CVector3& normal) {
  CVector3 sum;
  for (std::size_t i = 0; i < points.size(); ++i) {
    sum += points[i].Cross(points[(i + 1) % points.size()]);
  }
  return 0.5 * sum.Dot(normal);
}

TEST(CMeshUVTriangulate, ConcavePolygonIsCutInItsOwnPlane) {
  // An L in the plane z = 0, turned into three planes: tilted, and
  // perpendicular to x, where the plane's first axis is taken differently.
  const std::vector<CVector3> flat = {{0, 0, 0}, {6, 0, 0}, {6, 2, 0},
                                      {2, 2, 0}, {2, 6, 0}, {0, 6, 0}};
  struct SFrame {
    CVector3 a, b, normal;
  };
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (const SFrame& frame :
       {SFrame{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}, SFrame{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        SFrame{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}) {
    std::vector<CVector3> points;
    for (const CVector3& p : flat) points.push_back(frame.a * p.x + frame.b * p.y);
    CMeshUV mesh;
    AddVerts(mesh, points);
    std::vector<SPolyTri> records;
    ASSERT_TRUE(CMeshUV::Triangulate(mesh, Range(0, 6), records));
    ASSERT_EQ(records.size(), 4u);
    double area = 0;
    for (const SPolyTri& r : records) {
      const CVector3& p0 = points[r.corners[0]];
      const double doubled =
          (points[r.corners[1]] - p0).Cross(points[r.corners[2]] - p0).Dot(frame.normal);
      EXPECT_GT(doubled, 0.0);  // the polygon's winding
      area += 0.5 * doubled;
    }
    EXPECT_NEAR(area, PolygonArea(points, frame.normal), 1e-9);
    EXPECT_NEAR(area, 20.0, 1e-9);
  }
}

// The maze's n-gons (up to 25,122 corners, the walls cut into collinear
// pieces on a grid, the plane a little warped) are cut into triangles that
// cover each polygon once: their areas add up to the polygon's. A strip or
// fan of such a polygon folds over itself, half its triangles turned over,
// and the unfold of its island collapses.
TEST(CMeshUVTriangulate, MazePolygonsAreCoveredOnce) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  CRef params = NewValOfType(CVal::TYPE_TABLE);
  params->Add("File.Path", NewVal(NTZRTest::MeshPath("ngon_maze_7700_binary.fbx")));
  params->Add("File.XYZUVW", NewVal(true));
  CDataRepport report;
  lib.Do(CRef(new CTaskImport(params)), report);
  const CMultiMeshUV& mesh = lib.GetMesh();
  std::uint32_t large = 0;
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& poly = mesh.GetPoly(p);
    const std::uint32_t n = poly.GetEdgesNB();
    if (n < 100) continue;
    ++large;
    CVector3 vectorArea;
    for (std::uint32_t k = 0; k < n; ++k) {
      vectorArea += mesh.GetVert(poly.GetVertID(k))
                        .GetXYZ()
                        .Cross(mesh.GetVert(poly.GetVertID((k + 1) % n)).GetXYZ());
    }
    const CMVector<4, std::uint32_t> tris = poly.GetTriIDs();
    EXPECT_EQ(tris.size(), n - 2) << "polygon " << p;
    double area = 0.0;
    for (std::uint32_t k = 0; k < tris.size(); ++k)
      area += mesh.GetTri(tris[k]).GetArea(true, false);
    EXPECT_NEAR(area, 0.5 * vectorArea.Length(), 1e-3 * area) << "polygon " << p << " of " << n;
  }
  EXPECT_GE(large, 10u);
}

}  // namespace
}  // namespace NTZR
