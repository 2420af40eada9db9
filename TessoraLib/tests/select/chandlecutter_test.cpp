/*
 * Tests which edges the handle cutter picks and what it reports while it works. The closed-mesh
 * tests apply the returned edges as a real cut and then check the topology of each resulting
 * piece. The iteration tests leave the mesh uncut and use a library document, because the debug
 * meshes arrive through the library's live-data callback, which stores them in a global list for
 * the tests to inspect.
 */
#include "select/chandlecutter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/islandtopology.h"
#include "testsupport/meshfolder.h"
#include "testsupport/quadtubes.h"
#include "testsupport/testdocuments.h"
#include "testsupport/topologypatches.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CVal;
using NTZR::CAutoTools::CHandleCutter;
using NTZRTest::EulerPlusLoops;

CRef NoParams() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

// Returns edge IDs local to the island and cuts nothing itself, so a test can run it repeatedly on
// the same island.
std::vector<std::uint32_t> CutHandles(CSubMesh& island, const CVal& params) {
  CHandleCutter cutter;
  return cutter.Run(island, params);
}

// Cuts edges given by their island-local IDs. All are translated to mesh IDs first, while the
// island's numbering still stands, and then cut in one call.
void CutSubIDs(CMultiMeshUV& mesh, std::uint32_t island, const std::vector<std::uint32_t>& subs) {
  std::vector<std::uint32_t> edges;
  for (const std::uint32_t e : subs) edges.push_back(mesh.GetIsland(island).GetEdge(e).GetID());
  NTZR::CProgress progress;
  mesh.CutOrWeld(progress, edges, true, false);
}

// Build is a function so that a mesh is made, or its file loaded, when its test runs and not when
// the cases are registered.
struct SClosedCase {
  std::string Name;
  std::function<std::unique_ptr<CMultiMeshUV>()> Build;
};

class HandleCutterClosedTest : public ::testing::TestWithParam<SClosedCase> {};

TEST_P(HandleCutterClosedTest, EveryPieceIsADiskOrSphereAfterTheCut) {
  // The names of the cases loaded from files contain "obj", with an underscore because GoogleTest
  // allows no dot in a test name. The check comes before Build, which needs the file.
  if (GetParam().Name.find("obj") != std::string::npos) TESSORA_REQUIRE_MESH_FOLDER();
  std::unique_ptr<CMultiMeshUV> mesh = GetParam().Build();
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  CSubMesh& island = mesh->GetIsland(0);
  const std::vector<std::uint32_t> cut = CutHandles(island, *NoParams());
  std::set<std::uint32_t> distinct(cut.begin(), cut.end());
  EXPECT_EQ(distinct.size(), cut.size());
  for (const std::uint32_t e : cut) {
    ASSERT_LT(e, island.GetEdgesNB());
    // A frontier edge is open already, so cutting it could not open a handle.
    EXPECT_FALSE(island.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_FRONTIER));
  }
  CutSubIDs(*mesh, 0, cut);
  for (std::uint32_t i = 0; i < mesh->GetIslandsNB(); ++i) {
    // A connected surface with g handles and b boundary loops has Euler number 2 - 2g - b, so
    // adding the loops leaves 2 - 2g. An uncut torus gives 0, a disk 1 + 1 = 2 and a sphere 2 + 0
    // = 2.
    EXPECT_EQ(EulerPlusLoops(mesh->GetIsland(i)), 2) << "piece " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, HandleCutterClosedTest,
    ::testing::Values(
        SClosedCase{"QuadTorus",
                    [] {
                      auto mesh = std::make_unique<CMultiMeshUV>(nullptr);
                      NTZRTest::BuildSoup(*mesh, NTZRTest::QuadTorus(16, 8));
                      return mesh;
                    }},
        SClosedCase{"ClosedTorus",
                    [] {
                      auto mesh = std::make_unique<CMultiMeshUV>(nullptr);
                      NTZRTest::BuildSoup(*mesh, NTZRTest::ClosedTorus(12, 12));
                      return mesh;
                    }},
        SClosedCase{"ClosedCube",
                    [] {
                      // A cube has no handle, so the check on the pieces holds even if the cut is
                      // empty.
                      auto mesh = std::make_unique<CMultiMeshUV>(nullptr);
                      NTZRTest::BuildSoup(*mesh, NTZRTest::ClosedCube());
                      return mesh;
                    }},
        SClosedCase{"tr12j_cad_obj", [] { return NTZRTest::LoadDocument("tr12j_cad.obj"); }},
        SClosedCase{"wingnut_obj", [] { return NTZRTest::LoadDocument("wingnut.obj"); }}),
    [](const auto& info) { return info.param.Name; });

TEST(HandleCutterTest, OpenIslandsAndLonePolygonsGiveNoCut) {
  // An island without polygons stops before reaching any mesh.
  CSubMesh empty(nullptr);
  EXPECT_TRUE(CutHandles(empty, *NoParams()).empty());

  // A lone quad's edges are all frontier edges; a disk has no tunnel.
  for (const std::uint32_t n : {1u, 6u}) {
    std::unique_ptr<CMultiMeshUV> grid = NTZRTest::BuildQuadGrid(n);
    EXPECT_TRUE(CutHandles(grid->GetIsland(0), *NoParams()).empty()) << n << " x " << n;
  }
}

