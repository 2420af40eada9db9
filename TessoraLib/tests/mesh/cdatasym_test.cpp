/*
 * Builds small meshes, most of them from the Suzanne model, and checks the mirror map that
 * CDataSym derives from the document's SymPlane values. The tests follow the order of use: set the
 * plane by path, read the vertex map with GetSymMap, pass that map to the lookups for edges,
 * triangles, polygons and islands, then check the side bits written by UpdateSymFlags and the UVs
 * rewritten by SymmetrizeUVs. Expected values are worked out here from positions, so they do not
 * lean on the code under test. Hand-built strips and kites cover shapes that Suzanne lacks, such
 * as faces cut by the plane. The Suzanne tests need the mesh folder and start with
 * TESSORA_REQUIRE_MESH_FOLDER.
 */
#include "mesh/cdatasym.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objsubdivision.h"
#include "testsupport/objtestreader.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/csymplane.h"

namespace {

using NTZR::CDataSym;
using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CPolyUV;
using NTZR::CProgress;
using NTZR::CSubMesh;
using NTZR::CTriUV;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZR::kNoID;
using NTZRTest::MakePolygons;
using NTZRTest::SObjSoup;

// Positions compare after a mirror: the data is exact to about 1e-15.
constexpr double kTolerance = 1e-9;

// The mesh is held by pointer so that a helper can hand it on while references into it stay valid.
// The null argument means it has no parent document, unlike the extracted mesh further down.
std::unique_ptr<CMultiMeshUV> BuildDocument(const SObjSoup& soup) {
  auto mesh = std::make_unique<CMultiMeshUV>(nullptr);
  CProgress progress;
  mesh->BuildFromPolygons(progress, soup.positions, soup.polygons);
  return mesh;
}

// Casting to a reference makes a node of another type throw std::bad_cast, which fails the test
// instead of going on with a wrong object.
CDataSym& SymOf(CMultiMeshUV& mesh) { return dynamic_cast<CDataSym&>(*mesh.GetNode("DataSym")); }

// Only these three values are written; UPos, LocalMode and the threshold keep what the document
// already holds.
void SetPlane(CMultiMeshUV& mesh, bool enabled, const CVector3& point, const CVector3& normal) {
  mesh.GetBoolRefByPath("SymPlane.Enabled") = enabled;
  mesh.GetVector3dRefByPath("SymPlane.Point") = point;
  mesh.GetVector3dRefByPath("SymPlane.Normal") = normal;
}

void EnableXPlane(CMultiMeshUV& mesh) { SetPlane(mesh, true, {0, 0, 0}, {1, 0, 0}); }

CVector3 MirrorX(const CVector3& p) { return {-p.x, p.y, p.z}; }

// True only when all the asked bits are set: Has(0x200, 0x280) is false although one of the two
// bits is there.
bool Has(std::uint32_t word, std::uint32_t bits) { return (word & bits) == bits; }

// Suzanne: a head that crosses X = 0 along its middle loop, and two eyes
// that are each other's mirror image.
struct SSuzanne {
  // Owns the document. The three numbers below are indices for GetIsland on this mesh only.
  std::unique_ptr<CMultiMeshUV> mesh;
  std::uint32_t head = 0;
  std::uint32_t eyePositive = 0;  // the eye at x > 0
  std::uint32_t eyeNegative = 0;
};

// Finds the parts by shape, not by island order: the island with the most vertices is the head,
// and the other two are told apart by the sign of x.
SSuzanne LoadSuzanne(const SObjSoup& soup) {
  SSuzanne suzanne{BuildDocument(soup)};
  const CMultiMeshUV& mesh = *suzanne.mesh;
  // ASSERT macros need a void function, so the count is checked with EXPECT. The code below relies
  // on it: three islands less the head leave the two entries of eyes that are read.
  EXPECT_EQ(mesh.GetIslandsNB(), 3u);
  std::vector<std::uint32_t> eyes;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    // The head index doubles as the running maximum, starting from island 0. The strict comparison
    // keeps the earlier island on a tie.
    if (mesh.GetIsland(i).GetVertsNB() > mesh.GetIsland(suzanne.head).GetVertsNB()) {
      suzanne.head = i;
    }
  }
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    if (i != suzanne.head) eyes.push_back(i);
  }
  // One vertex is enough to decide, because each eye lies wholly on one side of X = 0.
  const bool firstIsPositive = mesh.GetIsland(eyes[0]).GetVert(0).GetXYZ().x > 0.0;
  suzanne.eyePositive = firstIsPositive ? eyes[0] : eyes[1];
  suzanne.eyeNegative = firstIsPositive ? eyes[1] : eyes[0];
  return suzanne;
}

SSuzanne LoadSuzanne() { return LoadSuzanne(NTZRTest::ReadObjSoup("suzanne_uv.obj")); }

// ---- The mirror map ------------------------------------------------------------

