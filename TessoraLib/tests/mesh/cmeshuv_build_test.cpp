#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmeshuv.h"
#include "mesh/ctopoerror.h"
#include "testsupport/hostilesoups.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace NTZR {
namespace {

using NTZRTest::MakePolygons;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pointwise;

using SPolygons = std::vector<CMVector<4, std::uint32_t>>;

constexpr std::uint32_t kNudged = CVertexUV::PROPERTY_XYZ_NUDGED;

// ---- Helpers -------------------------------------------------------------------------

std::vector<std::uint32_t> AllEdges(const CMeshUV& mesh) {
  std::vector<std::uint32_t> edges(mesh.GetEdgesNB());
  for (std::uint32_t e = 0; e < edges.size(); ++e) edges[e] = e;
  return edges;
}

// What the document mesh does with a file's polygons: build, then split
// what is still not manifold.
void BuildAndCheck(CMeshUV& mesh, const std::vector<CVector3>& positions,
                   const SPolygons& polygons) {
  CProgress progress;
  mesh.Build(progress, positions, polygons);
  mesh.CheckEdges(AllEdges(mesh), true);
}

struct SError {
  int code;
  std::vector<int> ids;
};

std::vector<SError> Errors(CMeshUV& mesh) {
  CTopoErrors& errors = mesh.GetTopoErrorsForWrite();
  std::vector<SError> out;
  for (std::size_t i = 0; i < errors.GetErrorsNB(); ++i) {
    CTopoError* record = errors.GetError(i);
    out.push_back({record->GetIntByPath("Code"), record->GetIntsByPath("VertIDs")});
  }
  return out;
}

std::vector<int> Codes(CMeshUV& mesh) {
  std::vector<int> codes;
  for (const SError& error : Errors(mesh)) codes.push_back(error.code);
  return codes;
}

std::map<int, int> CodeCounts(CMeshUV& mesh) {
  std::map<int, int> counts;
  for (const SError& error : Errors(mesh)) ++counts[error.code];
  return counts;
}

bool Has(const CVertexUV& vertex, std::uint32_t bits) {
  return (vertex.GetProperties() & bits) == bits;
}

std::vector<std::uint32_t> PolygonCorners(const CMeshUV& mesh, std::uint32_t p) {
  std::vector<std::uint32_t> corners;
  const CPolyUV& polygon = mesh.GetPoly(p);
  for (std::uint32_t i = 0; i < polygon.GetEdgesNB(); ++i) corners.push_back(polygon.GetVertID(i));
  return corners;
}

std::uint32_t CountFrontierEdges(const CMeshUV& mesh) {
  std::uint32_t count = 0;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    count += mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_FRONTIER) ? 1 : 0;
  }
  return count;
}

// The records cross-reference each other soundly: ids are positions, edges
// and their ends list each other, triangles close and belong to their edges
// and to a polygon of n - 2 triangles over its own sides.
void ExpectSoundRecords(const CMeshUV& mesh) {
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVertexUV& vertex = mesh.GetVert(v);
    ASSERT_EQ(vertex.GetID(), v);
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
      const CEdgeUV& edge = mesh.GetEdge(vertex.GetEdgeID(i));
      ASSERT_TRUE(edge.GetVertID(0) == v || edge.GetVertID(1) == v) << "vertex " << v;
    }
  }
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    ASSERT_EQ(edge.GetID(), e);
    for (std::uint32_t end = 0; end < 2; ++end) {
      ASSERT_LT(edge.GetVertID(end), mesh.GetVertsNB());
      ASSERT_NE(mesh.GetVert(edge.GetVertID(end)).FindEdge(e), kNoID) << "edge " << e;
    }
    ASSERT_GE(edge.GetTrisNB(), 1u) << "edge " << e;
    ASSERT_EQ(edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER), edge.GetTrisNB() < 2);
    for (std::uint32_t k = 0; k < edge.GetTrisNB(); ++k) {
      ASSERT_GE(mesh.GetTri(edge.GetTriID(k)).FindEdge(e), 0) << "edge " << e;
    }
  }
  std::vector<std::uint32_t> trisPerPolygon(mesh.GetPolysNB(), 0);
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    ASSERT_EQ(tri.GetID(), t);
    ASSERT_LT(tri.GetPolyID(), mesh.GetPolysNB());
    ++trisPerPolygon[tri.GetPolyID()];
    std::set<std::uint32_t> corners;
    for (std::uint32_t k = 0; k < 3; ++k) corners.insert(tri.DoGetVertID(k));
    ASSERT_EQ(corners.size(), 3u) << "triangle " << t;
  }
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& polygon = mesh.GetPoly(p);
    const std::uint32_t n = polygon.GetEdgesNB();
    ASSERT_EQ(trisPerPolygon[p], n - 2) << "polygon " << p;
    for (std::uint32_t i = 0; i < n; ++i) {
      ASSERT_NE(polygon.GetVertID(i), kNoID) << "polygon " << p;
      ASSERT_FALSE(polygon.GetEdge(i).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR));
    }
  }
}

// After the full edge check: every edge has one or two triangles that agree
// on its direction, and every vertex's ring can be walked (SortEdges throws
// on anything else).
void ExpectManifoldAndOriented(CMeshUV& mesh) {
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    ASSERT_FALSE(mesh.GetEdge(e).HasOrientationConflict()) << "edge " << e;
  }
  EXPECT_NO_THROW(mesh.RefreshVertAdjacency());
}

