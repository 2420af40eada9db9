#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/ctopoerror.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CPolyUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CSubMeshGroup;
using NTZR::CTriUV;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::kNoID;

constexpr std::uint32_t kSelected = CSubMesh::PROPERTY_SELECTED;
constexpr std::uint32_t kVisible = CSubMesh::PROPERTY_VISIBLE;
constexpr std::uint32_t kCutWeld = CSubMesh::PROPERTY_CUT_WELD;

// Records every overall progress value the chain reports.
class CProgressLog : public NTZR::IProgressSink {
 public:
  void SetProgress(double overall) override { values.push_back(overall); }
  std::vector<double> values;
};

// What identifies the ordinary elements of a document independently of the
// vertex numbering, which cuts and welds change: each ordinary triangle (its
// id survives) with its polygon and its corners as original vertex indices,
// found through their positions.
struct STopology {
  std::uint32_t verts = 0;
  std::uint32_t edges = 0;
  std::uint32_t ordinaryTris = 0;
  std::uint32_t ordinaryPolys = 0;
  std::vector<std::uint32_t> polyOfTri;
  std::vector<std::array<std::uint32_t, 3>> cornersOfTri;
};

using CPositionKey = std::tuple<double, double, double>;
using COriginalIndex = std::map<CPositionKey, std::uint32_t>;

CPositionKey Key(const CVector3& p) { return {p.x, p.y, p.z}; }

// The original-index map: position -> vertex id of the first state. The
// meshes used here have no two vertices at one position.
COriginalIndex MapOriginalIndices(const CMultiMeshUV& mesh) {
  COriginalIndex map;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    EXPECT_TRUE(map.emplace(Key(mesh.GetVert(v).GetXYZ()), v).second) << "shared position " << v;
  }
  return map;
}

STopology Describe(const CMultiMeshUV& mesh, const COriginalIndex& original) {
  STopology topology;
  topology.verts = mesh.GetVertsNB();
  topology.edges = mesh.GetEdgesNB();
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    if (!mesh.GetPoly(p).HasProperty(CPolyUV::PROPERTY_FILLIN)) ++topology.ordinaryPolys;
  }
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    if (tri.HasProperty(CTriUV::PROPERTY_FILLIN)) continue;
    ++topology.ordinaryTris;
    topology.polyOfTri.push_back(tri.GetPolyID());
    std::array<std::uint32_t, 3> corners{};
    for (std::uint32_t c = 0; c < 3; ++c) {
      const auto found = original.find(Key(mesh.GetVert(tri.GetVertID(c)).GetXYZ()));
      corners[c] = found == original.end() ? kNoID : found->second;
    }
    topology.cornersOfTri.push_back(corners);
  }
  return topology;
}

std::uint32_t FillInPolys(const CMultiMeshUV& mesh) {
  std::uint32_t count = 0;
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    if (mesh.GetPoly(p).HasProperty(CPolyUV::PROPERTY_FILLIN)) ++count;
  }
  return count;
}

// Islands that the listed cut would leave, worked out on the uncut mesh:
// ordinary triangles joined across edges with exactly two triangles that are
// neither listed nor hole-filling edges.
std::uint32_t CountPartsAfterCut(const CMultiMeshUV& mesh, const std::set<std::uint32_t>& cut) {
  std::vector<std::uint32_t> parent(mesh.GetTrisNB());
  std::iota(parent.begin(), parent.end(), 0u);
  const auto find = [&](std::uint32_t t) {
    while (parent[t] != t) t = parent[t] = parent[parent[t]];
    return t;
  };
  std::uint32_t parts = 0;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    if (!mesh.GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN)) ++parts;
  }
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (edge.GetTrisNB() != 2 || cut.count(e) != 0) continue;
    const std::uint32_t a = edge.GetTriID(0);
    const std::uint32_t b = edge.GetTriID(1);
    if (mesh.GetTri(a).HasProperty(CTriUV::PROPERTY_FILLIN) ||
        mesh.GetTri(b).HasProperty(CTriUV::PROPERTY_FILLIN)) {
      continue;
    }
    if (find(a) != find(b)) {
      parent[find(a)] = find(b);
      --parts;
    }
  }
  return parts;
}