TEST(CDataSym, SymmetryOffGivesAnEmptyMapAndType1) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Off by its switch, and on with a normal that has no direction.
  struct SCase {
    const char* name;
    bool enabled;
    CVector3 normal;
  };
  for (const SCase& c :
       {SCase{"disabled", false, {1, 0, 0}}, SCase{"zero normal", true, {0, 0, 0}}}) {
    SCOPED_TRACE(c.name);
    SSuzanne suzanne = LoadSuzanne();
    CMultiMeshUV& mesh = *suzanne.mesh;
    SetPlane(mesh, c.enabled, {0, 0, 0}, c.normal);
    CDataSym& sym = SymOf(mesh);
    const std::vector<int>& map = sym.GetSymMap();
    EXPECT_TRUE(map.empty());
    // The static lookups must accept an empty map, answering "no partner" and "not on the plane"
    // instead of indexing into it.
    EXPECT_EQ(CDataSym::GetSymVertID(map, 0), kNoID);
    EXPECT_FALSE(CDataSym::IsOnSymPlane(map, 0));
    // Copied by value, so it still holds the old UV after the calls to SymmetrizeUVs below.
    const CVector3 before = mesh.GetVert(0).GetUVW();
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
      EXPECT_EQ(sym.GetSymType(mesh.GetIsland(i)), CDataSym::SYM_TYPE_DISABLED);
      // SymmetrizeUVs returns the index of the other island it has rewritten, so -1 means that no
      // other island was touched.
      EXPECT_EQ(sym.SymmetrizeUVs(mesh.GetIsland(i)), -1);
    }
    EXPECT_EQ(mesh.GetVert(0).GetUVW(), before);
  }
}

TEST(CDataSym, SuzanneHeadIsSelfSymmetricAndItsEyesMirrorEachOther) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const SObjSoup soup = NTZRTest::ReadObjSoup("suzanne_uv.obj");
  // The file itself is symmetric about X = 0: every position has its mirror.
  for (const CVector3& p : soup.positions) {
    // Checks the input before the code under test, with a tighter limit than kTolerance, so that a
    // damaged model file is not mistaken for a pairing error.
    const bool found =
        std::any_of(soup.positions.begin(), soup.positions.end(),
                    [&](const CVector3& q) { return q.Distance(MirrorX(p)) < 1e-12; });
    ASSERT_TRUE(found) << p;
  }

  SSuzanne suzanne = LoadSuzanne(soup);
  CMultiMeshUV& mesh = *suzanne.mesh;
  EnableXPlane(mesh);
  CDataSym& sym = SymOf(mesh);
  const std::vector<int> map = sym.GetSymMap();
  ASSERT_EQ(map.size(), mesh.GetVertsNB());
  std::uint32_t onPlane = 0;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const std::uint32_t m = CDataSym::GetSymVertID(map, v);
    ASSERT_NE(m, kNoID) << "vertex " << v;
    EXPECT_LT(mesh.GetVert(m).GetXYZ().Distance(MirrorX(mesh.GetVert(v).GetXYZ())), kTolerance);
    // The comparison with 0.0 is exact on purpose: the middle loop of the model has x exactly 0,
    // and a vertex merely near the plane must not count as on it.
    EXPECT_EQ(CDataSym::IsOnSymPlane(map, v), mesh.GetVert(v).GetXYZ().x == 0.0) << "vertex " << v;
    EXPECT_TRUE(Has(mesh.GetVert(v).GetProperties(), CVertexUV::PROPERTY_SYM_PAIRED));
    // A vertex on the plane is its own partner, map[v] == v. The count proves that the case occurs
    // at all.
    if (m == v) ++onPlane;
  }
  EXPECT_GT(onPlane, 0u);

  EXPECT_EQ(sym.GetSymType(mesh.GetIsland(suzanne.head)), CDataSym::SYM_TYPE_SELF);
  EXPECT_EQ(sym.GetSymType(mesh.GetIsland(suzanne.eyePositive)), CDataSym::SYM_TYPE_MIRRORED);
  EXPECT_EQ(sym.GetSymType(mesh.GetIsland(suzanne.eyeNegative)), CDataSym::SYM_TYPE_MIRRORED);
  // The partner is given as an island index: the eyes name each other, and the self-symmetric head
  // names itself.
  EXPECT_EQ(sym.GetSymSubMeshID(map, mesh.GetIsland(suzanne.eyePositive)),
            static_cast<int>(suzanne.eyeNegative));
  EXPECT_EQ(sym.GetSymSubMeshID(map, mesh.GetIsland(suzanne.eyeNegative)),
            static_cast<int>(suzanne.eyePositive));
  EXPECT_EQ(sym.GetSymSubMeshID(map, mesh.GetIsland(suzanne.head)), static_cast<int>(suzanne.head));
}

TEST(CDataSym, EdgeTriangleAndPolygonMirrorsLieAtTheMirroredPlace) {
  TESSORA_REQUIRE_MESH_FOLDER();
  SSuzanne suzanne = LoadSuzanne();
  CMultiMeshUV& mesh = *suzanne.mesh;
  EnableXPlane(mesh);
  const CDataSym& sym = SymOf(mesh);
  const std::vector<int> map = sym.GetSymMap();

  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    const std::uint32_t mirror = sym.GetSymEdgeID(map, e);
    // Interior edges are the diagonals of the triangulation, and the mirrored quad may be split
    // the other way. Such an edge may lack a mirror, but if it has one it goes through the same
    // checks as a polygon edge.
    if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR) && mirror == kNoID) continue;
    ASSERT_NE(mirror, kNoID) << "edge " << e;
    const CEdgeUV& other = mesh.GetEdge(mirror);
    // The midpoint does not depend on the order of the two ends, so the check holds even if the
    // mirrored edge runs the other way.
    const CVector3 middle = (edge.GetVert(0).GetXYZ() + edge.GetVert(1).GetXYZ()) * 0.5;
    const CVector3 otherMiddle = (other.GetVert(0).GetXYZ() + other.GetVert(1).GetXYZ()) * 0.5;
    EXPECT_LT(otherMiddle.Distance(MirrorX(middle)), kTolerance) << "edge " << e;
    // Mirroring twice must lead back to the start, which also rules out two edges sharing one
    // mirror.
    EXPECT_EQ(sym.GetSymEdgeID(map, mirror), e);
  }

  // Mirrored quads may be split along the other diagonal, so a triangle may
  // lack a mirror; where one is found it is the mirrored triangle.
  std::uint32_t trisWithMirror = 0;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const std::uint32_t mirror = sym.GetSymTriID(map, t);
    if (mirror == kNoID) continue;
    ++trisWithMirror;
    EXPECT_LT(
        mesh.GetTri(mirror).GetCentroid(true).Distance(MirrorX(mesh.GetTri(t).GetCentroid(true))),
        kTolerance);
  }
  // Without this count the loop above would pass even if no triangle had found a mirror.
  EXPECT_GT(trisWithMirror, mesh.GetTrisNB() / 2);

  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& polygon = mesh.GetPoly(p);
    // Polygons with the FILLIN property are exempt; every other one must have a mirror with the
    // same number of edges.
    if (polygon.HasProperty(CPolyUV::PROPERTY_FILLIN)) continue;
    const std::uint32_t mirror = sym.GetSymPolyID(map, p);
    ASSERT_NE(mirror, kNoID) << "polygon " << p;
    EXPECT_EQ(sym.GetSymPolyID(map, mirror), p);
    EXPECT_EQ(mesh.GetPoly(mirror).GetEdgesNB(), polygon.GetEdgesNB());
  }
}