// The healed-mesh check, written apart from the mesh's own queries: each
// triangle's corners are worked out here from its edges' ends, every edge is
// a side of at most two triangles, two triangles on an edge run along it in
// opposite directions, and the triangles around each vertex form one fan
// (joined through the edges at that vertex). Returns the first problem, or
// "" when there is none.
std::string ManifoldProblem(const CMeshUV& mesh) {
  const std::uint32_t triCount = mesh.GetTrisNB();
  std::vector<std::array<std::uint32_t, 3>> corners(triCount);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    for (std::uint32_t k = 0; k < 3; ++k) {
      const CEdgeUV& before = mesh.GetEdge(tri.GetEdgeID((k + 2) % 3));
      const CEdgeUV& after = mesh.GetEdge(tri.GetEdgeID(k));
      const std::uint32_t a = before.GetVertID(0), b = before.GetVertID(1);
      const std::uint32_t c = after.GetVertID(0), d = after.GetVertID(1);
      const bool sharesA = a == c || a == d, sharesB = b == c || b == d;
      if (sharesA == sharesB) return "triangle " + std::to_string(t) + " does not close";
      corners[t][k] = sharesA ? a : b;
    }
  }
  // Per edge: the triangles using it, each with +1 when it runs VA -> VB.
  std::vector<std::vector<std::pair<std::uint32_t, int>>> uses(mesh.GetEdgesNB());
  for (std::uint32_t t = 0; t < triCount; ++t) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t e = mesh.GetTri(t).GetEdgeID(k);
      const CEdgeUV& edge = mesh.GetEdge(e);
      const std::uint32_t from = corners[t][k], to = corners[t][(k + 1) % 3];
      int direction = 0;
      if (from == edge.GetVertID(0) && to == edge.GetVertID(1)) direction = 1;
      if (from == edge.GetVertID(1) && to == edge.GetVertID(0)) direction = -1;
      if (direction == 0) return "triangle " + std::to_string(t) + " is not on its edge";
      uses[e].emplace_back(t, direction);
    }
  }
  for (std::uint32_t e = 0; e < uses.size(); ++e) {
    if (uses[e].size() > 2) return "edge " + std::to_string(e) + " has more than two triangles";
    if (uses[e].size() == 2 && uses[e][0].second == uses[e][1].second) {
      return "edge " + std::to_string(e) + " is run the same way by its two triangles";
    }
    if (uses[e].size() != mesh.GetEdge(e).GetTrisNB()) {
      return "edge " + std::to_string(e) + " lists other triangles than use it";
    }
  }
  // Fans: union-find of the triangles at each vertex, joined across the
  // edges that end there.
  std::vector<std::vector<std::uint32_t>> trisAt(mesh.GetVertsNB());
  for (std::uint32_t t = 0; t < triCount; ++t) {
    for (const std::uint32_t v : corners[t]) trisAt[v].push_back(t);
  }
  std::vector<std::uint32_t> parent(triCount);
  const auto root = [&](std::uint32_t t) {
    while (parent[t] != t) t = parent[t] = parent[parent[t]];
    return t;
  };
  for (std::uint32_t v = 0; v < trisAt.size(); ++v) {
    for (const std::uint32_t t : trisAt[v]) parent[t] = t;
    for (const std::uint32_t t : trisAt[v]) {
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t e = mesh.GetTri(t).GetEdgeID(k);
        const CEdgeUV& edge = mesh.GetEdge(e);
        if (edge.GetVertID(0) != v && edge.GetVertID(1) != v) continue;
        for (const auto& [other, direction] : uses[e]) parent[root(other)] = root(t);
      }
    }
    std::set<std::uint32_t> fans;
    for (const std::uint32_t t : trisAt[v]) fans.insert(root(t));
    if (fans.size() > 1) return "vertex " + std::to_string(v) + " joins separate fans";
  }
  return "";
}

double TotalArea(const CMeshUV& mesh) {
  double area = 0;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) area += mesh.GetTri(t).GetArea(true, false);
  return area;
}

// ---- Real meshes ---------------------------------------------------------------------

struct SRealCase {
  std::string file;
  std::map<int, int> codes;  // count of each code; unlisted codes must not occur
  bool closed;
  std::uint32_t polygons;
  std::uint32_t triangles;
  std::uint32_t vertices;  // after healing and splitting
};

class CMeshUVBuildReal : public ::testing::TestWithParam<SRealCase> {};

TEST_P(CMeshUVBuildReal, BuildsHealedOrientedAndManifold) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const SRealCase& c = GetParam();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(c.file);
  CMeshUV mesh;
  BuildAndCheck(mesh, soup.positions, soup.polygons);

  EXPECT_EQ(mesh.GetPolysNB(), c.polygons);
  EXPECT_EQ(mesh.GetTrisNB(), c.triangles);
  EXPECT_EQ(mesh.GetVertsNB(), c.vertices);
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
  EXPECT_EQ(ManifoldProblem(mesh), "");
  EXPECT_EQ(CountFrontierEdges(mesh) == 0, c.closed);

  const std::map<int, int> counts = CodeCounts(mesh);
  for (const auto& [code, count] : counts) {
    EXPECT_TRUE(c.codes.count(code)) << "unexpected code " << code;
  }
  for (const auto& [code, count] : c.codes) {
    // Exact counts where the file's own description fixes them, else at
    // least one record.
    if (count > 0) {
      EXPECT_EQ(counts.count(code) ? counts.at(code) : 0, count) << "code " << code;
    } else {
      EXPECT_GT(counts.count(code) ? counts.at(code) : 0, 0) << "code " << code;
    }
  }
  // Every split edge names its two ends, which carry the nudged mark.
  for (const SError& error : Errors(mesh)) {
    if (error.code > 1) continue;
    ASSERT_EQ(error.ids.size(), 2u);
    EXPECT_TRUE(Has(mesh.GetVert(static_cast<std::uint32_t>(error.ids[0])), kNudged));
    EXPECT_TRUE(Has(mesh.GetVert(static_cast<std::uint32_t>(error.ids[1])), kNudged));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CMeshUVBuildReal,
    ::testing::Values(
        // Manifold and closed, windings shuffled: turned without a record.
        SRealCase{"blobby_shuffled_orientation.obj", {}, true, 4050, 4050, 2027},
        // Two unreferenced vertices: the healing list is replaced by code 7;
        // the non-manifold edges follow as code 0.
        SRealCase{"dragon_res4_broken.obj", {{7, 1}, {0, -1}}, false, 11102, 11102, 8087},
        // Duplicate faces detached (code 2), four faces with a repeated
        // corner separated (code 3), non-manifold edges split (code 0).
        SRealCase{"motor_cad_broken.obj", {{2, -1}, {3, 4}, {0, -1}}, false, 13506, 13506, 7137},
        // One code-0 record per non-manifold edge of the file.
        SRealCase{"beetle.obj", {{0, 47}}, false, 2053, 2053, 1254},
        // Only non-manifold vertices: split into one vertex per fan (3644
        // become 3691), which records nothing.
        SRealCase{"utah_teapot.obj", {}, false, 6320, 6320, 3691},
        // A keyhole polygon repeating its bridge: separated onto vertices of
        // its own, which leaves every input vertex unused.
        SRealCase{"concave_polygon.obj", {{7, 1}}, false, 1, 64, 66}),
    [](const ::testing::TestParamInfo<SRealCase>& info) {
      std::string name = info.param.file.substr(0, info.param.file.find('.'));
      for (char& ch : name) {
        if (ch == '_') ch = 'X';
      }
      return name;
    });