// What the library's live-data callback received.
struct SDebugSend {
  std::string Kind;
  int DrawMode = 0;
  std::string SpaceMode;
  std::size_t EdgeColors = 0;
  std::vector<int> TriColors;
};
std::vector<SDebugSend> g_sends;

void ReceiveLiveData(const std::string& kind, CRef value) {
  SDebugSend& send = g_sends.emplace_back();
  send.Kind = kind;
  send.DrawMode = value->GetIntByPath("DrawMode");
  send.SpaceMode = value->GetStringByPath("SpaceMode");
  // The number of edge colours is enough for the tests, while the triangle colours are kept whole
  // to be counted by value.
  send.EdgeColors = value->GetIntsByPath("EdgeColors").size();
  send.TriColors = value->GetIntsByPath("TriColors");
}

class HandleCutterIterationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NTZRTest::BuildLibraryDocument(m_lib, NTZRTest::QuadTorus(16, 8));
    NTZR::CTessora::Callbacks callbacks;
    callbacks.LiveData = &ReceiveLiveData;
    m_lib.SetCallbacks(callbacks);
    // The list is global and outlives the fixture, so sends from an earlier test must go.
    g_sends.clear();
  }
  std::vector<std::uint32_t> Run(const std::vector<std::pair<std::string, int>>& entries) {
    CRef params = NoParams();
    for (const auto& [key, value] : entries) params->Add(key, NTZR::NewVal(value));
    return CutHandles(m_lib.GetMesh().GetIsland(0), *params);
  }
  NTZR::CTessora m_lib;
};

TEST_F(HandleCutterIterationTest, IterationLimitAndDisplayPeriod) {
  const std::vector<std::uint32_t> full = Run({});
  // The full cut is the yardstick for the cases below; if it were empty, a finished run and a
  // stopped one would look alike.
  ASSERT_FALSE(full.empty());
  EXPECT_TRUE(g_sends.empty());

  struct SCase {
    std::string Name;
    std::vector<std::pair<std::string, int>> Entries;
    std::size_t Sends;
    bool Complete;
  };
  // The limit is the index of the last iteration, not a count: 4 allows iterations 0 to 4, and a
  // period of 2 shows 0, 2 and 4, hence three sends. The cases without a limit run to the end.
  const std::vector<SCase> cases = {
      // A single growth finishes no front, so nothing is cut yet.
      {"limit 0 runs one iteration", {{"__IteMax", 0}, {"__IteDisp", 1}}, 1, false},
      {"iterations 0, 2 and 4 of five shown", {{"__IteMax", 4}, {"__IteDisp", 2}}, 3, false},
      {"period 0 is no display", {{"__IteDisp", 0}}, 0, true},
      {"negative period is no display", {{"__IteDisp", -3}}, 0, true},
  };
  for (const SCase& c : cases) {
    g_sends.clear();
    const std::vector<std::uint32_t> cut = Run(c.Entries);
    EXPECT_EQ(g_sends.size(), c.Sends) << c.Name;
    if (c.Complete) {
      EXPECT_EQ(cut, full) << c.Name;
    } else {
      EXPECT_TRUE(cut.empty()) << c.Name;
    }
  }
}

TEST_F(HandleCutterIterationTest, DebugMeshColoursFrontsAndTakenPolygons) {
  Run({{"__IteMax", 0}, {"__IteDisp", 1}});
  ASSERT_EQ(g_sends.size(), 1u);
  const SDebugSend& send = g_sends.front();
  const CMultiMeshUV& mesh = m_lib.GetMesh();
  EXPECT_EQ(send.Kind, "MeshDebug");
  EXPECT_EQ(send.DrawMode, 2);
  EXPECT_EQ(send.SpaceMode, "3D");
  // Each edge has two entries in the colour list, while each triangle has one.
  EXPECT_EQ(send.EdgeColors, 2u * mesh.GetEdgesNB());
  ASSERT_EQ(send.TriColors.size(), mesh.GetTrisNB());
  // The only front grows without bound until it meets itself: part of the
  // torus, whole quads of two triangles each, is taken.
  std::size_t taken = 0;
  // Colours travel as signed ints. 0xFF808080 does not fit in one and arrives negative, so it is
  // cast back to unsigned before the comparison; 0x00805080 fits and is compared directly.
  for (const int color : send.TriColors) {
    if (color == 0x00805080)
      ++taken;
    else
      EXPECT_EQ(static_cast<std::uint32_t>(color), 0xFF808080u);
  }
  // More than one quad is taken but not the whole torus, and an odd count would mean that a quad
  // was taken by half.
  EXPECT_GT(taken, 2u);
  EXPECT_LT(taken, send.TriColors.size());
  EXPECT_EQ(taken % 2, 0u);
}

}  // namespace