TEST(CDataSym, NormalIsNormalisedOnUse) {
  TESSORA_REQUIRE_MESH_FOLDER();
  SSuzanne unit = LoadSuzanne();
  SSuzanne scaled = LoadSuzanne();
  EnableXPlane(*unit.mesh);
  // A normal of length 4 used as it stands would send x = 1 to 1 - 2 * 4 * 4 = -31 instead of -1,
  // and no vertex would meet its partner.
  SetPlane(*scaled.mesh, true, {0, 0, 0}, {4, 0, 0});
  const std::vector<int> expected = SymOf(*unit.mesh).GetSymMap();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(SymOf(*scaled.mesh).GetSymMap(), expected);

  NTZR::CSymPlane plane(true, 0.01);
  plane.GetVector3dRefByPath("Point") = CVector3(0, 0, 1);
  plane.GetVector3dRefByPath("Normal") = CVector3(0, 0, 2);
  // The plane is z = 1 with a normal of length 2. The point at z = 3 is 2 above it, so its image
  // is at 3 - 2 * 2 = -1.
  const CVector3 mirrored = CDataSym::Mirror(plane, CVector3(1, 2, 3));
  EXPECT_LT(mirrored.Distance(CVector3(1, 2, -1)), kTolerance);
  CVector3 foot;
  // The result is signed and runs from the point to its foot along the unit normal: 1 - 3 = -2. A
  // point on the positive side therefore gives a negative number.
  EXPECT_NEAR(CDataSym::ProjectOnPlane(plane, CVector3(1, 2, 3), foot), -2.0, kTolerance);
  EXPECT_LT(foot.Distance(CVector3(1, 2, 1)), kTolerance);
}

TEST(CDataSym, MapFollowsThePlaneAndSurvivesACopy) {
  TESSORA_REQUIRE_MESH_FOLDER();
  SSuzanne suzanne = LoadSuzanne();
  CMultiMeshUV& mesh = *suzanne.mesh;
  const CDataSym& sym = SymOf(mesh);
  // A fresh document has symmetry off. From here on the test only writes plane values and reads
  // the map again, with no refresh call between, so GetSymMap itself has to follow the changes.
  EXPECT_TRUE(sym.GetSymMap().empty());
  EnableXPlane(mesh);
  EXPECT_EQ(sym.GetSymMap().size(), mesh.GetVertsNB());
  // A plane that misses the mesh's symmetry pairs nothing.
  mesh.GetVector3dRefByPath("SymPlane.Point") = CVector3(0.05, 0, 0);
  // With the plane on, the map keeps one entry per vertex and marks the unpaired ones with -1; it
  // is empty only while symmetry is off. Taking begin and end from two calls relies on GetSymMap
  // returning a reference to the same vector.
  EXPECT_EQ(std::count(sym.GetSymMap().begin(), sym.GetSymMap().end(), -1),
            static_cast<long>(mesh.GetVertsNB()));
  mesh.GetVector3dRefByPath("SymPlane.Point") = CVector3(0, 0, 0);
  EXPECT_NE(CDataSym::GetSymVertID(sym.GetSymMap(), 0), kNoID);
  // A copied document keeps a working map of its own.
  const CMultiMeshUV copy(mesh);
  EXPECT_EQ(dynamic_cast<const CDataSym&>(*copy.GetNode("DataSym")).GetSymMap(), sym.GetSymMap());
}

TEST(CDataSym, PartnerBeyondThresholdMakesTheWholeIslandType0) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // One vertex at the back of the head, on the positive side, moves 0.05
  // along Y: farther than the threshold 0.01 from the mirror of its partner.
  SObjSoup soup = NTZRTest::ReadObjSoup("suzanne_uv.obj");
  // Takes the first position that fits. The change is made in the soup, before the mesh is built,
  // so the mesh never sees the symmetric shape.
  const auto moved = std::find_if(soup.positions.begin(), soup.positions.end(),
                                  [](const CVector3& p) { return p.x > 0.1 && p.z < -0.3; });
  ASSERT_NE(moved, soup.positions.end());
  moved->y += 0.05;
  SSuzanne suzanne = LoadSuzanne(soup);
  CMultiMeshUV& mesh = *suzanne.mesh;
  EnableXPlane(mesh);
  CDataSym& sym = SymOf(mesh);
  const std::vector<int> map = sym.GetSymMap();
  const CSubMesh& head = mesh.GetIsland(suzanne.head);
  // One vertex without a partner is enough to lose the type for the whole island, and the loop
  // below shows that the pairs which still match are dropped from the map too.
  EXPECT_EQ(sym.GetSymType(head), CDataSym::SYM_TYPE_NONE);
  for (std::uint32_t sub = 0; sub < head.GetVertsNB(); ++sub) {
    EXPECT_EQ(map[head.GetVert(sub).GetID()], -1);
  }
  // Types are decided island by island, so the eyes are not affected by the damage to the head.
  EXPECT_EQ(sym.GetSymType(mesh.GetIsland(suzanne.eyePositive)), CDataSym::SYM_TYPE_MIRRORED);
}

