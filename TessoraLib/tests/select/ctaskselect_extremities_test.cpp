/*
 * Checks vertex selection from the extremities of a closed mesh, run as a CTaskSelect with an
 * ExtremitiesFinder table. One test repeats the contraction and the tip search by calling the
 * functions directly and compares the outcome with the task's selection and UVs. The others cover
 * runs that leave the UVs alone, an empty window, and settings that must be refused.
 * SelectExtremities turns a thrown error into its message, so an empty string means the run went
 * through.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "select/ctaskselect.h"
#include "select/extremityfinder.h"
#include "select/meshcontraction.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "testsupport/valuedescription.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskSelect;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZR::NValueTest::Table;

// The closed cow of the shared meshes: one island with legs, horns and ears
// for tips.
class SelectExtremitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the document is built, since the mesh is read from the shared mesh
    // folder.
    TESSORA_REQUIRE_MESH_FOLDER();
    m_lib.SetTaskQueueSize(8);
    NTZRTest::BuildDocument(m_lib, "spot_control_mesh.obj");
    NTZRTest::MakeDocumentMeshTheCurrentUVSet(m_lib);
    ASSERT_EQ(Mesh().GetIslandsNB(), 1u);
  }

  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }

  // Copies the UVW of each vertex in document order, so the result can be kept and compared after
  // the mesh has changed.
  std::vector<CVector3> UVs() {
    std::vector<CVector3> out;
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v)
      out.push_back(Mesh().GetVert(v).GetUVW());
    return out;
  }

  // The ids come out ascending and without repeats, so a list compared with them must be brought
  // into the same form.
  std::vector<std::uint32_t> Selected() {
    std::vector<std::uint32_t> out;
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
      if ((Mesh().GetVert(v).GetProperties() & CVertexUV::PROPERTY_SELECTED) != 0) out.push_back(v);
    }
    return out;
  }

  // Returns whole flag words and not just the selected bit, so a refused run that touches another
  // vertex flag is noticed too.
  std::vector<std::uint32_t> Flags() {
    std::vector<std::uint32_t> out;
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v)
      out.push_back(Mesh().GetVert(v).GetProperties());
    return out;
  }

  // Runs a vertex selection from the extremities; the message of what it
  // threw, or "".
  std::string SelectExtremities(const CRef& settings) {
    try {
      NTZR::CDataRepport report;
      // ResetBefore makes a run start from an empty selection, so what is selected afterwards
      // comes from that run alone.
      m_lib.Do(CRef(new CTaskSelect(Table({{"PrimType", NewVal("Vertex")},
                                           {"Select", NewVal(true)},
                                           {"ResetBefore", NewVal(true)},
                                           {"ExtremitiesFinder", settings}}))),
               report);
    } catch (const NTZR::CEx& error) {
      return error.GetMessage();
    }
    return "";
  }

  CTessora m_lib;
};

TEST_F(SelectExtremitiesTest, ApplyUVWritesTheContractedShapeAndUndoRestoresTheUVs) {
  const std::vector<CVector3> before = UVs();
  ASSERT_EQ(SelectExtremities(Table({{"ApplyUV", NewVal(true)}, {"IteMax", NewVal(4)}})), "");

  // The same contraction and search by hand, on the island as it stands.
  const NTZR::CSubMesh& island = Mesh().GetIsland(0);
  NTZR::CAutoTools::SContraction contraction;
  NTZR::CProgress progress;
  // The pass count of 4 must be the same as IteMax in the run above, or the two contractions would
  // differ.
  NTZR::CAutoTools::ContractMesh(contraction, island, progress, 4);
  ASSERT_EQ(contraction.Positions.size(), island.GetVertsNB());
  std::vector<std::uint32_t> tips;
  // The run above gave only ApplyUV and IteMax, so the values passed here have to agree with what
  // the task uses when the other settings are left out.
  NTZR::CAutoTools::FindExtremities(contraction, island, 0.7, 1.0, tips, true);
  ASSERT_GE(tips.size(), 2u);
  // The search may list tips in any order or more than once. Selected() does neither, so the list
  // is sorted and its repeats removed. The comparison also takes island sub-ids as document ids,
  // which relies on the document having this one island.
  std::sort(tips.begin(), tips.end());
  tips.erase(std::unique(tips.begin(), tips.end()), tips.end());
  EXPECT_EQ(Selected(), tips);

  // The largest distance from the origin gives the scale for the tolerance below: a contracted
  // shape reaching 2 units would be allowed an error of 2e-9.
  double size = 0.0;
  for (const CVector3& p : contraction.Positions) size = std::max(size, p.Length());
  ASSERT_GT(size, 0.0);
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const CVector3 uvw = island.GetVert(v).GetUVW();
    EXPECT_LE((uvw - contraction.Positions[v]).Length(), 1e-9 * size) << "vertex sub-id " << v;
  }
  // Rules out that the UVs already had the contracted shape before the run.
  EXPECT_NE(UVs(), before);

  NTZR::CDataRepport report;
  m_lib.Undo(report);
  EXPECT_EQ(UVs(), before);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectExtremitiesTest, WithoutApplyUVTheUVsStayAndAnEmptyWindowSelectsNothing) {
  const std::vector<CVector3> before = UVs();
  ASSERT_EQ(SelectExtremities(Table({{"IteMax", NewVal(4)}})), "");
  // Makes sure there is a selection to lose, so the empty result of the second run means
  // something.
  EXPECT_FALSE(Selected().empty());
  EXPECT_EQ(UVs(), before);

  // With T0 and T1 both 0.5 the window has no width. The selection left by the first run goes
  // through ResetBefore.
  ASSERT_EQ(SelectExtremities(Table({{"IteMax", NewVal(4)},
                                     {"SmartSel", NewVal(false)},
                                     {"T0", NewVal(0.5)},
                                     {"T1", NewVal(0.5)}})),
            "");
  EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectExtremitiesTest, BadSettingsAreRefusedByNameWithNothingChanged) {
  // One vertex is selected beforehand because the runs ask for ResetBefore: if a bad setting were
  // found only after the reset, this flag would be gone.
  Mesh().GetVert(5).SetProperties(Mesh().GetVert(5).GetProperties() | CVertexUV::PROPERTY_SELECTED);
  const std::vector<std::uint32_t> flags = Flags();
  const std::vector<CVector3> uvs = UVs();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<const char*, CRef> cases[] = {
      {"DivEpsilon", NewVal(0.0)}, {"DivEpsilon", NewVal(-1e-6)}, {"DivEpsilon", NewVal(nan)},
      {"IteMax", NewVal(-2)},      {"T0", NewVal(nan)},           {"T1", NewVal(inf)},
  };
  for (const auto& [key, value] : cases) {
    // ApplyUV is on so that the UV comparison below could fail if the contraction were written
    // before the refusal.
    const std::string message = SelectExtremities(Table({{key, value}, {"ApplyUV", NewVal(true)}}));
    EXPECT_NE(message.find(key), std::string::npos) << key << ": " << message;
    EXPECT_EQ(Flags(), flags) << key;
    EXPECT_EQ(UVs(), uvs) << key;
  }
  // A refused run must not leave an undo step. The flag set by hand above is no task and so does
  // not count as one.
  EXPECT_EQ(m_lib.GetUndoTaskName(), "none");
}

}  // namespace
