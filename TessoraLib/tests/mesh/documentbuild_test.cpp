#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctopoerror.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CSubMesh;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZR::kNoID;
using NTZRTest::MakePolygons;

constexpr double kTolerance = 1e-9;

// ---- Nudging -------------------------------------------------------------------

TEST(DocumentBuild, ADegenerateTriangleIsNudgedUntilItsAnglesOpen) {
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}};
  CMultiMeshUV mesh(nullptr);
  CProgress progress;
  mesh.BuildFromPolygons(progress, positions, MakePolygons({{0, 1, 2}}));
  ASSERT_EQ(mesh.GetTrisNB(), 1u);
  double smallest = std::numbers::pi;
  for (std::uint32_t k = 0; k < 3; ++k)
    smallest = std::min(smallest, mesh.GetTri(0).GetAngle(k, true));
  EXPECT_GE(smallest, 1e-5);
  for (std::uint32_t v = 0; v < 3; ++v) {
    const CVertexUV& vertex = mesh.GetVert(v);
    EXPECT_TRUE(vertex.GetProperties() & CVertexUV::PROPERTY_XYZ_NUDGED) << v;
    // The largest amplitude is 0.1: no vertex goes further than that from
    // where it was (along a direction of length at most sqrt(3)).
    EXPECT_LT(vertex.GetXYZ().Distance(positions[v]), std::sqrt(3.0) * 0.1111111111111112) << v;
    // Only the 3D position moves.
    EXPECT_EQ(vertex.GetUVW(), positions[v]);
  }
  EXPECT_EQ(mesh.CheckConsistency(), "");
}

TEST(DocumentBuild, OnlyAnglesBelowTheThresholdAreNudged) {
  // A sliver with its angle at vertex 0 just above or just below 1e-5 rad.
  for (const auto& [angle, nudged] : {std::pair{1.0001e-5, false}, std::pair{0.9999e-5, true}}) {
    SCOPED_TRACE(angle);
    const std::vector<CVector3> positions = {
        {0, 0, 0}, {1, 0, 0}, {std::cos(angle), std::sin(angle), 0}};
    CMultiMeshUV mesh(nullptr);
    CProgress progress;
    mesh.BuildFromPolygons(progress, positions, MakePolygons({{0, 1, 2}}));
    double smallest = std::numbers::pi;
    for (std::uint32_t k = 0; k < 3; ++k)
      smallest = std::min(smallest, mesh.GetTri(0).GetAngle(k, true));
    if (!nudged) {
      EXPECT_NEAR(smallest / angle, 1.0, 1e-5);
    }
    EXPECT_EQ(mesh.CountWithProperty(NTZR::PRIMTYPE_VERTEX, CVertexUV::PROPERTY_XYZ_NUDGED),
              nudged ? 3u : 0u);
    EXPECT_EQ(mesh.GetVert(2).GetXYZ() == positions[2], !nudged);
  }
}

TEST(DocumentBuild, AWellShapedMeshIsNotNudged) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("wingnut.obj");
  CMultiMeshUV mesh(nullptr);
  CProgress progress;
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
  EXPECT_EQ(mesh.CountWithProperty(NTZR::PRIMTYPE_VERTEX, CVertexUV::PROPERTY_XYZ_NUDGED), 0u);
  ASSERT_EQ(mesh.GetVertsNB(), soup.positions.size());
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    ASSERT_EQ(mesh.GetVert(v).GetXYZ(), soup.positions[v]) << v;
  }
}

// ---- Progress ------------------------------------------------------------------

class CProgressLog : public NTZR::IProgressSink {
 public:
  void SetProgress(double overall) override { values.push_back(overall); }
  std::vector<double> values;
};

