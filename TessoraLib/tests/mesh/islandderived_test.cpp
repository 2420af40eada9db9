/*
 * Checks the values an island derives from its geometry: Euler numbers and genus, areas, boxes,
 * stretch, angle distortion and overlapping triangles. The tests build small grids, rings and
 * solids or load real meshes, read the values by path, then move vertices or fill holes and read
 * again. A read brings a value up to date, so expectations after an edit also prove that the edit
 * was noticed. The last test looks at version numbers instead, to tell which values were
 * recomputed.
 */
#include "mesh/islandderivedvalues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"
#include "value/cprogress.h"

namespace {

using NTZR::CBox3D;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CVector3;
using NTZRTest::BuildDocument;
using NTZRTest::BuildGrid;
using NTZRTest::BuildObjDocument;
using NTZRTest::BuildRing;
using NTZRTest::MeshOf;

// Stands for the stretch of a triangle whose XYZ area is zero, where a ratio of areas has no
// finite value.
constexpr double kLargestDouble = std::numeric_limits<double>::max();
constexpr double kTolerance = 1e-9;

CRef BuildQuad() {
  return BuildDocument({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, false);
}

// The faces are wound so that their normals point outwards, and two faces sharing an edge run
// along it in opposite directions. The result is closed: 8 vertices - 12 edges + 6 faces = 2.
CRef BuildCube() {
  return BuildDocument(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}, false);
}

// Four quads around a square hole: the outer loop is the longer one, so with
// fillHoles the inner loop gets a hole-filling polygon.
std::vector<double> Doubles(const CSubMesh& island, const char* key) {
  // Returns a copy, so a list read before an edit keeps its old numbers and a fresh call is needed
  // to see the new ones.
  return island.GetDoublesByPath(key);
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance) {
  // A size mismatch ends this helper only; the calling test goes on. It also keeps the loop below
  // from indexing past the end of actual.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
  }
}

// ---- Genus ---------------------------------------------------------------------------

struct SGenusCase {
  const char* name;
  std::function<CRef()> build;
  // Counts hole-filling polygons as faces, while eulerHoles leaves them out; the two differ only
  // in the filled ring.
  int euler;
  int eulerHoles;
  std::size_t loops;
  int genus;
};

TEST(IslandDerivedValues, GenusCountsHandlesWithAndWithoutFilledHoles) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // In these rows eulerHoles + loops = 2 - 2 * genus. The open ring gives 0 + 2 = 2 and genus 0,
  // the scanned part -42 + 0 = -42 and genus 22. The filled ring shows why the unfilled number is
  // the one to use: 1 + 2 = 3 would fit no genus.
  const std::vector<SGenusCase> cases = {
      {"single quad", BuildQuad, 1, 1, 1, 0},
      {"closed cube", BuildCube, 2, 2, 0, 0},
      {"open ring", [] { return BuildRing(false); }, 0, 0, 2, 0},
      // The filled inner loop counts as a polygon for Euler only.
      {"filled ring", [] { return BuildRing(true); }, 1, 0, 2, 0},
      // A closed scanned part with 22 handles: 2 - 2 * 22.
      {"tr12j_cad.obj", [] { return BuildObjDocument("tr12j_cad.obj"); }, -42, -42, 0, 22},
  };
  for (const SGenusCase& test : cases) {
    SCOPED_TRACE(test.name);
    const CRef ref = test.build();
    const CMultiMeshUV& mesh = MeshOf(ref);
    // Only island 0 is read below, so the whole shape has to be a single island.
    ASSERT_EQ(mesh.GetIslandsNB(), 1u);
    const CSubMesh& island = mesh.GetIsland(0);
    // Filling a hole does not remove its loop: the filled ring still lists two.
    EXPECT_EQ(island.GetOpeningEdgeSubIDs().size(), test.loops);
    // Read by path, as panels and scripts do: the table refreshes on the way.
    EXPECT_EQ(island.GetIntByPath("Genus.Euler"), test.euler);
    EXPECT_EQ(island.GetIntByPath("Genus.EulerHoles"), test.eulerHoles);
    EXPECT_EQ(island.GetIntByPath("Genus.Genus"), test.genus);
  }
}