// Every OBJ file of the shared folder, broken or not: built and split as the
// document mesh does it, with nothing thrown, it comes out manifold and
// consistently oriented, and every error it reports names vertices of the
// healed mesh.
class CMeshUVBuildEveryShared : public ::testing::TestWithParam<std::string> {};

TEST_P(CMeshUVBuildEveryShared, HealsIntoAManifoldOrientedMesh) {
  TESSORA_REQUIRE_MESH_FOLDER();
#if defined(__SANITIZE_ADDRESS__)
  // The largest scans take several seconds each under the sanitizer; the
  // broken meshes, all below this size, still run.
  if (std::filesystem::file_size(NTZRTest::MeshPath(GetParam())) > 1'000'000) {
    GTEST_SKIP() << "large mesh in a sanitizer build";
  }
#endif
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(GetParam());
  CMeshUV mesh;
  try {
    BuildAndCheck(mesh, soup.positions, soup.polygons);
  } catch (const CTopoErrors& errors) {
    FAIL() << errors.GetMsg();
  }
  ASSERT_GT(mesh.GetTrisNB(), 0u);
  EXPECT_EQ(ManifoldProblem(mesh), "");
  ExpectSoundRecords(mesh);
  for (const SError& error : Errors(mesh)) {
    for (const int id : error.ids) {
      EXPECT_LT(static_cast<std::uint32_t>(id), mesh.GetVertsNB()) << "code " << error.code;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CMeshUVBuildEveryShared,
                         ::testing::ValuesIn(NTZRTest::MeshFileNames(".obj")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.find('.'));
                           for (char& ch : name) {
                             if (ch == '_') ch = 'X';
                           }
                           return name;
                         });

TEST(CMeshUVBuild, TheManifoldCheckSeesWhatTheEdgeCheckRepairs) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // The independent check must not pass anything: before the edge check the
  // beetle still has its non-manifold edges; two triangles laid on one edge
  // by hand, both running 0 -> 1, disagree.
  const NTZRTest::SObjSoup beetle = NTZRTest::ReadObjSoup("beetle.obj");
  CMeshUV mesh;
  CProgress progress;
  mesh.Build(progress, beetle.positions, beetle.polygons);
  EXPECT_THAT(ManifoldProblem(mesh), HasSubstr("more than two triangles"));

  CMeshUV flipped;
  for (const CVector3& p : std::vector<CVector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}}) {
    flipped.AddVert(p);
  }
  const std::uint32_t shared = flipped.AddEdge(0, 1, 0);
  flipped.AddTri(shared, flipped.AddEdge(1, 2, 0), flipped.AddEdge(2, 0, 0), kNoID, 0, false);
  flipped.AddTri(shared, flipped.AddEdge(1, 3, 0), flipped.AddEdge(3, 0, 0), kNoID, 0, false);
  EXPECT_THAT(ManifoldProblem(flipped), HasSubstr("the same way"));
}

TEST(CMeshUVBuild, CleanMeshKeepsItsTrianglesAndWinding) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("wingnut.obj");
  CMeshUV mesh;
  BuildAndCheck(mesh, soup.positions, soup.polygons);
  EXPECT_TRUE(Errors(mesh).empty());
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
  ASSERT_EQ(mesh.GetTrisNB(), soup.polygons.size());
  ASSERT_EQ(mesh.GetVertsNB(), soup.positions.size());
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    const auto& face = soup.polygons[tri.GetPolyID()];
    // The same cycle, in the same direction, possibly rotated.
    const std::uint32_t start = tri.GetVertID(0);
    std::uint32_t k = 0;
    while (k < 3 && face[k] != start) ++k;
    ASSERT_LT(k, 3u);
    EXPECT_EQ(tri.GetVertID(1), face[(k + 1) % 3]);
    EXPECT_EQ(tri.GetVertID(2), face[(k + 2) % 3]);
  }
  // Euler characteristic of a closed genus-0 surface.
  EXPECT_EQ(static_cast<int>(mesh.GetVertsNB()) - static_cast<int>(mesh.GetEdgesNB()) +
                static_cast<int>(mesh.GetTrisNB()),
            2);
}

TEST(CMeshUVBuild, QuadMeshGetsOneMarkedDiagonalPerQuad) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("spot_quadrangulated.obj");
  CMeshUV mesh;
  BuildAndCheck(mesh, soup.positions, soup.polygons);
  EXPECT_TRUE(Errors(mesh).empty());
  EXPECT_EQ(CountFrontierEdges(mesh), 0u);
  EXPECT_EQ(mesh.GetTrisNB(), 2 * soup.polygons.size());
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
  std::uint32_t diagonals = 0;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (!edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
    ++diagonals;
    ASSERT_EQ(edge.GetTrisNB(), 2u);
    EXPECT_EQ(edge.GetPolyID(0), edge.GetPolyID(1));
  }
  EXPECT_EQ(diagonals, soup.polygons.size());
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const auto corners = PolygonCorners(mesh, p);
    ASSERT_EQ(corners.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(corners[i], soup.polygons[p][i]);
  }
}