// A flat strip of three quads across X = 0: the middle quad straddles the
// plane, so no edge lies on it.
std::unique_ptr<CMultiMeshUV> BuildStripAcrossX() {
  SObjSoup strip;
  // Each x adds a lower and an upper vertex, so column i holds vertices 2i and 2i + 1. The quads
  // below are built on this numbering.
  for (double x : {-1.5, -0.5, 0.5, 1.5}) {
    strip.positions.emplace_back(x, 0, 0);
    strip.positions.emplace_back(x, 1, 0);
  }
  strip.polygons = MakePolygons({{0, 2, 3, 1}, {2, 4, 5, 3}, {4, 6, 7, 5}});
  return BuildDocument(strip);
}

TEST(CDataSym, PlaneThroughFacesGivesType0AndNoPairs) {
  auto mesh = BuildStripAcrossX();
  EnableXPlane(*mesh);
  CDataSym& sym = SymOf(*mesh);
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  EXPECT_EQ(sym.GetSymType(mesh->GetIsland(0)), CDataSym::SYM_TYPE_NONE);
  // By position every vertex does have a partner, for example 0 at x = -1.5 and 6 at x = 1.5. They
  // stay unpaired because the island has no edge on the plane from which to be matched.
  EXPECT_EQ(sym.GetSymMap(), std::vector<int>(8, -1));
  EXPECT_EQ(sym.SymmetrizeUVs(mesh->GetIsland(0)), -1);
}

TEST(CDataSym, SymmetryProblemForAnIslandWithoutMirror) {
  auto mesh = BuildStripAcrossX();
  EnableXPlane(*mesh);
  const CDataSym& sym = SymOf(*mesh);
  // The message is checked as well as the type, so the exception is caught by hand. FAIL reports
  // the case where nothing is thrown.
  try {
    sym.GetSymSubMeshID(sym.GetSymMap(), mesh->GetIsland(0));
    FAIL() << "no exception";
  } catch (const NTZR::CCodeEx& e) {
    EXPECT_EQ(e.GetCodeMessage(), "Symmetry problem");
  }
}

// The same map from one thread and from many, on a mesh past the parallel
// threshold (Suzanne quartered twice: 8000 polygons).
TEST(CDataSym, ParallelMapEqualsSerialMap) {
  TESSORA_REQUIRE_MESH_FOLDER();
  SObjSoup soup = NTZRTest::ReadObjSoup("suzanne_uv.obj");
  for (int level = 0; level < 2; ++level) soup = NTZRTest::SubdivideMidpoints(soup);
  // Guards the point of the test: a smaller mesh could take the serial path in both runs and the
  // comparison would prove nothing.
  ASSERT_GE(soup.polygons.size(), 4096u);

  const int threads = omp_get_max_threads();
  // Set before the mesh is built, so that both the build and the map run on one thread.
  omp_set_num_threads(1);
  auto serial = BuildDocument(soup);
  EnableXPlane(*serial);
  const std::vector<int> expected = SymOf(*serial).GetSymMap();
  // Asks for at least four threads, so the parallel path is tried even on a machine with a single
  // core.
  omp_set_num_threads(std::max(threads, 4));
  auto parallel = BuildDocument(soup);
  EnableXPlane(*parallel);
  const std::vector<int> map = SymOf(*parallel).GetSymMap();
  // The thread count is global to later OpenMP regions of this thread, so it is put back before
  // the checks and later tests run as before.
  omp_set_num_threads(threads);
  EXPECT_EQ(map, expected);
  // Rules out that the two maps agree merely because neither paired anything.
  EXPECT_EQ(std::count(map.begin(), map.end(), -1), 0);
}

// ---- Sides ---------------------------------------------------------------------