TEST(IslandDerivedValues, GenusFollowsTheTopologyOnEveryRead) {
  const CRef ref = BuildRing(false);
  CMultiMeshUV& mesh = MeshOf(ref);
  // This first read leaves a computed value behind, which could go stale once the hole is filled.
  EXPECT_EQ(mesh.GetIsland(0).GetIntByPath("Genus.Euler"), 0);
  // Filling the inner loop changes no marker: the value must still follow.
  mesh.GetIsland(0).BuildOpenings(true);
  EXPECT_EQ(mesh.GetIsland(0).GetIntByPath("Genus.Euler"), 1);
  // The unfilled count must stay at 0, as the filling polygon adds a face to Euler alone.
  EXPECT_EQ(mesh.GetIsland(0).GetIntByPath("Genus.EulerHoles"), 0);
}

// ---- Areas, stretch and distortion ------------------------------------------------------

TEST(IslandDerivedValues, IdentityAndScaledFlatteningsOfARealMesh) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const CRef ref = BuildObjDocument("suzanne_uv.obj");
  CMultiMeshUV& mesh = MeshOf(ref);
  // With several islands, a value taken from the wrong one or from the whole mesh can show up.
  ASSERT_GE(mesh.GetIslandsNB(), 2u);

  // UVW equal to XYZ is a perfect flattening: no angle changes, no stretch.
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    SCOPED_TRACE("island " + std::to_string(i));
    const CSubMesh& island = mesh.GetIsland(i);
    ExpectNear(Doubles(island, "ADMin_ADMax_AQS_AQP"), {0, 0, 1, 1}, kTolerance);
    for (const double s : Doubles(island, "TrisS")) ASSERT_NEAR(s, 1.0, kTolerance);
    // Compare with the list after doubling: entries 0, 1 and 4 grow with the size, while the other
    // four do not depend on it.
    ExpectNear(Doubles(island, "Stretch"), {1, 1, 0, 1, 1, 1, 0}, kTolerance);
    EXPECT_NEAR(island.GetDoubleByPath("AreaUV"), island.GetDoubleByPath("Area3D"), 1e-12);
  }

  // Twice the size keeps every angle and stretches every triangle by 2.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    NTZR::CVertexUV& vertex = mesh.GetVert(v);
    // Computed from XYZ rather than from the current UVW, so the factor is exactly 2 whatever the
    // vertex held before.
    vertex.SetUVW(vertex.GetXYZ() * 2.0);
  }
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    SCOPED_TRACE("island " + std::to_string(i));
    const CSubMesh& island = mesh.GetIsland(i);
    ExpectNear(Doubles(island, "ADMin_ADMax_AQS_AQP"), {0, 0, 1, 1}, kTolerance);
    ExpectNear(Doubles(island, "Stretch"), {2, 2, 0, 1, 2, 1, 0}, kTolerance);
    // Doubling lengths multiplies areas by 2 * 2 = 4. The tolerance is relative to the area, so
    // large and small islands are judged alike.
    EXPECT_NEAR(island.GetDoubleByPath("AreaUV"), 4.0 * island.GetDoubleByPath("Area3D"),
                1e-9 * island.GetDoubleByPath("AreaUV"));
  }
}