TEST(CMeshUVBuild, KeyholePolygonCoversItsArea) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("concave_polygon.obj");
  CMeshUV mesh;
  BuildAndCheck(mesh, soup.positions, soup.polygons);
  // The polygon lies in a plane x = const: its area by the shoelace formula
  // in (y, z); the bridge run twice adds nothing.
  const auto& face = soup.polygons[0];
  double doubled = 0;
  for (std::uint32_t i = 0; i < face.size(); ++i) {
    const CVector3& a = soup.positions[face[i]];
    const CVector3& b = soup.positions[face[(i + 1) % face.size()]];
    doubled += a.y * b.z - b.y * a.z;
  }
  EXPECT_NEAR(TotalArea(mesh), std::abs(doubled) / 2, 1e-9);
  // The separated copy carries the nudged mark on every corner.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) EXPECT_TRUE(Has(mesh.GetVert(v), kNudged));
}

// ---- Fixtures ------------------------------------------------------------------------

TEST(CMeshUVBuild, OneRingBuildsCleanWithAnInteriorCentre) {
  std::vector<CVector3> positions = {{0, 0, 0}};
  std::vector<std::vector<std::uint32_t>> fan;
  for (std::uint32_t i = 0; i < 6; ++i) {
    const double angle = 2 * std::numbers::pi * i / 6;
    positions.emplace_back(std::cos(angle), std::sin(angle), 0);
    fan.push_back({0, 1 + i, 1 + (i + 1) % 6});
  }
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons(fan));
  EXPECT_TRUE(Errors(mesh).empty());
  EXPECT_EQ(mesh.GetVertsNB(), 7u);
  EXPECT_EQ(mesh.GetEdgesNB(), 12u);
  EXPECT_EQ(CountFrontierEdges(mesh), 6u);
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
  EXPECT_TRUE(mesh.GetVert(0).IsInterior());
  EXPECT_EQ(mesh.GetVert(0).GetTrisNB(), 6u);
}

TEST(CMeshUVBuild, BowTieNonManifoldVertexIsSplitByTheEdgeCheck) {
  // Two quads sharing vertex 2 only: a non-manifold vertex.
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
  const SPolygons polygons = MakePolygons({{0, 1, 2, 3}, {2, 4, 5, 6}});
  CMeshUV mesh;
  CProgress progress;
  mesh.Build(progress, positions, polygons);
  EXPECT_EQ(mesh.GetVertsNB(), 7u);
  EXPECT_THROW(mesh.RefreshVertAdjacency(), CCodeEx);

  mesh.CheckEdges(AllEdges(mesh), true);
  ASSERT_EQ(mesh.GetVertsNB(), 8u);
  EXPECT_TRUE(Errors(mesh).empty());
  EXPECT_EQ(mesh.GetVert(7).GetXYZ(), positions[2]);
  // Each quad keeps a corner at the old position, on a vertex of its own.
  const auto first = PolygonCorners(mesh, 0);
  const auto second = PolygonCorners(mesh, 1);
  EXPECT_EQ(first[2] == 2 ? second[0] : first[2], 7u);
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
}

TEST(CMeshUVBuild, QuadsTouchingAtTwoCornersAreParted) {
  // The quads share corners 0 and 2 but no side.
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, -1, 0}, {2, 0, 0},
                                           {1, 1, 0}, {1, 0, 1},  {1, 0, -1}};
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons({{0, 1, 2, 3}, {0, 4, 2, 5}}));
  const auto errors = Errors(mesh);
  ASSERT_EQ(errors.size(), 4u);
  std::vector<int> ids;
  for (const SError& error : errors) {
    EXPECT_EQ(error.code, 2);
    ASSERT_EQ(error.ids.size(), 1u);
    ids.push_back(error.ids[0]);
  }
  // Copy 6 of vertex 0 and copy 7 of vertex 2, each after its source.
  EXPECT_THAT(ids, ElementsAre(0, 6, 2, 7));
  for (std::uint32_t v : {0u, 6u, 2u, 7u}) EXPECT_TRUE(Has(mesh.GetVert(v), kNudged)) << v;
  for (std::uint32_t v : {1u, 3u, 4u, 5u}) EXPECT_FALSE(Has(mesh.GetVert(v), kNudged)) << v;
  EXPECT_EQ(mesh.GetVert(6).GetXYZ(), positions[0]);
  EXPECT_EQ(mesh.GetVert(7).GetXYZ(), positions[2]);
  EXPECT_THAT(PolygonCorners(mesh, 0), ElementsAre(6, 1, 7, 3));
  EXPECT_THAT(PolygonCorners(mesh, 1), ElementsAre(0, 4, 2, 5));
  ExpectManifoldAndOriented(mesh);
}

TEST(CMeshUVBuild, PolygonsOnTheSameLoopArePartedCompletely) {
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons({{0, 1, 2, 3}, {3, 2, 1, 0}}));
  EXPECT_EQ(Codes(mesh), std::vector<int>(8, 2));
  EXPECT_EQ(mesh.GetVertsNB(), 8u);
  EXPECT_THAT(PolygonCorners(mesh, 0), ElementsAre(4, 5, 6, 7));
  EXPECT_EQ(CountFrontierEdges(mesh), 8u);
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
}