TEST(DocumentBuild, ProgressRunsThroughTheBuildToNineTenthsThenToOne) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("spot_control_mesh.obj");
  CProgressLog log;
  CProgress progress(&log);
  CMultiMeshUV mesh(nullptr);
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
  const std::vector<double>& v = log.values;
  ASSERT_GE(v.size(), 4u);
  EXPECT_EQ(v.front(), 0.0);
  EXPECT_EQ(v[v.size() - 2], 0.9);
  EXPECT_EQ(v.back(), 1.0);
  // The build's own values lie in between, in order.
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  EXPECT_GT(v[v.size() - 3], 0.0);

  CProgressLog triangulatedLog;
  CProgress triangulatedProgress(&triangulatedLog);
  CMultiMeshUV triangulated(nullptr);
  triangulated.BuildFromTriangulatedPolygons(
      triangulatedProgress, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
      MakePolygons({{0, 1, 2, 3}}), {0, 1, 2, 0, 2, 3}, true);
  EXPECT_EQ(triangulatedLog.values, (std::vector<double>{0.0, 1.0}));
}

// ---- Healing seen from the document ------------------------------------------------

TEST(DocumentBuild, AnEdgeOfThreeTrianglesIsReportedAndSeparatesThem) {
  // Three triangles on the edge 0-1, nothing else joining them.
  CMultiMeshUV mesh(nullptr);
  CProgress progress;
  mesh.BuildFromPolygons(progress, {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}},
                         MakePolygons({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}));
  const NTZR::CTopoErrors& errors = mesh.GetTopoErrors();
  EXPECT_TRUE(errors.HasCode(0));
  EXPECT_FALSE(errors.HasFatal());
  EXPECT_EQ(mesh.GetIslandsNB(), 3u);
  EXPECT_EQ(mesh.GetTriGroupIDs(), (std::vector<CMultiMeshUV::CTriGroup>{{0}, {1}, {2}}));
  EXPECT_EQ(mesh.CheckConsistency(), "");
}

// ---- Real meshes against an independent count ------------------------------------

class CUnionFind {
 public:
  explicit CUnionFind(std::size_t n) : m_parent(n) {
    std::iota(m_parent.begin(), m_parent.end(), 0);
  }
  std::size_t Find(std::size_t x) {
    while (m_parent[x] != x) x = m_parent[x] = m_parent[m_parent[x]];
    return x;
  }
  void Unite(std::size_t a, std::size_t b) {
    a = Find(a);
    b = Find(b);
    if (a != b) m_parent[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::size_t> m_parent;
};

// A connected piece: its faces in id order, and its distinct vertices, sides
// and border loops (each as a list of ids, made distinct by Seal).
struct SPiece {
  std::vector<std::uint32_t> faces;
  std::vector<std::uint32_t> verts;
  std::vector<std::uint64_t> edges;
  std::vector<std::size_t> loops;  // roots of its border loops
  void Seal() {
    std::sort(verts.begin(), verts.end());
    verts.erase(std::unique(verts.begin(), verts.end()), verts.end());
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::sort(loops.begin(), loops.end());
    loops.erase(std::unique(loops.begin(), loops.end()), loops.end());
  }
  long Euler() const {
    return static_cast<long>(verts.size()) - static_cast<long>(edges.size()) +
           static_cast<long>(faces.size());
  }
};

// Splits faces 0 .. count - 1 into the pieces of the union-find, in the order
// of their smallest face (the roots are the smallest members).
std::vector<SPiece> SplitIntoPieces(CUnionFind& sets, std::size_t count,
                                    std::vector<std::size_t>& pieceOf) {
  std::vector<SPiece> pieces;
  pieceOf.assign(count, 0);
  std::vector<std::size_t> pieceOfRoot(count, SIZE_MAX);
  for (std::size_t f = 0; f < count; ++f) {
    const std::size_t root = sets.Find(f);
    if (pieceOfRoot[root] == SIZE_MAX) {
      pieceOfRoot[root] = pieces.size();
      pieces.emplace_back();
    }
    pieceOf[f] = pieceOfRoot[root];
    pieces[pieceOf[f]].faces.push_back(static_cast<std::uint32_t>(f));
  }
  return pieces;
}

// Pieces of the built mesh: triangles joined across edges with exactly two
// triangles, with the vertices and edges of their triangles.
std::vector<SPiece> TrianglePieces(const CMultiMeshUV& mesh) {
  CUnionFind sets(mesh.GetTrisNB());
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = mesh.GetEdge(e);
    if (edge.GetTrisNB() == 2) sets.Unite(edge.GetTriID(0), edge.GetTriID(1));
  }
  std::vector<std::size_t> pieceOf;
  std::vector<SPiece> pieces = SplitIntoPieces(sets, mesh.GetTrisNB(), pieceOf);
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    SPiece& piece = pieces[pieceOf[t]];
    for (std::uint32_t k = 0; k < 3; ++k) {
      piece.verts.push_back(mesh.GetTri(t).GetVertID(k));
      piece.edges.push_back(mesh.GetTri(t).GetEdgeID(k));
    }
  }
  for (SPiece& piece : pieces) piece.Seal();
  return pieces;
}