std::vector<int> Islands(const CVal& group) { return group.GetIntsByPath("IslandIDs"); }

bool HasNoError(const std::string& report) { return report.find("<ERROR>") == std::string::npos; }

// ---- A small open cylinder ---------------------------------------------------------

// A tube of 8 x 4 quads around the z axis, open at both ends: one island
// whose second rim is closed by a hole-filling polygon. Vertex (ring r,
// column i) has id 8 r + i.
class CylinderTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kColumns = 8;
  static constexpr std::uint32_t kRows = 4;

  void SetUp() override {
    std::vector<CVector3> positions;
    for (std::uint32_t r = 0; r <= kRows; ++r) {
      for (std::uint32_t i = 0; i < kColumns; ++i) {
        const double angle = 2 * std::numbers::pi * i / kColumns;
        positions.emplace_back(std::cos(angle), std::sin(angle), static_cast<double>(r));
      }
    }
    std::vector<std::vector<std::uint32_t>> quads;
    for (std::uint32_t r = 0; r < kRows; ++r) {
      for (std::uint32_t i = 0; i < kColumns; ++i) {
        const std::uint32_t j = (i + 1) % kColumns;
        quads.push_back({Id(r, i), Id(r, j), Id(r + 1, j), Id(r + 1, i)});
      }
    }
    NTZR::CProgress progress;
    Mesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
    ASSERT_EQ(Mesh().GetIslandsNB(), 1u);
    ASSERT_EQ(FillInPolys(Mesh()), 1u);
    m_original = MapOriginalIndices(Mesh());
    m_before = Describe(Mesh(), m_original);
    m_ordinaryEdgesBefore = m_before.edges - FillInDiagonals();
  }

  static std::uint32_t Id(std::uint32_t ring, std::uint32_t column) {
    return ring * kColumns + column % kColumns;
  }
  CMultiMeshUV& Mesh() { return static_cast<CMultiMeshUV&>(*m_mesh); }
  CSubMeshGroup& Root() { return *m_mesh->GetChildAs<CSubMeshGroup>("RootGroup"); }
  CSubMeshGroup& AddGroup(const std::string& name, const std::vector<int>& islands) {
    CRef group(new CSubMeshGroup());
    Root().AddGroup(name, group);
    group->GetIntsRefByPath("IslandIDs") = islands;
    return static_cast<CSubMeshGroup&>(*group);
  }
  // The edges of a ring, in column order.
  std::vector<std::uint32_t> RingEdges(std::uint32_t ring) {
    std::vector<std::uint32_t> edges;
    for (std::uint32_t i = 0; i < kColumns; ++i) {
      edges.push_back(Mesh().FindEdge(Id(ring, i), Id(ring, i + 1)));
      EXPECT_NE(edges.back(), kNoID);
    }
    return edges;
  }
  void Run(const std::vector<std::uint32_t>& edges, bool cut, bool fillHoles = true) {
    NTZR::CProgress progress(&m_log);
    Mesh().CutOrWeld(progress, edges, cut, fillHoles);
  }
  // Checks that the ordinary elements are those of the first state, up to
  // the vertex duplicates a cut makes (extraVerts) and their edges.
  void ExpectSameElements(std::uint32_t extraVerts, std::uint32_t extraEdges) {
    const STopology now = Describe(Mesh(), m_original);
    EXPECT_EQ(now.verts, m_before.verts + extraVerts);
    EXPECT_EQ(now.edges - FillInDiagonals(), m_ordinaryEdgesBefore + extraEdges);
    EXPECT_EQ(now.ordinaryTris, m_before.ordinaryTris);
    EXPECT_EQ(now.ordinaryPolys, m_before.ordinaryPolys);
    EXPECT_EQ(now.polyOfTri, m_before.polyOfTri);
    EXPECT_EQ(now.cornersOfTri, m_before.cornersOfTri);
    EXPECT_TRUE(HasNoError(Mesh().CheckConsistency())) << Mesh().CheckConsistency();
  }
  // Edges that only hole fillings use (the diagonals of their polygons).
  std::uint32_t FillInDiagonals() {
    std::uint32_t count = 0;
    for (std::uint32_t e = 0; e < Mesh().GetEdgesNB(); ++e) {
      const CEdgeUV& edge = Mesh().GetEdge(e);
      bool ordinary = false;
      for (std::uint32_t k = 0; k < edge.GetTrisNB(); ++k) {
        ordinary =
            ordinary || !Mesh().GetTri(edge.GetTriID(k)).HasProperty(CTriUV::PROPERTY_FILLIN);
      }
      if (!ordinary) ++count;
    }
    return count;
  }

  CRef m_mesh{new CMultiMeshUV(nullptr)};
  COriginalIndex m_original;
  STopology m_before;
  std::uint32_t m_ordinaryEdgesBefore = 0;
  CProgressLog m_log;
};