TEST(CMeshUVBuild, PolygonsOfOneAndTwoCornersBecomeSmallTriangles) {
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                           {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons({{0, 1, 2}, {3, 4, 5}, {0}, {0, 3}}));
  const auto errors = Errors(mesh);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].code, 4);
  EXPECT_THAT(errors[0].ids, ElementsAre(6, 7, 8));
  EXPECT_EQ(errors[1].code, 5);
  EXPECT_THAT(errors[1].ids, ElementsAre(9, 10, 11));

  ASSERT_EQ(mesh.GetVertsNB(), 12u);
  EXPECT_EQ(mesh.GetVert(6).GetXYZ(), positions[0]);
  EXPECT_EQ(mesh.GetVert(7).GetXYZ(), positions[0].Perturbed(1e-4, 1));
  EXPECT_EQ(mesh.GetVert(8).GetXYZ(), positions[0].Perturbed(1e-4, 2));
  EXPECT_EQ(mesh.GetVert(9).GetXYZ(), positions[0]);
  EXPECT_EQ(mesh.GetVert(10).GetXYZ(), positions[3]);
  EXPECT_EQ(mesh.GetVert(11).GetXYZ(), ((positions[0] + positions[3]) * 0.5).Perturbed(5.0, 1));
  for (std::uint32_t v = 6; v < 12; ++v) EXPECT_TRUE(Has(mesh.GetVert(v), kNudged)) << v;
  ASSERT_EQ(mesh.GetPolysNB(), 4u);
  EXPECT_THAT(PolygonCorners(mesh, 2), ElementsAre(6, 7, 8));
  EXPECT_THAT(PolygonCorners(mesh, 3), ElementsAre(9, 10, 11));
  ExpectSoundRecords(mesh);
}

TEST(CMeshUVBuild, DetachingTheOnlyUserOfAVertexLeavesTheSingleDeletionNote) {
  // The one- or two-corner polygon is the only user of its corners: once it
  // is detached they are unused and deleted, and the code 4 or 5 record
  // gives way to the one code-7 note.
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}};
  for (const auto& lone : std::vector<std::vector<std::uint32_t>>{{3}, {3, 4}}) {
    CMeshUV mesh;
    BuildAndCheck(mesh, positions, MakePolygons({{0, 1, 2}, lone}));
    EXPECT_EQ(Codes(mesh), std::vector<int>({7}));
    EXPECT_TRUE(Errors(mesh)[0].ids.empty());
    ASSERT_EQ(mesh.GetPolysNB(), 2u);
    // Three input vertices stay; the detached triangle has three of its own.
    ASSERT_EQ(mesh.GetVertsNB(), 6u);
    for (std::uint32_t i = 0; i < 3; ++i) {
      const CVertexUV& corner = mesh.GetPoly(1).GetVert(i);
      EXPECT_TRUE(Has(corner, kNudged));
      EXPECT_NEAR(corner.GetXYZ().Distance(positions[3]), 0.0, lone.size() == 1 ? 2e-4 : 2.0);
    }
    ExpectSoundRecords(mesh);
  }
}

TEST(CMeshUVBuild, PolygonWithARepeatedVertexIsSeparated) {
  // Polygon 1 goes back through vertex 0 on its way to vertex 3; the
  // triangles around it keep every input vertex in use.
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 1, 0}};
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons({{0, 1, 2}, {0, 1, 2, 0, 3}, {0, 2, 3}}));
  const auto errors = Errors(mesh);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 3);
  EXPECT_THAT(errors[0].ids, ElementsAre(4, 5, 6, 7, 8));
  EXPECT_EQ(mesh.GetVert(7).GetXYZ(), positions[0]);
  EXPECT_THAT(PolygonCorners(mesh, 1), ElementsAre(4, 5, 6, 7, 8));
  EXPECT_EQ(mesh.GetPolysNB(), 3u);
  EXPECT_EQ(mesh.GetTrisNB(), 5u);
  ExpectSoundRecords(mesh);
}

TEST(CMeshUVBuild, UnusedVertexIsDeletedAndTheLastTakesItsPlace) {
  const std::vector<CVector3> positions = {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons({{0, 2, 3, 4}}));
  EXPECT_EQ(Codes(mesh), std::vector<int>({7}));
  EXPECT_TRUE(Errors(mesh)[0].ids.empty());
  ASSERT_EQ(mesh.GetVertsNB(), 4u);
  EXPECT_EQ(mesh.GetVert(1).GetXYZ(), positions[4]);
  EXPECT_THAT(PolygonCorners(mesh, 0), ElementsAre(0, 2, 3, 1));
  ExpectSoundRecords(mesh);
}

TEST(CMeshUVBuild, MixedWindingsFollowTheFirstTriangle) {
  // A strip of five quads in z = 0, every other one given clockwise.
  std::vector<CVector3> positions;
  for (int i = 0; i <= 5; ++i) {
    positions.emplace_back(i, 0, 0);
    positions.emplace_back(i, 1, 0);
  }
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t i = 0; i < 5; ++i) {
    const std::uint32_t a = 2 * i, b = 2 * i + 2, c = 2 * i + 3, d = 2 * i + 1;
    quads.push_back(i % 2 == 0 ? std::vector<std::uint32_t>{a, b, c, d}
                               : std::vector<std::uint32_t>{d, c, b, a});
  }
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons(quads));
  EXPECT_TRUE(Errors(mesh).empty());
  ASSERT_EQ(mesh.GetTrisNB(), 10u);
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    EXPECT_GT(mesh.GetTri(t).GetNormal(true, true).z, 0.0) << "triangle " << t;
  }
  ExpectManifoldAndOriented(mesh);
}

TEST(CMeshUVBuild, EdgeOfThreeTrianglesIsSplitIntoThreeFrontiers) {
  const std::vector<CVector3> positions = {
      {0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}};
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}));
  const auto errors = Errors(mesh);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 0);
  EXPECT_THAT(errors[0].ids, ElementsAre(0, 1));
  EXPECT_TRUE(Has(mesh.GetVert(0), kNudged));
  EXPECT_TRUE(Has(mesh.GetVert(1), kNudged));

  // Three edges from a copy of vertex 0 to a copy of vertex 1, no sisters,
  // and both ends split into one vertex per triangle.
  EXPECT_EQ(mesh.GetVertsNB(), 9u);
  int joining = 0;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    const CVector3& a = edge.GetVert(0).GetXYZ();
    const CVector3& b = edge.GetVert(1).GetXYZ();
    if (!((a == positions[0] && b == positions[1]) || (a == positions[1] && b == positions[0]))) {
      continue;
    }
    ++joining;
    EXPECT_EQ(edge.GetTrisNB(), 1u);
    EXPECT_EQ(edge.GetSisterEdgeID(), kNoID);
  }
  EXPECT_EQ(joining, 3);
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
}