// Pieces of the input polygons: polygons joined across sides that exactly
// two polygons share, each with its vertices, sides and border loops.
std::vector<SPiece> PolygonPieces(const NTZRTest::SObjSoup& soup) {
  // Every polygon side as (vertex pair, polygon), sorted so that the users
  // of one side lie together.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sides;
  for (std::uint32_t p = 0; p < soup.polygons.size(); ++p) {
    const auto& ids = soup.polygons[p];
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
      const std::uint64_t a = ids[i], b = ids[(i + 1) % ids.size()];
      sides.emplace_back(std::min(a, b) << 32 | std::max(a, b), p);
    }
  }
  std::sort(sides.begin(), sides.end());
  CUnionFind faces(soup.polygons.size());
  CUnionFind borders(soup.positions.size());
  // Runs of equal sides: [begin, end) of each, and how many polygons use it.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t begin = 0; begin < sides.size();) {
    std::size_t end = begin;
    while (end < sides.size() && sides[end].first == sides[begin].first) ++end;
    runs.emplace_back(begin, end);
    if (end - begin == 2) faces.Unite(sides[begin].second, sides[begin + 1].second);
    if (end - begin == 1) borders.Unite(sides[begin].first >> 32, sides[begin].first & 0xFFFFFFFF);
    begin = end;
  }
  std::vector<std::size_t> pieceOf;
  std::vector<SPiece> pieces = SplitIntoPieces(faces, soup.polygons.size(), pieceOf);
  for (std::uint32_t p = 0; p < soup.polygons.size(); ++p) {
    for (std::uint32_t i = 0; i < soup.polygons[p].size(); ++i) {
      pieces[pieceOf[p]].verts.push_back(soup.polygons[p][i]);
    }
  }
  for (const auto& [begin, end] : runs) {
    SPiece& piece = pieces[pieceOf[sides[begin].second]];
    piece.edges.push_back(sides[begin].first);
    if (end - begin == 1) piece.loops.push_back(borders.Find(sides[begin].first >> 32));
  }
  for (SPiece& piece : pieces) piece.Seal();
  return pieces;
}

long IslandEuler(const CSubMesh& island) {
  return static_cast<long>(island.GetVertsNB()) - static_cast<long>(island.GetEdgesNB()) +
         static_cast<long>(island.GetTrisNB());
}

// XYZ length of the closed path through the outline's vertices.
double OutlineLength(const CSubMesh& island) {
  const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
  double length = 0.0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    length += island.GetVert(outline[i])
                  .GetXYZ()
                  .Distance(island.GetVert(outline[(i + 1) % outline.size()]).GetXYZ());
  }
  return length;
}

struct SMeshCase {
  const char* file;
  // Manifold input without repeated corners: its polygon pieces must come
  // out as the islands, each hole but the outline filled.
  bool cleanInput;
  bool large;
};

void PrintTo(const SMeshCase& test, std::ostream* out) { *out << test.file; }