TEST_F(CylinderTest, CuttingTheMiddleLoopSplitsTheIslandAndWeldingRestoresIt) {
  // The 8-gon filling has 5 diagonals; the uncut tube has 8 x 4 quads.
  ASSERT_EQ(FillInDiagonals(), 5u);
  CSubMesh& island = Mesh().GetIsland(0);
  island.SetProperty(kSelected);
  island.Add("TopoStable.Pack.Custom", NTZR::NewVal(7));
  CSubMeshGroup& group = AddGroup("G", {0});
  const std::vector<std::uint32_t> loop = RingEdges(2);
  const std::set<std::uint32_t> loopSet(loop.begin(), loop.end());
  ASSERT_EQ(CountPartsAfterCut(Mesh(), loopSet), 2u);

  Run(loop, true);
  EXPECT_EQ(m_log.values, (std::vector<double>{0.0, 0.1, 0.5, 1.0}));
  ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
  // Each half is a tube with one of its rims filled.
  EXPECT_EQ(FillInPolys(Mesh()), 2u);
  ExpectSameElements(kColumns, kColumns);
  for (const std::uint32_t e : loop) {
    const std::uint32_t sister = Mesh().GetEdge(e).GetSisterEdgeID();
    ASSERT_NE(sister, kNoID) << e;
    EXPECT_EQ(Mesh().GetEdge(sister).GetSisterEdgeID(), e);
  }
  for (std::uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CSubMesh& part = Mesh().GetIsland(i);
    EXPECT_TRUE(part.HasProperty(kSelected | kVisible | kCutWeld));
    EXPECT_EQ(part.GetIntByPath("TopoStable.Pack.Custom"), 7);
    EXPECT_EQ(part.GetNode("TopoStable")->GetParent(), &part);
  }
  // Copies, not one shared table.
  Mesh().GetIsland(1).GetIntRefByPath("TopoStable.Pack.Custom") = 9;
  EXPECT_EQ(Mesh().GetIsland(0).GetIntByPath("TopoStable.Pack.Custom"), 7);
  EXPECT_EQ(Islands(group), (std::vector<int>{0, 1}));
  EXPECT_TRUE(Islands(Root()).empty());

  // The lower half (island 0, holding triangle 0) stays in G and selected;
  // the upper half goes to H, unselected.
  CSubMeshGroup& other = AddGroup("H", {});
  group.RemoveIsland(1, false);
  other.AddItem("", Mesh().GetIslandRef(1));
  Mesh().GetIsland(1).ClearProperty(kSelected | kCutWeld);
  Mesh().GetIsland(0).ClearProperty(kCutWeld);

  m_log.values.clear();
  Run(loop, false);
  EXPECT_EQ(m_log.values, (std::vector<double>{0.0, 0.1, 0.5, 1.0}));
  ASSERT_EQ(Mesh().GetIslandsNB(), 1u);
  EXPECT_EQ(FillInPolys(Mesh()), 1u);
  ExpectSameElements(0, 0);
  const CSubMesh& welded = Mesh().GetIsland(0);
  EXPECT_TRUE(welded.HasProperty(kSelected | kVisible | kCutWeld));
  EXPECT_EQ(welded.GetIntByPath("TopoStable.Pack.Custom"), 7);
  EXPECT_EQ(Islands(group), (std::vector<int>{0}));
  EXPECT_TRUE(Islands(other).empty());
}