TEST(CMeshUVBuild, MoebiusBandKeepsOneFlippedEdgeSplit) {
  // Six quads around a band with a half twist: no orientation fits all, so
  // one edge stays flipped after orienting and is split by the edge check.
  const int n = 6;
  std::vector<CVector3> positions;
  for (int i = 0; i < n; ++i) {
    const double theta = 2 * std::numbers::pi * i / n;
    const double phi = theta / 2;
    const CVector3 centre(3 * std::cos(theta), 3 * std::sin(theta), 0);
    const CVector3 across(std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta),
                          std::sin(phi));
    positions.push_back(centre + across);
    positions.push_back(centre - across);
  }
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    quads.push_back({2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2});
  }
  // The last quad closes the band with the two sides swapped.
  quads.push_back({2 * n - 2, 2 * n - 1, 0, 1});
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons(quads));
  const auto errors = Errors(mesh);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 1);
  std::uint32_t sisters = 0;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    sisters += mesh.GetEdge(e).GetSisterEdgeID() != kNoID ? 1 : 0;
  }
  EXPECT_EQ(sisters, 2u);
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
}

TEST(CMeshUVBuild, CutSplitsOnlyEdgesWithTwoTriangles) {
  // Two triangles on the diagonal 0-2 of a unit square, plus a quad.
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
  CMeshUV mesh;
  BuildAndCheck(mesh, positions, MakePolygons({{0, 1, 2}, {0, 2, 3}, {4, 5, 6, 7}}));
  const std::uint32_t diagonal = mesh.FindEdge(0, 2);
  const std::uint32_t border = mesh.FindEdge(0, 1);
  std::uint32_t quadDiagonal = kNoID;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    if (mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) quadDiagonal = e;
  }
  ASSERT_NE(quadDiagonal, kNoID);
  const std::uint32_t edges = mesh.GetEdgesNB();

  mesh.CheckEdges({quadDiagonal, border}, false);
  EXPECT_EQ(mesh.GetEdgesNB(), edges);
  EXPECT_EQ(mesh.GetVertsNB(), 8u);

  mesh.CheckEdges({diagonal}, false);
  ASSERT_EQ(mesh.GetEdgesNB(), edges + 1);
  const std::uint32_t twin = edges;
  EXPECT_EQ(mesh.GetEdge(diagonal).GetSisterEdgeID(), twin);
  EXPECT_EQ(mesh.GetEdge(twin).GetSisterEdgeID(), diagonal);
  EXPECT_TRUE(mesh.GetEdge(diagonal).HasProperty(CEdgeUV::PROPERTY_FRONTIER));
  EXPECT_TRUE(mesh.GetEdge(twin).HasProperty(CEdgeUV::PROPERTY_FRONTIER));
  // Both ends came apart: the two triangles share no vertex any more.
  EXPECT_EQ(mesh.GetVertsNB(), 10u);
  EXPECT_TRUE(Errors(mesh).empty());
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
}

TEST(CMeshUVBuild, ReportsProgressThroughItsStages) {
  struct SSink : IProgressSink {
    void SetProgress(double overall) override { values.push_back(overall); }
    std::vector<double> values;
  } sink;
  CProgress progress(&sink);
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  CMeshUV mesh;
  mesh.Build(progress, positions, MakePolygons({{0, 1, 2}, {0, 2, 3}}));
  // Reading: 0 and 0.5 of the first tenth; adding: 0.3, 0.45; oriented: 0.6
  // as a float.
  EXPECT_THAT(sink.values, Pointwise(DoubleNear(1e-7), {0.0, 0.05, 0.3, 0.45, 0.6}));
  ASSERT_FALSE(sink.values.empty());
  EXPECT_EQ(sink.values.back(), static_cast<double>(0.6f));
}

// ---- Invalid and hostile input -------------------------------------------------------

TEST(CMeshUVBuild, VertexIdsPastThePositionsAreReportedAsTopologyErrors) {
  // A corner past the positions (a bad index in a file or a script): the
  // polygon is left out and reported as one that has no triangulation, with
  // the corners that exist, which aborts the build; the rest is built. Also
  // with an index that equals a vertex made by the healing (4 here, the copy
  // of corner 0 of the first square) and with the OBJ reader's mark for an
  // unreadable corner.
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  struct SCase {
    std::vector<std::vector<std::uint32_t>> polygons;
    std::vector<int> reported;  // ids of the code-9 record
    std::uint32_t triangles;    // built besides
  };
  for (const SCase& c : std::vector<SCase>{
           {{{0, 1, 2}, {0, 2, 9}}, {0, 2}, 1},
           {{{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 2, 4}}, {1, 2}, 4},
           {{{0xFFFFFFF0u, 1, 2}, {0, 1, 3}}, {1, 2}, 1},
           {{{7}}, {}, 0},
       }) {
    CMeshUV mesh;
    CProgress progress;
    try {
      mesh.Build(progress, positions, MakePolygons(c.polygons));
      ADD_FAILURE() << "no exception";
    } catch (const CTopoErrors& thrown) {
      std::vector<int> codes;
      for (std::size_t i = 0; i < thrown.GetErrorsNB(); ++i) {
        codes.push_back(const_cast<CTopoErrors&>(thrown).GetError(i)->GetIntByPath("Code"));
      }
      EXPECT_EQ(std::count(codes.begin(), codes.end(), 9), 1);
    }
    const auto errors = Errors(mesh);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().code, 9);
    EXPECT_EQ(errors.back().ids, c.reported);
    EXPECT_EQ(mesh.GetTrisNB(), c.triangles);
    ExpectSoundRecords(mesh);
  }
}