TEST(IslandDerivedValues, AreasAndBoxesMatchTheTriangles) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const CRef ref = BuildObjDocument("suzanne_uv.obj");
  CMultiMeshUV& mesh = MeshOf(ref);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    SCOPED_TRACE("island " + std::to_string(i));
    const CSubMesh& island = mesh.GetIsland(i);
    const std::vector<double> areas = Doubles(island, "TrisArea3D");
    // Entry t must belong to the island's triangle t, as the loop pairs them by index.
    ASSERT_EQ(areas.size(), island.GetTrisNB());
    double sum = 0.0;
    for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
      // Half the cross product, straight from the corners.
      const NTZR::CTriUV& tri = island.GetTri(t);
      const CVector3 a = tri.GetVert(0).GetXYZ();
      const CVector3 ab = tri.GetVert(1).GetXYZ() - a;
      const CVector3 ac = tri.GetVert(2).GetXYZ() - a;
      const double area = 0.5 * ab.Cross(ac).Length();
      EXPECT_NEAR(areas[t], area, 1e-12);
      sum += area;
    }
    EXPECT_NEAR(island.GetDoubleByPath("Area3D"), sum, 1e-9);

    const CBox3D box = island.GetBox3dByPath("BBox3D");
    ASSERT_TRUE(box.IsValid());
    // Containment alone would accept a box that is too large. Some vertex must therefore lie
    // exactly on the minimum x side and on the maximum z side, the two sides sampled here.
    bool touchesMinX = false;
    bool touchesMaxZ = false;
    for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
      const CVector3& p = island.GetVert(v).GetXYZ();
      EXPECT_TRUE(p.x >= box.GetXMin() && p.x <= box.GetXMax() && p.y >= box.GetYMin() &&
                  p.y <= box.GetYMax() && p.z >= box.GetZMin() && p.z <= box.GetZMax());
      touchesMinX = touchesMinX || p.x == box.GetXMin();
      touchesMaxZ = touchesMaxZ || p.z == box.GetZMax();
    }
    EXPECT_TRUE(touchesMinX && touchesMaxZ) << "the box is not tight";
  }
}

TEST(IslandDerivedValues, ZeroAreaTriangleHasTheLargestStretch) {
  const CRef ref = BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false);
  CMultiMeshUV& mesh = MeshOf(ref);
  // Reading the area before the edit puts 0.5 in place, so the 0 below can only come from a
  // recomputation.
  EXPECT_DOUBLE_EQ(mesh.GetIsland(0).GetDoubleByPath("Area3D"), 0.5);
  // Corner 2 onto the line through the others: no XYZ area, UV untouched.
  mesh.GetVert(2).SetXYZ(CVector3(2, 0, 0));
  const CSubMesh& island = mesh.GetIsland(0);
  // The edges from corner 0 are now (1, 0, 0) and (2, 0, 0); their cross product is exactly zero,
  // so no tolerance is needed.
  EXPECT_EQ(island.GetDoubleByPath("Area3D"), 0.0);
  EXPECT_EQ(Doubles(island, "TrisS"), std::vector<double>{kLargestDouble});
  // Pins the number itself, so that callers comparing with the literal are covered as well as
  // those using numeric_limits.
  EXPECT_EQ(Doubles(island, "TrisS")[0], 1.7976931348623157e308);
  // One degenerate triangle is enough to push entry 1 of the island's Stretch to the same limit.
  EXPECT_EQ(Doubles(island, "Stretch")[1], kLargestDouble);
}

TEST(IslandDerivedValues, FlippedTrianglesAreNegativeOnlyOnFlatIslands) {
  // Two by two unit quads give 8 triangles of area 0.5.
  const CRef ref = BuildGrid(2);
  CMultiMeshUV& mesh = MeshOf(ref);
  const CSubMesh& island = mesh.GetIsland(0);
  // Mirror the layout: every triangle turns clockwise.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 uvw = mesh.GetVert(v).GetUVW();
    mesh.GetVert(v).SetUVW(-uvw.x, uvw.y, 0.0);
  }
  for (const double area : Doubles(island, "TrisAreaUV")) EXPECT_DOUBLE_EQ(area, -0.5);
  for (const double s : Doubles(island, "TrisS")) EXPECT_DOUBLE_EQ(s, -1.0);
  // The island area adds magnitudes: 8 * 0.5 = 4, although the triangle areas are all negative
  // here.
  EXPECT_DOUBLE_EQ(island.GetDoubleByPath("AreaUV"), 4.0);

  // Lifting one corner out of the plane leaves no plane to flip across.
  mesh.GetVert(0).SetW(0.5);
  for (const double area : Doubles(island, "TrisAreaUV")) EXPECT_GT(area, 0.0);
  // The triangles at vertex 0 now slope, which makes them larger than their flat outlines, so the
  // sum exceeds 4.
  EXPECT_GT(island.GetDoubleByPath("AreaUV"), 4.0);
}

// ---- Overlaps ---------------------------------------------------------------------------

