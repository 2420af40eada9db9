#include "geometry/triangulatepolygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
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