TEST(CMeshUVBuild, BuildTriangulatedRefusesVertexIdsPastThePositionsBeforeAnythingChanges) {
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  CMeshUV mesh;
  CProgress progress;
  mesh.BuildTriangulated(progress, positions, MakePolygons({{0, 1, 2}}), {0, 1, 2});
  try {
    mesh.BuildTriangulated(progress, positions, MakePolygons({{0, 1, 2}, {0, 2, 3}}),
                           {0, 1, 2, 0, 2, 3});
    FAIL() << "no exception";
  } catch (const CEx& error) {
    EXPECT_EQ(error.GetMessage(),
              "Invalid mesh input: polygon 1 uses vertex 3 but there are only 3 vertices.");
  }
  EXPECT_EQ(mesh.GetTrisNB(), 1u);
}

TEST(CMeshUVBuild, EmptyAndPolygonFreeInputs) {
  CMeshUV mesh;
  CProgress progress;
  EXPECT_EQ(mesh.Build(progress, {}, {}), 0);
  EXPECT_EQ(mesh.GetVertsNB(), 0u);
  EXPECT_TRUE(Errors(mesh).empty());

  mesh.Build(progress, {{0, 0, 0}, {1, 0, 0}}, {});
  EXPECT_EQ(mesh.GetVertsNB(), 0u);
  EXPECT_EQ(Codes(mesh), std::vector<int>({7}));
}

TEST(CMeshUVBuild, NonFinitePositionsDoNotBreakTheBuild) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<CVector3> positions = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},
                                           {nan, 0, 0}, {inf, 1, 0}, {0, nan, inf}};
  CMeshUV mesh;
  try {
    BuildAndCheck(mesh, positions, MakePolygons({{0, 1, 2}, {2, 1, 3, 4}, {3, 4, 5}}));
  } catch (const CTopoErrors& errors) {
    // A polygon that cannot be cut is reported, not crashed on.
    EXPECT_TRUE(errors.HasCode(9));
    return;
  }
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
}

// ---- Given triangulations ------------------------------------------------------------

TEST(CMeshUVBuild, BuildTriangulatedTakesTheGivenDiagonals) {
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                           {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  CMeshUV mesh;
  CProgress progress;
  // Quad 0 cut along 1-3, quad 1 along 1-5.
  EXPECT_EQ(mesh.BuildTriangulated(progress, positions, MakePolygons({{0, 1, 2, 3}, {1, 4, 5, 2}}),
                                   {0, 1, 3, 1, 2, 3, 1, 4, 5, 1, 5, 2}),
            0);
  EXPECT_TRUE(Errors(mesh).empty());
  EXPECT_EQ(mesh.GetTrisNB(), 4u);
  EXPECT_EQ(mesh.GetEdgesNB(), 9u);
  for (const auto& [a, b] : {std::pair{1u, 3u}, std::pair{1u, 5u}}) {
    const std::uint32_t e = mesh.FindEdge(a, b);
    ASSERT_NE(e, kNoID);
    EXPECT_TRUE(mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR));
  }
  EXPECT_THAT(PolygonCorners(mesh, 1), ElementsAre(1, 4, 5, 2));
  ExpectSoundRecords(mesh);
  ExpectManifoldAndOriented(mesh);
}

struct SInvalidCase {
  std::string name;
  std::vector<std::vector<std::uint32_t>> polygons;
  std::vector<std::uint32_t> corners;
  std::string message;
};

class CMeshUVBuildTriangulatedInvalid : public ::testing::TestWithParam<SInvalidCase> {};

TEST_P(CMeshUVBuildTriangulatedInvalid, Throws) {
  const SInvalidCase& c = GetParam();
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {2, 0, 0}, {2, 1, 0}, {0, 2, 0}};
  CMeshUV mesh;
  CProgress progress;
  try {
    mesh.BuildTriangulated(progress, positions, MakePolygons(c.polygons), c.corners);
    FAIL() << "no exception";
  } catch (const CEx& error) {
    EXPECT_THAT(error.GetMessage(), HasSubstr(c.message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CMeshUVBuildTriangulatedInvalid,
    ::testing::Values(
        // The second quad's side 1-3 is the first quad's diagonal.
        SInvalidCase{"SideOnADiagonal",
                     {{0, 1, 2, 3}, {1, 3, 6, 4}},
                     {0, 1, 3, 1, 2, 3, 1, 3, 6, 1, 6, 4},
                     "Invalid mesh input: Two polygons are connected by their interior edges."},
        SInvalidCase{"ThirdPolygonOnAnEdge",
                     {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}},
                     {0, 1, 2, 1, 0, 3, 0, 1, 4},
                     "Invalid mesh input: One edge share more than two polygons (non-manifold "
                     "edge)."},
        SInvalidCase{"TooFewTriangleCorners", {{0, 1, 2, 3}}, {0, 1, 2}, "triangle corners"},
        SInvalidCase{"TriangleCornerPastThePositions", {{0, 1, 2}}, {0, 1, 9}, "uses vertex 9"},
        SInvalidCase{
            "TriangleRepeatsAVertex", {{0, 1, 2, 3}}, {0, 1, 1, 1, 2, 3}, "repeats a vertex"},
        SInvalidCase{"TwoCornerPolygon", {{0, 1}}, {}, "fewer than three corners"}),
    [](const ::testing::TestParamInfo<SInvalidCase>& info) { return info.param.name; });

// ---- Adding one polygon --------------------------------------------------------------

TEST(CMeshUVBuild, AddAndTriangulatePolygonMakesEdgesTrianglesAndFillInMarks) {
  CMeshUV mesh;
  for (const CVector3& p : std::vector<CVector3>{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}) {
    mesh.AddVert(p);
  }
  const std::uint32_t existing = mesh.AddEdge(1, 2, 0);
  CMVector<2, std::uint32_t> tris;
  CMVector<6, std::uint32_t> newEdges;
  CMVector<4, std::uint32_t> quad;
  for (std::uint32_t v : {0u, 1u, 2u, 3u}) quad.Append(v);
  EXPECT_EQ(mesh.AddAndTriangulatePolygon(quad, true, true, tris, newEdges), 0u);
  ASSERT_EQ(tris.size(), 2u);
  // Three new sides and the diagonal; side 1-2 was there.
  ASSERT_EQ(newEdges.size(), 4u);
  std::uint32_t diagonals = 0;
  for (std::uint32_t i = 0; i < newEdges.size(); ++i) {
    EXPECT_NE(newEdges[i], existing);
    diagonals += mesh.GetEdge(newEdges[i]).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR);
  }
  EXPECT_EQ(diagonals, 1u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(mesh.GetTri(tris[i]).HasProperty(CTriUV::PROPERTY_FILLIN));
    EXPECT_EQ(mesh.GetTri(tris[i]).GetPolyID(), 0u);
  }
  EXPECT_EQ(mesh.GetPoly(0).GetProperties() & CPolyUV::PROPERTY_FILLIN, CPolyUV::PROPERTY_FILLIN);
  EXPECT_EQ(mesh.GetPoly(0).GetEdgeID(1), existing);
  EXPECT_THAT(PolygonCorners(mesh, 0), ElementsAre(0, 1, 2, 3));

  // Nothing is added when there is no triangulation; an empty polygon is a
  // record without sides.
  CMVector<4, std::uint32_t> repeated;
  for (std::uint32_t v : {0u, 1u, 0u}) repeated.Append(v);
  const std::uint32_t edges = mesh.GetEdgesNB();
  EXPECT_EQ(mesh.AddAndTriangulatePolygon(repeated, false, false, tris, newEdges), kNoID);
  EXPECT_EQ(mesh.GetEdgesNB(), edges);
  EXPECT_EQ(mesh.GetPolysNB(), 1u);
  EXPECT_EQ(mesh.AddAndTriangulatePolygon({}, false, false, tris, newEdges), 1u);
  EXPECT_EQ(mesh.GetPoly(1).GetEdgesNB(), 0u);
}