class DocumentBuildOfSharedMesh : public testing::TestWithParam<SMeshCase> {};

TEST_P(DocumentBuildOfSharedMesh, IslandsAreTheConnectedPiecesWithTheirEulerCharacteristic) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const SMeshCase& test = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers the largest meshes take several seconds each; the
  // release build tests them.
  if (test.large) GTEST_SKIP() << "large mesh: tested in the build without sanitizers";
#endif
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(test.file);
  CMultiMeshUV mesh(nullptr);
  CProgress progress;
  ASSERT_NO_THROW(mesh.BuildFromPolygons(progress, soup.positions, soup.polygons));
  EXPECT_EQ(mesh.CheckConsistency(), "");

  // The islands against the pieces of the built topology.
  const std::vector<SPiece> pieces = TrianglePieces(mesh);
  ASSERT_EQ(mesh.GetIslandsNB(), pieces.size());
  for (std::uint32_t i = 0; i < pieces.size(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    const CMultiMeshUV::CTriGroup& group = mesh.GetTriGroupIDs()[i];
    std::vector<std::uint32_t> tris(group.begin(), group.end());
    std::sort(tris.begin(), tris.end());
    ASSERT_EQ(tris, pieces[i].faces) << "island " << i;
    EXPECT_EQ(island.GetVertsNB(), pieces[i].verts.size()) << "island " << i;
    EXPECT_EQ(IslandEuler(island), pieces[i].Euler()) << "island " << i;
    // The outline is the longest border: no hole that was filled is longer.
    const double outline = OutlineLength(island);
    for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
      const NTZR::CPolyUV& polygon = island.GetPoly(p);
      if (!polygon.HasProperty(NTZR::CPolyUV::PROPERTY_FILLIN)) continue;
      double perimeter = 0.0;
      for (std::uint32_t s = 0; s < polygon.GetEdgesNB(); ++s)
        perimeter += polygon.GetEdge(s).GetLength3D();
      EXPECT_LE(perimeter, outline * (1 + kTolerance)) << "island " << i;
    }
  }

  if (!test.cleanInput) return;
  // The same from the file's polygons alone: a piece with b border loops
  // gains one face per filled hole, b - 1 of them.
  const std::vector<SPiece> inputPieces = PolygonPieces(soup);
  ASSERT_EQ(mesh.GetIslandsNB(), inputPieces.size());
  for (std::uint32_t i = 0; i < inputPieces.size(); ++i) {
    const long loops = static_cast<long>(inputPieces[i].loops.size());
    EXPECT_EQ(IslandEuler(mesh.GetIsland(i)), inputPieces[i].Euler() + std::max(0L, loops - 1))
        << "island " << i << " with " << loops << " border loops";
  }
}

INSTANTIATE_TEST_SUITE_P(SharedMeshes, DocumentBuildOfSharedMesh,
                         testing::Values(SMeshCase{"armadillo.obj", true, true},
                                         SMeshCase{"beetle.obj", false, false},
                                         SMeshCase{"blobby_shuffled_orientation.obj", true, false},
                                         SMeshCase{"concave_polygon.obj", false, false},
                                         SMeshCase{"dragon_res4_broken.obj", false, false},
                                         SMeshCase{"fandisk.obj", true, false},
                                         SMeshCase{"motor_cad_broken.obj", false, false},
                                         SMeshCase{"pizza_uv.obj", true, true},
                                         SMeshCase{"spot_control_mesh.obj", true, false},
                                         SMeshCase{"spot_quadrangulated.obj", true, false},
                                         SMeshCase{"stanford_bunny.obj", true, true},
                                         SMeshCase{"suzanne_uv.obj", true, false},
                                         SMeshCase{"tr12j_cad.obj", true, false},
                                         SMeshCase{"utah_teapot.obj", false, false},
                                         SMeshCase{"wingnut.obj", true, false}),
                         [](const testing::TestParamInfo<SMeshCase>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

}  // namespace