TEST(CDataSym, SidesOfSuzanneFollowTheNormal) {
  TESSORA_REQUIRE_MESH_FOLDER();
  SSuzanne suzanne = LoadSuzanne();
  CMultiMeshUV& mesh = *suzanne.mesh;
  EnableXPlane(mesh);
  CDataSym& sym = SymOf(mesh);
  // The side bits read below are written by this call, so it must come after the plane is set and
  // again after each change of the plane.
  sym.UpdateSymFlags();

  // Suzanne's nose tip has triangles lying in the plane itself: walled in
  // by plane edges, the fill never reaches them and they take the side
  // opposite triangle 0's. Elsewhere the sides are those of the positions.
  const CSubMesh& head = mesh.GetIsland(suzanne.head);
  const std::uint32_t sides = CVertexUV::PROPERTY_SYM_POSITIVE | CVertexUV::PROPERTY_SYM_NEGATIVE;
  for (std::uint32_t sub = 0; sub < head.GetVertsNB(); ++sub) {
    const CVertexUV& vertex = head.GetVert(sub);
    const double x = vertex.GetXYZ().x;
    const std::uint32_t bits = vertex.GetProperties();
    EXPECT_EQ(Has(bits, CVertexUV::PROPERTY_SYM_ON_PLANE), x == 0.0) << vertex.GetID();
    if (x == 0.0) {
      // A vertex on the plane can touch triangles of both sides, so the test asks for at least one
      // side bit and not for a certain one.
      EXPECT_NE(bits & sides, 0u) << vertex.GetID();
    } else {
      EXPECT_EQ(bits & sides,
                x > 0.0 ? CVertexUV::PROPERTY_SYM_POSITIVE : CVertexUV::PROPERTY_SYM_NEGATIVE)
          << vertex.GetID();
    }
  }
  for (std::uint32_t sub = 0; sub < head.GetEdgesNB(); ++sub) {
    const CEdgeUV& edge = head.GetEdge(sub);
    const double a = edge.GetVert(0).GetXYZ().x;
    const double b = edge.GetVert(1).GetXYZ().x;
    const bool onPlane = a == 0.0 && b == 0.0;
    EXPECT_EQ(Has(edge.GetProperties(), CEdgeUV::PROPERTY_SYM_ON_PLANE), onPlane) << edge.GetID();
    if (!onPlane) {
      // The sum has the sign of the edge's midpoint, so an edge with one end on the plane, say x =
      // 0 and x = -0.3, belongs to the negative side.
      EXPECT_EQ(edge.GetProperties() & 0x6000u,
                a + b > 0.0 ? CEdgeUV::PROPERTY_SYM_POSITIVE : CEdgeUV::PROPERTY_SYM_NEGATIVE)
          << edge.GetID();
    }
  }
  const bool startPositive = head.GetTri(0).GetCentroid(true).x > 0.0;
  std::uint32_t inPlane = 0;
  for (std::uint32_t sub = 0; sub < head.GetTrisNB(); ++sub) {
    const CTriUV& tri = head.GetTri(sub);
    const double x = tri.GetCentroid(true).x;
    if (x == 0.0) ++inPlane;
    // For a triangle in the plane the position says nothing, so the expected side is the opposite
    // of triangle 0's: if triangle 0 lies at x > 0, the nose triangles must be negative.
    const bool positive = x == 0.0 ? !startPositive : x > 0.0;
    // The straddling bit is inside this mask, as the kite test below shows, so equality also says
    // that no triangle of the head straddles the plane.
    EXPECT_EQ(tri.GetProperties() & 0x1a0u,
              positive ? CTriUV::PROPERTY_SYM_POSITIVE : CTriUV::PROPERTY_SYM_NEGATIVE)
        << tri.GetID();
  }
  // Makes sure the case of triangles lying in the plane was really met.
  EXPECT_GT(inPlane, 0u);
  // Each eye lies wholly on one side.
  const auto expectTris = [&mesh](std::uint32_t island, std::uint32_t side) {
    const CSubMesh& eye = mesh.GetIsland(island);
    for (std::uint32_t sub = 0; sub < eye.GetTrisNB(); ++sub) {
      EXPECT_EQ(eye.GetTri(sub).GetProperties() & 0x1a0u, side);
    }
  };
  expectTris(suzanne.eyePositive, CTriUV::PROPERTY_SYM_POSITIVE);
  expectTris(suzanne.eyeNegative, CTriUV::PROPERTY_SYM_NEGATIVE);

  // A hidden island keeps its bits when the plane turns round.
  mesh.GetIsland(suzanne.head).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  mesh.GetVector3dRefByPath("SymPlane.Normal") = CVector3(-1, 0, 0);
  sym.UpdateSymFlags();
  expectTris(suzanne.eyePositive, CTriUV::PROPERTY_SYM_NEGATIVE);
  expectTris(suzanne.eyeNegative, CTriUV::PROPERTY_SYM_POSITIVE);
  for (std::uint32_t sub = 0; sub < head.GetTrisNB(); ++sub) {
    // The bits must still be those of the first update. A triangle lying in the plane has x = 0
    // and so is expected not to be positive, which agrees with that update only when triangle 0 is
    // on the positive side.
    const CTriUV& tri = head.GetTri(sub);
    EXPECT_EQ(Has(tri.GetProperties(), CTriUV::PROPERTY_SYM_POSITIVE),
              tri.GetCentroid(true).x > 0.0);
  }
}

// A kite strip across X = 0, built with its own triangulation:
//   L2 ---- P2 ---- R2       F = (L1, P2, L2) and G = (R1, R2, P2) hang on
//    |  F  /  \  G  |        the kite D = (L1, P1, R1, P2), split along
//    |   /  D  \    |        P1-P2: two corners on the plane, no side.
//   L1 ---- P1 ---- R1       A and B meet along P0-P1, the plane edge.
//    |  A   |   B   |
//   L0 ---- P0 ---- R0
enum EKite : std::uint32_t { L0, P0, R0, L1, P1, R1, L2, P2, R2 };

// The argument decides which quad comes first and so on which side triangle 0 lies, where the fill
// starts. The plane is already on in the returned mesh.
std::unique_ptr<CMultiMeshUV> BuildKite(bool positiveFirst) {
  // The order must match EKite, which numbers row by row: P1 is 4 and has to be the fifth entry,
  // (0, 1, 0).
  const std::vector<CVector3> positions = {{-1, 0, 0}, {0, 0, 0},  {1, 0, 0}, {-1, 1, 0}, {0, 1, 0},
                                           {1, 1, 0},  {-1, 2, 0}, {0, 2, 0}, {1, 2, 0}};
  const std::vector<std::uint32_t> a = {L0, P0, P1, L1};
  const std::vector<std::uint32_t> b = {P0, R0, R1, P1};
  std::vector<std::vector<std::uint32_t>> polygons = {a, b};
  std::vector<std::uint32_t> tris = {L0, P0, P1, L0, P1, L1, P0, R0, R1, P0, R1, P1};
  if (positiveFirst) {
    polygons = {b, a};
    // Polygons and triangles are swapped together, because the triples are listed in polygon
    // order.
    tris = {P0, R0, R1, P0, R1, P1, L0, P0, P1, L0, P1, L1};
  }
  polygons.push_back({L1, P1, R1, P2});
  polygons.push_back({L1, P2, L2});
  polygons.push_back({R1, R2, P2});
  // The first two triples split the kite along P1-P2, and the last two are F and G. With two for
  // each quad that makes 2 + 2 + 2 + 1 + 1 = 8 triangles for five polygons.
  tris.insert(tris.end(), {L1, P1, P2, P1, R1, P2, L1, P2, L2, R1, R2, P2});
  auto mesh = std::make_unique<CMultiMeshUV>(nullptr);
  CProgress progress;
  mesh->BuildFromTriangulatedPolygons(progress, positions, MakePolygons(polygons), tris, false);
  EnableXPlane(*mesh);
  return mesh;
}

