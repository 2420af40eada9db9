#include "select/segstepscutters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "select/cserialsegment.h"
#include "testsupport/editdocuments.h"
#include "testsupport/islandtopology.h"
#include "testsupport/quadtubes.h"
#include "testsupport/topologypatches.h"
#include "testsupport/valuedescription.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CSerialSegment;
using NTZR::CSubMesh;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZR::NValueTest::Table;
using NTZRTest::EulerPlusLoops;

class SegStepsCuttersTest : public ::testing::Test {
 protected:
  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }
  CSubMesh& Island(std::uint32_t i = 0) { return Mesh().GetIsland(i); }

  // One pass of step over every island. The runner owns the step and is kept
  // until the next pass, so a test may still read the step afterwards.
  std::unordered_set<std::uint32_t> RunPass(std::unique_ptr<NTZR::CSegStep> step) {
    m_runner = std::make_unique<CSerialSegment>();
    m_runner->AddStep(std::move(step));
    std::unordered_set<std::uint32_t> cut;
    CProgress progress;
    m_runner->Run(cut, Mesh(), progress, *Table());
    return cut;
  }

  std::vector<std::uint32_t> Act(NTZR::CSegStep& step) {
    CProgress progress;
    std::vector<std::uint32_t> cut = step.Action(Island(), progress, *Table());
    EXPECT_EQ(progress.GetValue(), 1.0);
    return cut;
  }

  // Flags the edges of the flat grid on the line x = 3 between heights from
  // and to as lying on the symmetry plane.
  void FlagPlaneEdges(double from, double to) {
    for (std::uint32_t e = 0; e < Island().GetEdgesNB(); ++e) {
      CEdgeUV& edge = Island().GetEdge(e);
      const CVector3& a = edge.GetVert(0).GetXYZ();
      const CVector3& b = edge.GetVert(1).GetXYZ();
      if (a.x == 3.0 && b.x == 3.0 && std::min(a.y, b.y) >= from && std::max(a.y, b.y) <= to) {
        edge.SetProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE);
      }
    }
  }

  CTessora m_lib;
  std::unique_ptr<CSerialSegment> m_runner;
};

TEST_F(SegStepsCuttersTest, HandleCutterPassLeavesOnlyDisksAndSpheres) {
  NTZRTest::BuildLibraryDocument(m_lib, NTZRTest::QuadTorus(16, 8));
  ASSERT_EQ(EulerPlusLoops(Island()), 0);
  const std::unordered_set<std::uint32_t> cut =
      RunPass(std::make_unique<NTZR::CSegStepHandleCutter>());
  EXPECT_FALSE(cut.empty());
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    EXPECT_EQ(EulerPlusLoops(Island(i)), 2) << "island " << i;
  }
}

TEST_F(SegStepsCuttersTest, DiskCutterOpensATorusAndACubeAndStopsWhenNothingIsLeft) {
  NTZRTest::SObjSoup soup = NTZRTest::QuadTorus(16, 8);
  NTZRTest::AppendPlaced(soup, NTZRTest::ClosedCube(),
                         [](const CVector3& p) { return p + CVector3(10.0, 0.0, 0.0); });
  NTZRTest::BuildLibraryDocument(m_lib, soup);
  ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
  auto step = std::make_unique<NTZR::CSegStepDiskCutter>();
  const NTZR::CSegStepDiskCutter& disk = *step;
  const std::unordered_set<std::uint32_t> cut = RunPass(std::move(step));
  EXPECT_FALSE(cut.empty());
  // A second pass finds nothing to cut and ends the repetition.
  EXPECT_EQ(disk.GetRunCount(), 2);
  ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    EXPECT_EQ(EulerPlusLoops(Island(i)), 2) << "island " << i;
    EXPECT_EQ(Island(i).GetOpeningEdgeSubIDs().size(), 1u) << "island " << i;
  }
}

TEST_F(SegStepsCuttersTest, PipeCutterPassJoinsTheLoopsOfATube) {
  // A tube with a hole half way: three border loops in a row.
  NTZRTest::SObjSoup soup = NTZRTest::QuadCylinder(8, 6);
  soup.polygons.erase(soup.polygons.begin() + 2 * 8);
  NTZRTest::BuildLibraryDocument(m_lib, soup);
  ASSERT_EQ(Island().GetOpeningEdgeSubIDs().size(), 3u);
  const std::unordered_set<std::uint32_t> cut =
      RunPass(std::make_unique<NTZR::CSegStepPipeCutter>());
  EXPECT_FALSE(cut.empty());
  ASSERT_EQ(Mesh().GetIslandsNB(), 1u);
  EXPECT_EQ(Island().GetOpeningEdgeSubIDs().size(), 1u);
}

TEST_F(SegStepsCuttersTest, PipeCutterAppliesToSeveralLoopsOrAPlaneEdge) {
  struct SCase {
    std::string Name;
    std::function<void()> Build;
    bool Applies;
  };
  const std::vector<SCase> cases = {
      {"disk",
       [&] {
         NTZRTest::BuildPatches(m_lib, {{6, 6, CVector3(0, 0, 0)}});
       },
       false},
      {"disk with a plane edge",
       [&] {
         NTZRTest::BuildPatches(m_lib, {{6, 6, CVector3(0, 0, 0)}});
         FlagPlaneEdges(2.0, 3.0);
       },
       true},
      {"open tube", [&] { NTZRTest::BuildLibraryDocument(m_lib, NTZRTest::QuadCylinder(8, 3)); },
       true},
      {"closed torus", [&] { NTZRTest::BuildLibraryDocument(m_lib, NTZRTest::QuadTorus(8, 6)); },
       false},
  };
  for (const SCase& c : cases) {
    c.Build();
    NTZR::CSegStepPipeCutter step;
    EXPECT_EQ(step.IsApplicable(Island()), c.Applies) << c.Name;
  }
}

TEST_F(SegStepsCuttersTest, PipeCutterForcesEveryPlaneChainButTheLongest) {
  // On the line x = 3: a chain of three edges from the border, and apart from
  // it a chain of two edges up to the other border. The longer stays open;
  // the shorter touches the border, so no seam has to join it.
  NTZRTest::BuildPatches(m_lib, {{6, 6, CVector3(0, 0, 0)}});
  FlagPlaneEdges(0.0, 3.0);
  FlagPlaneEdges(4.0, 6.0);
  NTZR::CSegStepPipeCutter step;
  const std::vector<std::uint32_t> cut = Act(step);
  ASSERT_EQ(cut.size(), 2u);
  for (const std::uint32_t e : cut) {
    const CEdgeUV& edge = Island().GetEdge(e);
    EXPECT_EQ(edge.GetVert(0).GetXYZ().x, 3.0);
    EXPECT_GE(std::min(edge.GetVert(0).GetXYZ().y, edge.GetVert(1).GetXYZ().y), 4.0);
  }
}

}  // namespace