TEST_F(CylinderTest, CuttingABorderEdgeChangesNoOrdinaryElement) {
  Mesh().GetIsland(0).Add("TopoStable.Note", NTZR::NewVal("kept"));
  // One rim is open, the other one closed by the hole filling: a border edge
  // either way once the filling is gone.
  const std::uint32_t open = RingEdges(kRows)[3];
  const std::uint32_t filled = RingEdges(0)[3];
  ASSERT_EQ(Mesh().GetEdge(open).GetTrisNB(), 1u);
  ASSERT_EQ(Mesh().GetEdge(filled).GetTrisNB(), 2u);
  for (const std::uint32_t border : {open, filled}) {
    SCOPED_TRACE(border);
    Mesh().GetIsland(0).ClearProperty(kCutWeld);
    Run({border}, true);
    ASSERT_EQ(Mesh().GetIslandsNB(), 1u);
    ExpectSameElements(0, 0);
    EXPECT_EQ(FillInPolys(Mesh()), 1u);
    const CSubMesh& island = Mesh().GetIsland(0);
    EXPECT_TRUE(island.HasProperty(kVisible | kCutWeld));
    EXPECT_FALSE(island.HasProperty(kSelected));
    EXPECT_EQ(island.GetStringByPath("TopoStable.Note"), "kept");
  }
  // An island that no group listed is listed by none afterwards.
  std::vector<CRef> groups;
  CSubMeshGroup::CollectGroupRefs(m_mesh->Get("RootGroup"), groups, -1);
  ASSERT_EQ(groups.size(), 2u);
  for (const CRef& group : groups) EXPECT_TRUE(Islands(*group).empty());
}

TEST_F(CylinderTest, CutsThatChangeNothingStillMarkTheirIslands) {
  std::uint32_t diagonal = kNoID;
  for (std::uint32_t e = 0; e < Mesh().GetEdgesNB() && diagonal == kNoID; ++e) {
    const CEdgeUV& edge = Mesh().GetEdge(e);
    if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR) &&
        !Mesh().GetTri(edge.GetTriID(0)).HasProperty(CTriUV::PROPERTY_FILLIN)) {
      diagonal = e;
    }
  }
  ASSERT_NE(diagonal, kNoID);
  struct SCase {
    const char* what;
    std::vector<std::uint32_t> edges;
    bool cut;
  };
  const SCase cases[] = {
      {"quad diagonal cut", {diagonal}, true},
      {"border weld without sister", {RingEdges(0)[1]}, false},
      {"inner edge weld", {RingEdges(2)[1]}, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh().GetIsland(0).ClearProperty(kCutWeld);
    Run(c.edges, c.cut);
    ASSERT_EQ(Mesh().GetIslandsNB(), 1u);
    ExpectSameElements(0, 0);
    EXPECT_TRUE(Mesh().GetIsland(0).HasProperty(kCutWeld));
  }
}

TEST_F(CylinderTest, AListedHoleFillingEdgeGoesWithItsFilling) {
  std::uint32_t fillDiagonal = kNoID;
  for (std::uint32_t e = Mesh().GetEdgesNB(); e-- > 0 && fillDiagonal == kNoID;) {
    const CEdgeUV& edge = Mesh().GetEdge(e);
    if (edge.GetTrisNB() == 2 &&
        Mesh().GetTri(edge.GetTriID(0)).HasProperty(CTriUV::PROPERTY_FILLIN) &&
        Mesh().GetTri(edge.GetTriID(1)).HasProperty(CTriUV::PROPERTY_FILLIN)) {
      fillDiagonal = e;
    }
  }
  ASSERT_NE(fillDiagonal, kNoID);
  // The fillings sit at the end of the arrays: once they are deleted, the id
  // names no edge at all.
  ASSERT_GE(fillDiagonal, m_ordinaryEdgesBefore);
  for (const bool cut : {true, false}) {
    Run({fillDiagonal}, cut);
    ASSERT_EQ(Mesh().GetIslandsNB(), 1u);
    ExpectSameElements(0, 0);
    EXPECT_EQ(FillInPolys(Mesh()), 1u);
    // Only hole-filling triangles were around it: no island is marked.
    EXPECT_FALSE(Mesh().GetIsland(0).HasProperty(kCutWeld));
  }
}