// The triangle with these corners.
const CTriUV& TriOf(const CMultiMeshUV& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // The corners may be given in any order. As a reference is returned there is no value for "not
  // found", so a wrong set of corners ends the test with an exception.
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    if (tri.FindVert(a) >= 0 && tri.FindVert(b) >= 0 && tri.FindVert(c) >= 0) return tri;
  }
  throw std::runtime_error("no such triangle");
}

TEST(CDataSym, StraddlingTrianglesStopOnlyAFillFromTheNegativeSide) {
  struct SCase {
    bool positiveFirst;
    // The only expectation that depends on the starting side; all others are the same in both
    // cases.
    std::uint32_t sideOfF;  // F lies on the negative side
  };
  // From the negative side F is reached only through the kite, so it is
  // classed positive; from the positive side nothing stops the fill.
  for (const SCase& c :
       {SCase{false, CTriUV::PROPERTY_SYM_POSITIVE}, SCase{true, CTriUV::PROPERTY_SYM_NEGATIVE}}) {
    SCOPED_TRACE(c.positiveFirst ? "positive first" : "negative first");
    auto mesh = BuildKite(c.positiveFirst);
    CDataSym& sym = SymOf(*mesh);
    ASSERT_EQ(mesh->GetIslandsNB(), 1u);
    ASSERT_EQ(sym.GetSymType(mesh->GetIsland(0)), CDataSym::SYM_TYPE_SELF);
    sym.UpdateSymFlags();
    constexpr std::uint32_t kSides = 0x1a0u;
    const std::uint32_t positive = CTriUV::PROPERTY_SYM_POSITIVE;
    const std::uint32_t negative = CTriUV::PROPERTY_SYM_NEGATIVE;
    const std::uint32_t straddling = CTriUV::PROPERTY_SYM_STRADDLING;
    EXPECT_EQ(TriOf(*mesh, L0, P0, P1).GetProperties() & kSides, negative);
    EXPECT_EQ(TriOf(*mesh, P0, R0, R1).GetProperties() & kSides, positive);
    // Each half of the kite keeps the side on which its third corner lies and carries the
    // straddling bit on top.
    EXPECT_EQ(TriOf(*mesh, L1, P1, P2).GetProperties() & kSides, negative | straddling);
    EXPECT_EQ(TriOf(*mesh, P1, R1, P2).GetProperties() & kSides, positive | straddling);
    EXPECT_EQ(TriOf(*mesh, R1, R2, P2).GetProperties() & kSides, positive);
    // Starting from A, the fill crosses L1-P1 into (L1, P1, P2) and stops there, so F is never
    // reached and gets the other side, positive. Starting from B, it runs through (P1, R1, P2) to
    // G, the plane edges keep it off the left half, and F is left over as negative.
    EXPECT_EQ(TriOf(*mesh, L1, P2, L2).GetProperties() & kSides, c.sideOfF);

    EXPECT_TRUE(mesh->GetEdge(mesh->FindEdge(P0, P1)).HasProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE));
    // P1-P2 is only a diagonal inside the kite polygon, yet it counts as a plane edge because both
    // its ends are on the plane.
    EXPECT_TRUE(mesh->GetEdge(mesh->FindEdge(P1, P2)).HasProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE));
    EXPECT_TRUE(mesh->GetEdge(mesh->FindEdge(L0, P0)).HasProperty(CEdgeUV::PROPERTY_SYM_NEGATIVE));
    EXPECT_FALSE(mesh->GetEdge(mesh->FindEdge(P1, R1)).HasProperty(CEdgeUV::PROPERTY_SYM_NEGATIVE));
    for (std::uint32_t v : {P0, P1, P2}) {
      EXPECT_TRUE(Has(mesh->GetVert(v).GetProperties(), 0x280u)) << v;
    }
    EXPECT_EQ(mesh->GetVert(L0).GetProperties() & 0x380u, CVertexUV::PROPERTY_SYM_NEGATIVE);
    EXPECT_EQ(mesh->GetVert(R2).GetProperties() & 0x380u, CVertexUV::PROPERTY_SYM_POSITIVE);
  }
}