TEST(IslandDerivedValues, FoldedTrianglesAreEachListedOnce) {
  const CRef ref = BuildGrid(3);
  CMultiMeshUV& mesh = MeshOf(ref);
  // Neighbours that merely share an edge or a corner must not count as overlapping.
  EXPECT_TRUE(mesh.GetIsland(0).GetIntsByPath("OverlappedTriIDs").empty());

  // Vertex 12, the grid corner (0, 3), has one triangle; pulled across the
  // diagonal of its quad, that triangle folds over the quad's other one and
  // stays inside the quad.
  const std::uint32_t corner = 12;
  // Ids run row by row with 4 vertices to a row, so (0, 3) is 3 * 4 + 0 = 12. These checks guard
  // the numbering and the diagonal that the fold depends on.
  ASSERT_EQ(mesh.GetVert(corner).GetXYZ(), CVector3(0, 3, 0));
  ASSERT_EQ(mesh.GetVert(corner).GetTrisNB(), 1u);
  const std::uint32_t quad = mesh.GetVert(corner).GetTri(0).GetPolyID();
  // The quad's diagonal runs from (0, 2) to (1, 3), the line x - y + 2 = 0. The corner starts at 0
  // - 3 + 2 = -1 and ends at 0.8 - 2.2 + 2 = 0.6, on the other side.
  mesh.GetVert(corner).SetUVW(0.8, 2.2, 0.0);
  std::set<int> expected;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    if (mesh.GetTri(t).GetPolyID() == quad) expected.insert(static_cast<int>(t));
  }
  ASSERT_EQ(expected.size(), 2u);
  const std::vector<int> ids = mesh.GetIsland(0).GetIntsByPath("OverlappedTriIDs");
  // The set below would hide a triangle listed twice, so the length of the raw list is checked
  // first.
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), expected);
}

// ---- Recomputation ----------------------------------------------------------------------

TEST(IslandDerivedValues, UVChangeRecomputesOnlyTheUVMeasures) {
  const CRef ref = BuildGrid(2);
  CMultiMeshUV& mesh = MeshOf(ref);
  const std::vector<const char*> uvKeys = {"BBoxUV",          "TrisAreaUV", "AreaUV",
                                           "TrisS",           "Stretch",    "ADMin_ADMax_AQS_AQP",
                                           "OverlappedTriIDs"};
  const std::vector<const char*> xyzKeys = {"BBox3D", "TrisArea3D", "Area3D"};
  const auto readAll = [&mesh, &uvKeys, &xyzKeys] {
    const CSubMesh& island = mesh.GetIsland(0);
    for (const auto* keys : {&uvKeys, &xyzKeys}) {
      // Refreshing explicitly brings each value up to date, so the versions read afterwards
      // include any recomputation that was due.
      for (const char* key : *keys) island.Get(key)->Refresh();
    }
  };
  const auto stamp = [&mesh](const char* key) {
    return mesh.GetIsland(0).GetNode(key)->GetVersion();
  };

  readAll();
  std::vector<std::uint32_t> before;
  // Stored with the seven UV keys first and the three XYZ keys after them; the later loops walk
  // the keys in the same order and count k along.
  for (const auto* keys : {&uvKeys, &xyzKeys}) {
    for (const char* key : *keys) before.push_back(stamp(key));
  }
  readAll();
  std::size_t k = 0;
  for (const auto* keys : {&uvKeys, &xyzKeys}) {
    for (const char* key : *keys) EXPECT_EQ(stamp(key), before[k++]) << key << " without change";
  }

  mesh.GetVert(0).SetUVW(-1.0, -1.0, 0.0);
  readAll();
  // k restarts at 0 for the UV keys and runs on into the XYZ keys, which therefore meet entries 7
  // to 9 of before.
  k = 0;
  for (const char* key : uvKeys) EXPECT_NE(stamp(key), before[k++]) << key;
  for (const char* key : xyzKeys) EXPECT_EQ(stamp(key), before[k++]) << key;
  const CBox3D box = mesh.GetIsland(0).GetBox3dByPath("BBoxUV");
  EXPECT_EQ(box.GetXMin(), -1.0);
  EXPECT_EQ(box.GetYMin(), -1.0);
  // The XYZ box keeps its minimum of 0 although the same vertex has moved to -1 in UV.
  EXPECT_EQ(mesh.GetIsland(0).GetBox3dByPath("BBox3D").GetXMin(), 0.0);
}

}  // namespace