TEST_F(CylinderTest, WithoutHoleFillingEveryRimStaysOpen) {
  Run(RingEdges(1), true, false);
  ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
  EXPECT_EQ(FillInPolys(Mesh()), 0u);
  ExpectSameElements(kColumns, kColumns);
  // Each part has two frontier loops and no filled opening.
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Mesh().GetIsland(i).GetOpeningEdgeSubIDs().size(), 2u) << i;
  }
}

TEST_F(CylinderTest, IdsOfAGroupThatNameNoIslandAreDropped) {
  CSubMeshGroup& group = AddGroup("G", {0, 4, -2});
  Run(RingEdges(2), true);
  EXPECT_EQ(Islands(group), (std::vector<int>{0, 1}));
}

// ---- A real mesh -------------------------------------------------------------------

// Every record and island property a failed cut could have touched.
std::vector<std::uint64_t> Fingerprint(const CMultiMeshUV& mesh) {
  std::vector<std::uint64_t> print = {mesh.GetVertsNB(), mesh.GetEdgesNB(), mesh.GetTrisNB(),
                                      mesh.GetPolysNB(), mesh.GetIslandsNB()};
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    print.insert(print.end(), {edge.GetVertID(0), edge.GetVertID(1), edge.GetProperties()});
  }
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    print.insert(print.end(), {tri.GetEdgeID(0), tri.GetEdgeID(1), tri.GetEdgeID(2),
                               tri.GetPolyID(), tri.GetProperties()});
  }
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    print.insert(print.end(), {island.GetTrisNB(), island.HasProperty(kSelected) ? 1u : 0u,
                               island.HasProperty(kCutWeld) ? 1u : 0u});
  }
  return print;
}

TEST_F(CylinderTest, AFailedCutOrWeldLeavesTheDocumentAsItWas) {
  CSubMesh& island = Mesh().GetIsland(0);
  island.SetProperty(kSelected);
  AddGroup("G", {0});
  // A dangling edge between two vertices of ring 1 makes the topology check
  // after the cut fatal, once the hole filling has been taken away.
  Mesh().AddEdge(Id(1, 0), Id(1, 4), 0);
  const std::vector<std::uint64_t> before = Fingerprint(Mesh());
  const std::vector<std::uint32_t> loop = RingEdges(2);
  EXPECT_THROW(Run(loop, true), NTZR::CTopoErrors);
  EXPECT_EQ(Fingerprint(Mesh()), before);
  EXPECT_EQ(FillInPolys(Mesh()), 1u);
  EXPECT_EQ(Islands(*Root().FindGroup("G", false)), (std::vector<int>{0}));
  // The restored islands still reach the mesh.
  EXPECT_NO_THROW(Mesh().GetIsland(0).GetDoubleByPath("Area3D"));

  // Ids that name no edge are refused before anything changes.
  for (const std::uint32_t bad : {Mesh().GetEdgesNB(), kNoID}) {
    SCOPED_TRACE(bad);
    for (const bool cut : {true, false}) {
      EXPECT_THROW(Run({loop[0], bad}, cut), NTZR::CEx);
      EXPECT_EQ(Fingerprint(Mesh()), before);
    }
  }
}