TEST(CDataSym, ExtractedHalfTakesItsSidesFromTheSource) {
  auto source = BuildKite(true);
  // The source needs its side bits first: the extracted mesh takes its sides from them, and the
  // expected values below are read from them.
  SymOf(*source).UpdateSymFlags();
  // A copy of the kite under the source, as an extraction makes it: same
  // polygons, every one from the self-symmetric island but the last.
  CMultiMeshUV extracted(source.get());
  const std::vector<CVector3> positions = {{-1, 0, 0}, {0, 0, 0},  {1, 0, 0}, {-1, 1, 0}, {0, 1, 0},
                                           {1, 1, 0},  {-1, 2, 0}, {0, 2, 0}, {1, 2, 0}};
  std::vector<std::uint32_t> tris;
  std::vector<std::vector<std::uint32_t>> polygons;
  for (std::uint32_t p = 0; p < source->GetPolysNB(); ++p) {
    const CPolyUV& polygon = source->GetPoly(p);
    std::vector<std::uint32_t> corners;
    for (std::uint32_t j = 0; j < polygon.GetEdgesNB(); ++j)
      corners.push_back(polygon.GetVertID(j));
    polygons.push_back(corners);
    const auto triIDs = polygon.GetTriIDs();
    for (std::uint32_t k = 0; k < triIDs.size(); ++k) {
      // The triples use the source's vertex numbers, which fit the copy because its positions are
      // listed in the same order.
      for (std::uint32_t i = 0; i < 3; ++i) tris.push_back(source->GetTri(triIDs[k]).GetVertID(i));
    }
  }
  CProgress progress;
  extracted.BuildFromTriangulatedPolygons(progress, positions, MakePolygons(polygons), tris, false);
  ASSERT_EQ(extracted.GetPolysNB(), source->GetPolysNB());
  std::vector<int> parents;
  std::vector<int> types;
  for (std::uint32_t p = 0; p < source->GetPolysNB(); ++p) {
    // Polygon p of the copy was built from polygon p of the source, so the parent list is simply
    // 0, 1, 2 and so on.
    parents.push_back(static_cast<int>(p));
    // With five polygons, 0 to 3 get SYM_TYPE_SELF and only the last, p = 4, gets SYM_TYPE_NONE.
    types.push_back(p + 1 < source->GetPolysNB() ? CDataSym::SYM_TYPE_SELF
                                                 : CDataSym::SYM_TYPE_NONE);
  }
  // Both lists hold one entry per polygon and must be in place before UpdateSymFlags is called on
  // the copy.
  extracted.GetIntsRefByPath("CreationInfo.PolyIDToParentPolyIDs") = parents;
  extracted.GetIntsRefByPath("CreationInfo.SymTypeByPoly") = types;
  extracted.GetIntRefByPath("CreationInfo.Mode") = 1;
  SymOf(extracted).UpdateSymFlags();

  for (std::uint32_t p = 0; p < extracted.GetPolysNB(); ++p) {
    const CPolyUV& copy = extracted.GetPoly(p);
    const CPolyUV& original = source->GetPoly(p);
    const auto copyTris = copy.GetTriIDs();
    const auto originalTris = original.GetTriIDs();
    // All triangles of a copied polygon take the side of the last triangle of its source polygon.
    // The two halves of the kite differ in the source but must agree in the copy.
    const std::uint32_t lastTri = originalTris[originalTris.size() - 1];
    const std::uint32_t expectedTri =
        types[p] == CDataSym::SYM_TYPE_SELF ? source->GetTri(lastTri).GetProperties() & 0xa0u : 0u;
    for (std::uint32_t k = 0; k < copyTris.size(); ++k) {
      EXPECT_EQ(extracted.GetTri(copyTris[k]).GetProperties() & 0xa0u, expectedTri) << p;
    }
  }
  // The last polygon (R1, R2, P2) is not copied from, but R1 and P2 are
  // corners of copied polygons too.
  EXPECT_EQ(extracted.GetVert(R2).GetProperties() & 0x380u, 0u);
  EXPECT_EQ(extracted.GetVert(L0).GetProperties() & 0x380u, CVertexUV::PROPERTY_SYM_NEGATIVE);
  EXPECT_EQ(extracted.GetVert(P1).GetProperties() & 0x380u, 0x280u);
  EXPECT_TRUE(
      extracted.GetEdge(extracted.FindEdge(P0, P1)).HasProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE));
}

// ---- UV symmetrisation ---------------------------------------------------------

// UVs that no symmetry explains: an affine image of XYZ plus a wobble.
void ScrambleUVs(CMultiMeshUV& mesh) {
  // The wobble depends only on the vertex number, so the UVs are the same on every run while
  // partners do not match by accident.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3& p = mesh.GetVert(v).GetXYZ();
    mesh.GetVert(v).SetUVW(0.4 * p.x + 0.1 * p.y + 0.5 + 0.01 * std::sin(v),
                           0.4 * p.y + 0.05 * p.z + 0.02 * std::cos(v), 0.0);
  }
}