// ---- Soups that once made building quadratic -----------------------------------------

struct SHostileCase {
  std::string name;
  NTZRTest::SPolygonSoup (*make)(std::uint32_t);
  std::uint32_t size;
  std::uint32_t vertices, edges, triangles, polygons;
  std::map<int, int> codes;
};

class CMeshUVBuildHostile : public ::testing::TestWithParam<SHostileCase> {};

// Sizes well below the benchmark's: the result, not the speed, is checked
// here; the mesh benchmark times the full sizes.
TEST_P(CMeshUVBuildHostile, HealsIntoTheExpectedManifoldMesh) {
  const SHostileCase& c = GetParam();
  const NTZRTest::SPolygonSoup soup = c.make(c.size);
  CMeshUV mesh;
  BuildAndCheck(mesh, soup.positions, soup.polygons);
  EXPECT_EQ(mesh.GetVertsNB(), c.vertices);
  EXPECT_EQ(mesh.GetEdgesNB(), c.edges);
  EXPECT_EQ(mesh.GetTrisNB(), c.triangles);
  EXPECT_EQ(mesh.GetPolysNB(), c.polygons);
  EXPECT_EQ(CodeCounts(mesh), c.codes);
  ExpectSoundRecords(mesh);
  EXPECT_EQ(ManifoldProblem(mesh), "");
  ExpectManifoldAndOriented(mesh);
}

NTZRTest::SPolygonSoup MakeUnitConvexPolygon(std::uint32_t corners) {
  return NTZRTest::MakeConvexPolygon(corners, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Soups, CMeshUVBuildHostile,
    ::testing::Values(
        // A closed disc: the centre keeps all 20,000 edges.
        SHostileCase{"FanAroundOneVertex",
                     NTZRTest::MakeFanAroundOneVertex,
                     20000,
                     20001,
                     40000,
                     20000,
                     20000,
                     {}},
        // n - 2 triangles, n sides and n - 3 diagonals.
        SHostileCase{"ConvexPolygon", MakeUnitConvexPolygon, 20000, 20000, 39997, 19998, 1, {}},
        // The first copy is parted from the rest (three corners, two notes
        // each); the others share three edges of 19,999 triangles each,
        // which the edge check splits, one note per edge, until every
        // triangle stands alone.
        SHostileCase{"RepeatedTriangle",
                     NTZRTest::MakeRepeatedTriangle,
                     20000,
                     60000,
                     60000,
                     20000,
                     20000,
                     {{0, 3}, {2, 6}}},
        // Its repeated corners get it separated onto a vertex each; the three
        // input vertices are then unused and deleted, which leaves the one
        // deletion note.
        SHostileCase{"PolygonOverThreeVertices",
                     NTZRTest::MakePolygonOverThreeVertices,
                     20002,
                     20002,
                     40001,
                     20000,
                     1,
                     {{7, 1}}}),
    [](const ::testing::TestParamInfo<SHostileCase>& info) { return info.param.name; });

// A soup of unconnected triangles has three vertex, three edge, one triangle
// and one polygon record per triangle, all of them alive together at the
// peak of its import: with no normal kept in the polygon and its property
// word in the tail of its corner list they come to 584 bytes. Measured on a
// copy, whose every block this thread allocates.
TEST(CMeshUVBuild, ASoupTriangleCostsUnder590BytesOfRecords) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator is not the one mallinfo2 counts";
#endif
  constexpr std::uint32_t kTriangles = 20000;
  const NTZRTest::SPolygonSoup soup = NTZRTest::MakeUnconnectedTriangles(kTriangles);
  CMeshUV mesh;
  CProgress progress;
  mesh.Build(progress, soup.positions, soup.polygons);
  ASSERT_EQ(mesh.GetPolysNB(), kTriangles);
  ASSERT_EQ(mesh.GetEdgesNB(), 3 * kTriangles);

  const auto heapBytes = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = heapBytes();
  const CMeshUV copy(mesh);
  const std::size_t after = heapBytes();
  ASSERT_EQ(copy.GetVertsNB(), 3 * kTriangles);
  ASSERT_GT(after, before);
  EXPECT_LT((after - before) / kTriangles, 590u);
}

}  // namespace
}  // namespace NTZR
