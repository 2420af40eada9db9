#include "geometry/triangulatepolygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"

namespace {

using NTZR::CVector2;
using NTZR::NGeomTools::STriangleRecord;
using NTZR::NGeomTools::TriangulatePolygon;

double SignedArea(const CVector2& a, const CVector2& b, const CVector2& c) {
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

double PolygonArea(const std::vector<CVector2>& points) {
  double sum = 0.0;
  for (std::size_t p = points.size() - 1, q = 0; q < points.size(); p = q++) {
    sum += points[p].x * points[q].y - points[q].x * points[p].y;
  }
  return 0.5 * sum;
}

// Even-odd ray test, independent of the clipping's own inside test.
bool InsidePolygon(const std::vector<CVector2>& points, const CVector2& p) {
  bool inside = false;
  for (std::size_t i = points.size() - 1, j = 0; j < points.size(); i = j++) {
    const CVector2& a = points[i];
    const CVector2& b = points[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

// A triangulation covers a simple polygon without overlap when it has n - 2
// triangles, each with the polygon's winding and inside it, uses every corner,
// and their areas add up to the polygon's.
void ExpectCovers(const std::vector<CVector2>& points, const std::vector<STriangleRecord>& tris,
                  double areaTolerance) {
  const int n = static_cast<int>(points.size());
  ASSERT_EQ(static_cast<int>(tris.size()), n - 2);
  const double polygonArea = PolygonArea(points);
  double sum = 0.0;
  std::set<int> used;
  for (const STriangleRecord& t : tris) {
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(t[k], 0);
      ASSERT_LT(t[k], n);
      used.insert(t[k]);
      EXPECT_EQ(t[3 + k], -1);
    }
    const double area = SignedArea(points[t[0]], points[t[1]], points[t[2]]);
    EXPECT_GT(area * polygonArea, 0.0) << t[0] << " " << t[1] << " " << t[2];
    sum += area;
    const CVector2 centroid((points[t[0]].x + points[t[1]].x + points[t[2]].x) / 3.0,
                            (points[t[0]].y + points[t[1]].y + points[t[2]].y) / 3.0);
    EXPECT_TRUE(InsidePolygon(points, centroid)) << t[0] << " " << t[1] << " " << t[2];
  }
  EXPECT_EQ(static_cast<int>(used.size()), n);
  EXPECT_NEAR(sum, polygonArea, areaTolerance);
}

// The single face of concave_polygon.obj, projected on its plane (x is
// constant): a ring with a zero-width slit, whose bridge corners repeat.
struct SObjFace {
  std::vector<CVector2> positions;  // by vertex id - 1
  std::vector<int> corners;         // vertex ids - 1
};

SObjFace ReadConcaveFace() {
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("concave_polygon.obj");
  SObjFace face;
  for (const NTZR::CVector3& p : soup.positions) face.positions.emplace_back(p.y, p.z);
  for (const auto& polygon : soup.polygons) {
    for (std::uint32_t i = 0; i < polygon.size(); ++i) {
      face.corners.push_back(static_cast<int>(polygon[i]));
    }
  }
  return face;
}

std::vector<CVector2> CornerPoints(const SObjFace& face, const std::vector<int>& corners) {
  std::vector<CVector2> points;
  for (int id : corners) points.push_back(face.positions[id]);
  return points;
}

TEST(TriangulatePolygon, QuadKeepsTheGivenWinding) {
  struct SCase {
    const char* name;
    std::vector<CVector2> points;
    std::vector<STriangleRecord> expected;
  };
  const std::vector<SCase> cases = {
      {"counter-clockwise",
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
       {{3, 0, 1, -1, -1, -1}, {1, 2, 3, -1, -1, -1}}},
      {"clockwise",
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
       {{2, 3, 0, -1, -1, -1}, {0, 1, 2, -1, -1, -1}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<STriangleRecord> tris;
    EXPECT_TRUE(TriangulatePolygon(c.points, tris, 0.1));
    EXPECT_EQ(tris, c.expected);
  }
}

TEST(TriangulatePolygon, AppendsToWhatTheCallerHolds) {
  std::vector<STriangleRecord> tris = {{9, 9, 9, 9, 9, 9}};
  EXPECT_TRUE(TriangulatePolygon({{0, 0}, {1, 0}, {0, 1}}, tris, 0.1));
  EXPECT_EQ(tris, (std::vector<STriangleRecord>{{9, 9, 9, 9, 9, 9}, {2, 0, 1, -1, -1, -1}}));
}

TEST(TriangulatePolygon, NeverCutsAtAReflexCorner) {
  // Arrowhead with its reflex corner at index 3.
  const std::vector<CVector2> points = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
  std::vector<STriangleRecord> tris;
  ASSERT_TRUE(TriangulatePolygon(points, tris, 0.1));
  ExpectCovers(points, tris, 1e-9);
  for (const STriangleRecord& t : tris) {
    const std::set<int> corners(t.begin(), t.begin() + 3);
    EXPECT_NE(corners, (std::set<int>{2, 3, 4}));
  }
}

TEST(TriangulatePolygon, RealConcaveRingInBothWindings) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const SObjFace face = ReadConcaveFace();
  ASSERT_EQ(face.positions.size(), 64u);
  ASSERT_EQ(face.corners.size(), 66u);
  // Dropping the closing return over the bridge (the last two corners) leaves
  // a simple C-shaped polygon over all 64 vertices: the outer arc, a jump to
  // the inner arc, and back along it in the other direction.
  std::vector<int> simple(face.corners.begin(), face.corners.end() - 2);
  ASSERT_EQ(std::set<int>(simple.begin(), simple.end()).size(), 64u);

  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reversed" : "as in the file");
    std::vector<int> corners = simple;
    if (reverse) std::reverse(corners.begin(), corners.end());
    const std::vector<CVector2> points = CornerPoints(face, corners);
    std::vector<STriangleRecord> tris;
    ASSERT_TRUE(TriangulatePolygon(points, tris, 1e-6));
    ExpectCovers(points, tris, 1e-5);

    // The ring is only 0.05 wide: every ear is thinner than the mesh's
    // default tolerance of 0.1, so the clipping gives up there.
    std::vector<STriangleRecord> coarse;
    EXPECT_FALSE(TriangulatePolygon(points, coarse, 0.1));
  }
}

TEST(TriangulatePolygon, KeyholeWithRepeatedCornersFails) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // The face as stored: the bridge corners occur twice, and a repeated point
  // lies on any ear through its twin, so the slit can never be cut.
  const SObjFace face = ReadConcaveFace();
  std::vector<STriangleRecord> tris;
  EXPECT_FALSE(TriangulatePolygon(CornerPoints(face, face.corners), tris, 0.0));
}

TEST(TriangulatePolygon, Failures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SCase {
    const char* name;
    std::vector<CVector2> points;
    double tolerance;
  };
  const std::vector<SCase> cases = {
      {"no point", {}, 0.1},
      {"two points", {{0, 0}, {1, 0}}, 0.1},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, 0.1},
      {"smaller than the tolerance", {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.1},
      {"self-intersecting bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0.0},
      {"not a number", {{0, 0}, {1, 0}, {nan, 1}, {0, 1}}, 0.1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<STriangleRecord> tris;
    EXPECT_FALSE(TriangulatePolygon(c.points, tris, c.tolerance));
    if (c.points.size() < 3) {
      EXPECT_TRUE(tris.empty());
    }
  }
}

TEST(TriangulatePolygon, AreaAndInsideTestsInSinglePrecision) {
  EXPECT_FLOAT_EQ(NTZR::NGeomTools::ComputePolygonArea2D({{0, 0}, {2, 0}, {2, 3}, {0, 3}}), 6.0f);
  EXPECT_FLOAT_EQ(NTZR::NGeomTools::ComputePolygonArea2D({{0, 0}, {0, 3}, {2, 3}, {2, 0}}), -6.0f);
  using NTZR::NGeomTools::IsInsideTriangle2D;
  EXPECT_TRUE(IsInsideTriangle2D(0, 0, 2, 0, 0, 2, 0.5f, 0.5f));
  EXPECT_TRUE(IsInsideTriangle2D(0, 0, 2, 0, 0, 2, 1, 1));  // on the long side
  EXPECT_TRUE(IsInsideTriangle2D(0, 0, 2, 0, 0, 2, 0, 0));  // on a corner
  EXPECT_FALSE(IsInsideTriangle2D(0, 0, 2, 0, 0, 2, 1.1f, 1));
}

}  // namespace

namespace {

// Ear clipping as plainly as it can be written: every ear tested against
// every point left, clipped corners erased from the working list. The
// clipping itself must give exactly this, only faster on huge polygons.
bool ClipEarsPlainly(const std::vector<CVector2>& points, std::vector<STriangleRecord>& triangles,
                     double tolerance) {
  const int n = static_cast<int>(points.size());
  if (n < 3) return false;
  const bool counterClockwise = NTZR::NGeomTools::ComputePolygonArea2D(points) > 0.0f;
  std::vector<int> indices(n);
  for (int i = 0; i < n; ++i) indices[i] = counterClockwise ? i : n - 1 - i;
  const float earTolerance = static_cast<float>(tolerance);
  int remaining = n;
  int guard = 2 * remaining;
  int v = remaining - 1;
  while (remaining > 2) {
    if (guard < 1) return false;
    const int u = v < remaining ? v : 0;
    v = u + 1 < remaining ? u + 1 : 0;
    const int w = v + 1 < remaining ? v + 1 : 0;
    if (NTZR::NGeomTools::IsEar(points, u, v, w, remaining, indices, earTolerance)) {
      if (counterClockwise) {
        triangles.push_back({indices[u], indices[v], indices[w], -1, -1, -1});
      } else {
        triangles.push_back({indices[w], indices[v], indices[u], -1, -1, -1});
      }
      indices.erase(indices.begin() + v);
      --remaining;
      guard = 2 * remaining;
    } else {
      --guard;
    }
  }
  return true;
}

std::vector<CVector2> Circle(int n, double radius) {
  std::vector<CVector2> points;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / n;
    points.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
  }
  return points;
}

// A star of n corners with pseudo-random radii between 0.3 and 1 (fixed
// seed): concave almost everywhere, the many reflex corners near each ear.
std::vector<CVector2> Star(int n, double scale, unsigned seed) {
  std::vector<CVector2> points;
  unsigned state = seed;
  for (int i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    const double radius = scale * (0.3 + 0.7 * ((state >> 8) & 0xFFFF) / 65535.0);
    const double angle = 2.0 * std::numbers::pi * i / n;
    points.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
  }
  return points;
}

// A comb: teeth of width 1 and height 10 along a spine, n teeth.
std::vector<CVector2> Comb(int teeth) {
  std::vector<CVector2> points = {{0, 0}, {2.0 * teeth, 0}};
  for (int t = teeth - 1; t >= 0; --t) {
    points.emplace_back(2.0 * t + 2, 10);
    points.emplace_back(2.0 * t + 1, 10);
    points.emplace_back(2.0 * t + 1, 1);
    points.emplace_back(2.0 * t, 1);
  }
  return points;
}

struct SClipCase {
  std::string name;
  std::vector<CVector2> points;
  double tolerance;
  bool clips;  // whether the clipping gets through
};

class TriangulatePolygonAsPlainClipping : public ::testing::TestWithParam<SClipCase> {};

TEST_P(TriangulatePolygonAsPlainClipping, GivesTheSameTrianglesInBothWindings) {
  for (const bool reverse : {false, true}) {
    std::vector<CVector2> points = GetParam().points;
    if (reverse) std::reverse(points.begin(), points.end());
    std::vector<STriangleRecord> fast, plain;
    const bool fastDone = TriangulatePolygon(points, fast, GetParam().tolerance);
    const bool plainDone = ClipEarsPlainly(points, plain, GetParam().tolerance);
    ASSERT_EQ(fastDone, plainDone) << (reverse ? "reversed" : "as given");
    EXPECT_EQ(fastDone, GetParam().clips) << (reverse ? "reversed" : "as given");
    EXPECT_EQ(fast, plain) << (reverse ? "reversed" : "as given");
    if (fastDone) ExpectCovers(points, fast, 1e-6 * std::abs(PolygonArea(points)));
  }
}

std::vector<CVector2> WithRepeatedPoint(std::vector<CVector2> points) {
  points.insert(points.begin() + 40, points[10]);
  return points;
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, TriangulatePolygonAsPlainClipping,
    ::testing::Values(
        // Ears above the tolerance from the start.
        SClipCase{"WideConvex", Circle(3000, 1e5), 0.1, true},
        // Ears below it at first: the clipping gives up.
        SClipCase{"NarrowConvex", Circle(3000, 1.0), 0.1, false},
        SClipCase{"Star", Star(500, 100.0, 7), 0.1, true},
        SClipCase{"StarTinyTolerance", Star(2000, 1.0, 11), 1e-9, true},
        SClipCase{"Comb", Comb(100), 0.1, true},
        // A corner given twice: the point on the border stops the ears
        // around it.
        SClipCase{"StarWithARepeatedPoint", WithRepeatedPoint(Star(300, 50.0, 3)), 0.1, false}),
    [](const ::testing::TestParamInfo<SClipCase>& info) { return info.param.name; });

}  // namespace

namespace {

using NTZR::NGeomTools::TriangulatePolygonOverStraightCorners;

// The outline scaled by step and moved to offset, every side cut into pieces
// of length step: the walls of a maze modelled on a grid, whose corners all
// lie on the lattice, so that many diagonals run through other corners.
std::vector<CVector2> OnLattice(const std::vector<CVector2>& coarse, double step, double offset) {
  std::vector<CVector2> points;
  for (std::size_t i = 0; i < coarse.size(); ++i) {
    const CVector2& a = coarse[i];
    const CVector2& b = coarse[(i + 1) % coarse.size()];
    const int pieces = static_cast<int>(std::lround(std::hypot(b.x - a.x, b.y - a.y)));
    for (int k = 0; k < pieces; ++k) {
      const double t = static_cast<double>(k) / pieces;
      points.emplace_back(offset + step * (a.x + t * (b.x - a.x)),
                          offset + step * (a.y + t * (b.y - a.y)));
    }
  }
  return points;
}

// Every side of the polygon is a side of exactly one triangle, run the
// polygon's way.
void ExpectSidesOnce(const std::vector<CVector2>& points,
                     const std::vector<STriangleRecord>& tris) {
  const int n = static_cast<int>(points.size());
  std::multiset<std::pair<int, int>> sides;
  for (const STriangleRecord& t : tris) {
    for (int k = 0; k < 3; ++k) sides.insert({t[k], t[(k + 1) % 3]});
  }
  for (int i = 0; i < n; ++i) EXPECT_EQ(sides.count({i, (i + 1) % n}), 1u) << "side " << i;
}

struct SStraightCase {
  std::string name;
  std::vector<CVector2> points;
};

class TriangulatePolygonOverStraightCornersTest : public ::testing::TestWithParam<SStraightCase> {};

TEST_P(TriangulatePolygonOverStraightCornersTest, CoversThePolygonInBothWindings) {
  for (const bool reverse : {false, true}) {
    std::vector<CVector2> points = GetParam().points;
    if (reverse) std::reverse(points.begin(), points.end());
    const char* where = reverse ? "reversed" : "as given";
    std::vector<STriangleRecord> tris;
    ASSERT_TRUE(TriangulatePolygonOverStraightCorners(points, tris, 0.1)) << where;
    // Positive area in the given winding, centroids inside, areas summing to
    // the polygon's: no triangle folds over another.
    ExpectCovers(points, tris, 1e-9 * std::abs(PolygonArea(points)));
    ExpectSidesOnce(points, tris);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, TriangulatePolygonOverStraightCornersTest,
    ::testing::Values(SStraightCase{"SquareWithCutSides",
                                    OnLattice({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1.0, 0.0)},
                      SStraightCase{"CombOnALattice", OnLattice(Comb(30), 20.0, 3000.0)}),
    [](const ::testing::TestParamInfo<SStraightCase>& info) { return info.param.name; });

// Too few corners, all straight, or none straight (the plain clipping's
// answer stands): nothing is appended.
TEST(TriangulatePolygonOverStraightCorners, FailsWithoutStraightCornersOrWithOnlyThose) {
  std::vector<STriangleRecord> tris;
  EXPECT_FALSE(TriangulatePolygonOverStraightCorners({{0, 0}, {1, 0}}, tris, 0.1));
  EXPECT_FALSE(TriangulatePolygonOverStraightCorners({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, tris, 0.1));
  EXPECT_FALSE(TriangulatePolygonOverStraightCorners({{0, 0}, {4, 0}, {4, 1}, {0, 3}}, tris, 0.1));
  EXPECT_TRUE(tris.empty());
}

}  // namespace