TEST(CDataSym, SelfSymmetricIslandTakesTheMirrorOfItsPositiveSide) {
  TESSORA_REQUIRE_MESH_FOLDER();
  SSuzanne suzanne = LoadSuzanne();
  CMultiMeshUV& mesh = *suzanne.mesh;
  EnableXPlane(mesh);
  CDataSym& sym = SymOf(mesh);
  sym.UpdateSymFlags();
  ScrambleUVs(mesh);
  const std::vector<int> map = sym.GetSymMap();
  CSubMesh& head = mesh.GetIsland(suzanne.head);

  // Covers the whole mesh and is indexed by vertex ID, because an eye is compared with it at the
  // end as well.
  std::vector<CVector3> before(mesh.GetVertsNB());
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) before[v] = mesh.GetVert(v).GetUVW();
  double axis = 0.0;
  int onPlane = 0;
  for (std::uint32_t sub = 0; sub < head.GetVertsNB(); ++sub) {
    const std::uint32_t v = head.GetVert(sub).GetID();
    // Only vertices that are their own partner count. The axis is the mean of their U values,
    // taken before the call that moves them.
    if (map[v] != static_cast<int>(v)) continue;
    axis += before[v].x;
    ++onPlane;
  }
  ASSERT_GT(onPlane, 0);
  axis /= onPlane;
  // A pinned vertex on the negative side whose partner is free stays.
  std::uint32_t pinned = kNoID;
  // Stops at the first vertex on the negative side, the half that is about to be overwritten.
  for (std::uint32_t sub = 0; sub < head.GetVertsNB() && pinned == kNoID; ++sub) {
    if (head.GetVert(sub).GetXYZ().x < 0.0) pinned = head.GetVert(sub).GetID();
  }
  // The old bits are kept, so that pinning does not wipe the symmetry bits.
  mesh.GetVert(pinned).SetProperties(mesh.GetVert(pinned).GetProperties() |
                                     CVertexUV::PROPERTY_PINNED);

  // The head is rewritten in place, and since no other island changes the result is -1.
  EXPECT_EQ(sym.SymmetrizeUVs(head), -1);

  for (std::uint32_t sub = 0; sub < head.GetVertsNB(); ++sub) {
    const std::uint32_t v = head.GetVert(sub).GetID();
    const CVector3& uvw = mesh.GetVert(v).GetUVW();
    const double x = mesh.GetVert(v).GetXYZ().x;
    // The leading half and the pinned vertex are not written at all, hence the exact comparison.
    if (v == pinned || x > 0.0) {
      EXPECT_EQ(uvw, before[v]) << v;
    } else if (x == 0.0) {
      // Vertices on the plane are moved onto the axis in U and keep their V exactly.
      EXPECT_NEAR(uvw.x, axis, kTolerance) << v;
      EXPECT_EQ(uvw.y, before[v].y) << v;
    } else {
      const CVector3& lead = before[static_cast<std::uint32_t>(map[v])];
      // Mirrored in U about the axis: with an axis of 0.5, a leading U of 0.7 gives 2 * 0.5 - 0.7
      // = 0.3. V and W are taken over from the leading partner.
      EXPECT_LT(uvw.Distance(CVector3(2.0 * axis - lead.x, lead.y, lead.z)), kTolerance) << v;
    }
  }
  // The other islands are untouched.
  const CSubMesh& eye = mesh.GetIsland(suzanne.eyeNegative);
  for (std::uint32_t sub = 0; sub < eye.GetVertsNB(); ++sub) {
    EXPECT_EQ(eye.GetVert(sub).GetUVW(), before[eye.GetVert(sub).GetID()]);
  }
}

TEST(CDataSym, MirroredIslandTakesTheMirrorOfThisIsland) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const bool localMode : {false, true}) {
    SCOPED_TRACE(localMode ? "local mode" : "across UPos");
    // Loaded anew for each mode, because SymmetrizeUVs overwrites the UVs of one eye.
    SSuzanne suzanne = LoadSuzanne();
    CMultiMeshUV& mesh = *suzanne.mesh;
    EnableXPlane(mesh);
    // Mirroring across U = 0.25 sends u to 0.5 - u, so 0.1 becomes 0.4. This is where the 0.5 in
    // the checks below comes from.
    mesh.GetDoubleRefByPath("SymPlane.UPos") = 0.25;
    mesh.GetBoolRefByPath("SymPlane.LocalMode") = localMode;
    CDataSym& sym = SymOf(mesh);
    ScrambleUVs(mesh);
    const std::vector<int> map = sym.GetSymMap();
    CSubMesh& lead = mesh.GetIsland(suzanne.eyePositive);
    const CSubMesh& other = mesh.GetIsland(suzanne.eyeNegative);
    // Must be read before the call, which moves the island and with it its UV box.
    const CVector3 oldCentre = other.GetBox3dByPath("BBoxUV").GetCenter();

    // The argument is the leading island and keeps its UVs; the result names the island that was
    // rewritten.
    EXPECT_EQ(sym.SymmetrizeUVs(lead), static_cast<int>(suzanne.eyeNegative));

    // Mirrored across U = UPos, then (local mode) shifted back to the old
    // centre.
    CVector3 shift;
    if (localMode) {
      const CVector3 newCentre = other.GetBox3dByPath("BBoxUV").GetCenter();
      EXPECT_LT(newCentre.Distance(oldCentre), kTolerance);
      // The bounds start inside out, so the first vertex replaces both of them.
      CVector3 lo(1e300, 1e300, 0), hi(-1e300, -1e300, 0);
      for (std::uint32_t sub = 0; sub < lead.GetVertsNB(); ++sub) {
        const CVector3& uvw = lead.GetVert(sub).GetUVW();
        const CVector3 m(0.5 - uvw.x, uvw.y, 0);
        lo = CVector3(std::min(lo.x, m.x), std::min(lo.y, m.y), 0);
        hi = CVector3(std::max(hi.x, m.x), std::max(hi.y, m.y), 0);
      }
      // The expected shift is computed from the leading island alone: a mirrored box from 0.1 to
      // 0.3 has its centre at 0.2, so an old centre at 0.6 gives 0.4.
      shift = oldCentre - (lo + hi) * 0.5;
      // The shift works in U and V only; W is compared without an offset.
      shift.z = 0.0;
    }
    for (std::uint32_t sub = 0; sub < lead.GetVertsNB(); ++sub) {
      const CVector3& uvw = lead.GetVert(sub).GetUVW();
      const CVector3& mirrored =
          mesh.GetVert(static_cast<std::uint32_t>(map[lead.GetVert(sub).GetID()])).GetUVW();
      // Outside local mode the shift keeps its default value of zero, so one check serves both
      // modes.
      EXPECT_LT(mirrored.Distance(CVector3(0.5 - uvw.x, uvw.y, uvw.z) + shift), kTolerance);
    }
  }
}

}  // namespace