TEST(CutWeldRealMesh, CuttingACapOffAndWeldingItBack) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("spot_quadrangulated.obj");
  CRef meshRef(new CMultiMeshUV(nullptr));
  auto& mesh = static_cast<CMultiMeshUV&>(*meshRef);
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  const COriginalIndex original = MapOriginalIndices(mesh);
  const STopology before = Describe(mesh, original);

  // The cap: every polygon whose corners average above the height z0; its
  // rim runs along polygon sides only, so the cut really separates it.
  double zMin = 1e300, zMax = -1e300;
  for (const CVector3& p : soup.positions) {
    zMin = std::min(zMin, p.z);
    zMax = std::max(zMax, p.z);
  }
  const double z0 = zMin + 0.7 * (zMax - zMin);
  std::vector<bool> inCap(mesh.GetPolysNB(), false);
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& poly = mesh.GetPoly(p);
    if (poly.HasProperty(CPolyUV::PROPERTY_FILLIN)) continue;
    double z = 0;
    const auto tris = poly.GetTriIDs();
    std::set<std::uint32_t> corners;
    for (std::uint32_t k = 0; k < tris.size(); ++k) {
      for (std::uint32_t c = 0; c < 3; ++c) corners.insert(mesh.GetTri(tris[k]).GetVertID(c));
    }
    for (const std::uint32_t v : corners) z += mesh.GetVert(v).GetXYZ().z;
    inCap[p] = z / static_cast<double>(corners.size()) > z0;
  }
  std::vector<std::uint32_t> rim;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (edge.GetTrisNB() != 2) continue;
    if (inCap[mesh.GetTri(edge.GetTriID(0)).GetPolyID()] !=
        inCap[mesh.GetTri(edge.GetTriID(1)).GetPolyID()]) {
      rim.push_back(e);
    }
  }
  ASSERT_FALSE(rim.empty());
  const std::uint32_t expectedParts =
      CountPartsAfterCut(mesh, std::set<std::uint32_t>(rim.begin(), rim.end()));
  ASSERT_GE(expectedParts, 2u);

  mesh.GetIsland(0).SetProperty(kSelected);
  mesh.GetIsland(0).Add("TopoStable.Pack.Locked", NTZR::NewVal(true));
  CSubMeshGroup& root = *mesh.GetChildAs<CSubMeshGroup>("RootGroup");
  CRef groupRef(new CSubMeshGroup());
  root.AddGroup("G", groupRef);
  auto& group = static_cast<CSubMeshGroup&>(*groupRef);
  group.AddItem("", mesh.GetIslandRef(0));

  mesh.CutOrWeld(progress, rim, true, true);
  ASSERT_EQ(mesh.GetIslandsNB(), expectedParts);
  EXPECT_TRUE(HasNoError(mesh.CheckConsistency()));
  const STopology cut = Describe(mesh, original);
  EXPECT_GT(cut.verts, before.verts);
  EXPECT_EQ(cut.ordinaryTris, before.ordinaryTris);
  EXPECT_EQ(cut.polyOfTri, before.polyOfTri);
  EXPECT_EQ(cut.cornersOfTri, before.cornersOfTri);
  std::vector<int> all(expectedParts);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(Islands(group), all);
  EXPECT_TRUE(CSubMeshGroup::CheckIslandCoverage(meshRef->Get("RootGroup"), expectedParts));
  // Every part came from the one island, and every part touches the rim.
  for (std::uint32_t i = 0; i < expectedParts; ++i) {
    const CSubMesh& part = mesh.GetIsland(i);
    EXPECT_TRUE(part.HasProperty(kSelected | kVisible | kCutWeld)) << i;
    EXPECT_TRUE(part.GetBoolByPath("TopoStable.Pack.Locked")) << i;
  }
  // The island of each cap triangle differs from that of each other one.
  const auto& pairs = mesh.GetTriGlobIDToDoubleSubID();
  for (const std::uint32_t e : rim) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    const std::uint32_t sister = edge.GetSisterEdgeID();
    ASSERT_NE(sister, kNoID);
    EXPECT_NE(pairs[edge.GetTriID(0)].IslandID, pairs[mesh.GetEdge(sister).GetTriID(0)].IslandID);
  }

  // Weld back.
  mesh.CutOrWeld(progress, rim, false, true);
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  EXPECT_TRUE(HasNoError(mesh.CheckConsistency()));
  const STopology welded = Describe(mesh, original);
  EXPECT_EQ(welded.verts, before.verts);
  EXPECT_EQ(welded.edges, before.edges);
  EXPECT_EQ(welded.ordinaryTris, before.ordinaryTris);
  EXPECT_EQ(welded.ordinaryPolys, before.ordinaryPolys);
  EXPECT_EQ(welded.polyOfTri, before.polyOfTri);
  EXPECT_EQ(welded.cornersOfTri, before.cornersOfTri);
  EXPECT_EQ(Islands(group), (std::vector<int>{0}));
  EXPECT_TRUE(mesh.GetIsland(0).HasProperty(kSelected | kCutWeld));
}

}  // namespace
