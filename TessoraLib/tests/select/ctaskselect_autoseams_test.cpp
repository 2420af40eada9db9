/*
 * Checks automatic seam selection, run as a CTaskSelect over a document of two separate closed
 * cubes. The fixture builds the document, AutoParams turns short keys into task parameters, and
 * Select runs the task through the library, so the tests see results as a caller would: selection
 * flags, warnings, thrown errors and undo. Several tests take a snapshot of the mesh's flag words
 * before the run and compare it with the state after the run or after an undo. Seams are expected
 * as selected edges on a mesh whose edge and island counts stay the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "select/ctaskselect.h"
#include "testsupport/editdocuments.h"
#include "testsupport/topologypatches.h"
#include "testsupport/valuedescription.h"
#include "value/cex.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskSelect;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NValueTest::Table;

// Two closed cubes of six quads, the second moved by (3, 0, 0).
NTZRTest::SObjSoup TwoCubes() {
  // The order matters: the unmoved cube goes in first, and the tests rely on island 1 being the
  // shifted one.
  NTZRTest::SObjSoup soup = NTZRTest::ClosedCube();
  NTZRTest::AppendPlaced(soup, NTZRTest::ClosedCube(),
                         [](const CVector3& p) { return p + CVector3(3, 0, 0); });
  return soup;
}

// State of the cancel callback: the number of polls so far, and how many of them may pass before
// it answers true. Both are globals because the callback is a lambda without captures. They
// outlive a test, so a test that uses them must set them first.
int g_cancelPolls = 0;
int g_cancelAfter = 0;

class SelectAutoSeamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_lib.SetTaskQueueSize(8);
    // The two cubes share no vertex, so the document must come out with two islands. The island
    // tests below rest on that count, hence the assertion here.
    NTZRTest::BuildLibraryDocument(m_lib, TwoCubes());
    ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
  }

  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }

  // Builds the parameters of an edge selection and puts "Auto." before each given key, so
  // "Smooth.Force" is added as "Auto.Smooth.Force". Keys that do not belong under "Auto.", such as
  // the working set, have to be added to the returned table by the caller.
  CRef AutoParams(std::initializer_list<std::pair<const char*, CRef>> autoKeys) {
    CRef params = Table({{"PrimType", NewVal("Edge")}, {"Select", NewVal(true)}});
    for (const auto& [key, value] : autoKeys) params->Add(std::string("Auto.") + key, value);
    return params;
  }

  // The selected edge ids of the document, ascending.
  std::vector<std::uint32_t> SelectedEdges() {
    std::vector<std::uint32_t> out;
    for (std::uint32_t e = 0; e < Mesh().GetEdgesNB(); ++e) {
      if (Mesh().GetEdge(e).HasProperty(CEdgeUV::PROPERTY_SELECTED)) out.push_back(e);
    }
    return out;
  }

  // Runs the task synchronously from the test's view and hands back its result, which carries any
  // warning. A CEx passes through to the caller, so a refused setting fails a test that does not
  // catch it.
  CRef Select(const CRef& params) {
    NTZR::CDataRepport report;
    return m_lib.Do(CRef(new CTaskSelect(params)), report);
  }

  CTessora m_lib;
};

TEST_F(SelectAutoSeamsTest, NoKeyOnSelectsNothing) {
  const NTZRTest::SFlagWords before = NTZRTest::ReadFlagWords(Mesh());
  // LogLevel is a valid Auto key that turns on no seam method, so the run must succeed and leave
  // the flags alone.
  Select(AutoParams({{"LogLevel", NewVal(0)}}));
  EXPECT_EQ(NTZRTest::ReadFlagWords(Mesh()), before);
}

TEST_F(SelectAutoSeamsTest, SmoothAloneCutsNothingAndKeepsTheDocument) {
  const NTZRTest::SFlagWords before = NTZRTest::ReadFlagWords(Mesh());
  // Smoothing moves points, so the positions are kept as well as the flags: the document's own
  // vertices must come back exactly equal, with no tolerance.
  std::vector<CVector3> positions;
  for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v)
    positions.push_back(Mesh().GetVert(v).GetXYZ());
  Select(AutoParams({{"Smooth.Force", NewVal(0.5)}, {"Smooth.Iterations", NewVal(3)}}));
  EXPECT_EQ(NTZRTest::ReadFlagWords(Mesh()), before);
  for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v)
    EXPECT_EQ(Mesh().GetVert(v).GetXYZ(), positions[v]) << v;
}

TEST_F(SelectAutoSeamsTest, BoxSeamsBecomeTheEdgeSelectionOfTheUncutDocument) {
  const std::uint32_t edges = Mesh().GetEdgesNB();
  const std::uint32_t islands = Mesh().GetIslandsNB();
  const NTZRTest::SFlagWords before = NTZRTest::ReadFlagWords(Mesh());
  const CRef result = Select(AutoParams({{"Box", NewVal(true)}}));
  EXPECT_FALSE(NTZR::NTaskResult::HasWarning(result));
  const std::vector<std::uint32_t> selected = SelectedEdges();
  // Every cube edge of both cubes, no face diagonal.
  ASSERT_EQ(selected.size(), 24u);
  for (const std::uint32_t e : selected) {
    EXPECT_FALSE(Mesh().GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) << e;
    const CVector3 a = Mesh().GetVert(Mesh().GetEdge(e).GetVertID(0)).GetXYZ();
    const CVector3 b = Mesh().GetVert(Mesh().GetEdge(e).GetVertID(1)).GetXYZ();
    // A cube edge has length 1 and a face diagonal about 1.414, so the length alone also tells
    // them apart.
    EXPECT_NEAR((a - b).Length(), 1.0, 1e-12) << e;
  }
  EXPECT_EQ(Mesh().GetEdgesNB(), edges);
  EXPECT_EQ(Mesh().GetIslandsNB(), islands);
  ASSERT_TRUE(NTZRTest::UndoLast(m_lib));
  EXPECT_EQ(NTZRTest::ReadFlagWords(Mesh()), before);
}

TEST_F(SelectAutoSeamsTest, OnlyTheSelectedIslandsAreWorkedOn) {
  // Island 1 is the cube moved by 3 in x. The flag is set directly on the mesh, outside any task.
  Mesh().GetIsland(1).SetProperty(NTZR::CSubMesh::PROPERTY_SELECTED);
  CRef params = AutoParams({{"Box", NewVal(true)}});
  params->Add("WorkingSetPrimType", NewVal("Island"));
  params->Add("FilterIslandSelected", NewVal(true));
  Select(params);
  const std::vector<std::uint32_t> selected = SelectedEdges();
  ASSERT_EQ(selected.size(), 12u);
  for (const std::uint32_t e : selected) {
    // The shift by 3 puts the second cube beyond x = 2, so one end of an edge is enough to tell
    // which cube it belongs to. Together with the count of 12 this means the whole second cube and
    // nothing of the first.
    EXPECT_GT(Mesh().GetVert(Mesh().GetEdge(e).GetVertID(0)).GetXYZ().x, 2.0) << e;
  }
}

TEST_F(SelectAutoSeamsTest, ACancelledRunKeepsItsSeamsSelectedWithAWarning) {
  const NTZRTest::SFlagWords before = NTZRTest::ReadFlagWords(Mesh());
  g_cancelPolls = 0;
  // With 0 the very first poll already cancels: the counter becomes 1, and 1 > 0 is true.
  g_cancelAfter = 0;
  CTessora::Callbacks callbacks;
  callbacks.Cancel = [] { return ++g_cancelPolls > g_cancelAfter; };
  m_lib.SetCallbacks(callbacks);
  const CRef result = Select(AutoParams({{"Box", NewVal(true)}, {"Smooth", NewVal(false)}}));
  ASSERT_TRUE(NTZR::NTaskResult::HasWarning(result));
  EXPECT_NE(NTZR::NTaskResult::GetWarningMsg(result).find("stopped early"), std::string::npos);
  // The first cube's seams only: the cancel came during its island.
  EXPECT_EQ(SelectedEdges().size(), 12u);
  // The callback would go on answering true, so it is removed before the undo, which has to run to
  // its end.
  m_lib.SetCallbacks({});
  ASSERT_TRUE(NTZRTest::UndoLast(m_lib));
  EXPECT_EQ(NTZRTest::ReadFlagWords(Mesh()), before);
}

TEST_F(SelectAutoSeamsTest, BadAutoSettingsAreRefusedAndChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One refused setting: a label for failure output, the task parameters, and a piece of text the
  // error message must contain. An empty Message asks only that something is thrown, since an
  // empty string is found in any text.
  struct SCase {
    const char* Name;
    CRef Params;
    const char* Message;
  };
  const auto withWorkingSet = [this](const char* kind) {
    CRef params = AutoParams({{"Box", NewVal(true)}});
    params->Add("WorkingSetPrimType", NewVal(kind));
    return params;
  };
  const std::vector<SCase> cases = {
      {"angle not finite", AutoParams({{"SharpEdges.AngleMin", NewVal(nan)}}),
       "\"Auto.SharpEdges.AngleMin\" must be a finite number"},
      {"angle not a number", AutoParams({{"SharpEdges.AngleMin", NewVal("sharp")}}), ""},
      {"developability above 1", AutoParams({{"QuasiDevelopable.Developability", NewVal(1.5)}}),
       "\"Auto.QuasiDevelopable.Developability\" must be a number from 0 to 1"},
      {"islands below -1", AutoParams({{"QuasiDevelopable.IslandsNB", NewVal(-2)}}),
       "\"Auto.QuasiDevelopable.IslandsNB\" must be -1 (no limit) or more"},
      {"smooth iterations absurd",
       AutoParams({{"Smooth.Force", NewVal(0.5)}, {"Smooth.Iterations", NewVal(1000000000)}}),
       "\"Auto.Smooth.Iterations\" must be at most 10000"},
      {"smooth without force", AutoParams({{"Smooth.Iterations", NewVal(1)}}), ""},
      {"reweld threshold 0", AutoParams({{"ReWeld.Threshold", NewVal(0.0)}}),
       "\"Auto.ReWeld.Threshold\" must be a finite number above 0"},
      {"reweld threshold not finite",
       AutoParams({{"ReWeld.Threshold", NewVal(std::numeric_limits<double>::infinity())}}),
       "\"Auto.ReWeld.Threshold\" must be a finite number above 0"},
      {"flattening mode 3",
       AutoParams({{"StretchLimiter", NewVal(true)}, {"FlatteningMode", NewVal(3)}}),
       "Flatten mode unknown"},
      {"log level not an int", AutoParams({{"LogLevel", NewVal("loud")}}), ""},
      {"polygon working set", withWorkingSet("Polygon"),
       "Polygons type are not allowed for this task"},
  };
  // The cases share one document without rebuilding it. That works because a refused run must
  // leave it unchanged, which is checked after each case.
  for (const SCase& c : cases) {
    const NTZRTest::SFlagWords before = NTZRTest::ReadFlagWords(Mesh());
    const std::uint32_t edges = Mesh().GetEdgesNB();
    // A marker that stays in place if nothing is thrown. It needs its own check below, because a
    // case with an empty Message would otherwise pass even when the task accepted the setting.
    std::string message = "<no exception>";
    try {
      Select(c.Params);
    } catch (const NTZR::CEx& error) {
      message = error.GetMessage();
    }
    EXPECT_NE(message, "<no exception>") << c.Name;
    EXPECT_NE(message.find(c.Message), std::string::npos) << c.Name << ": " << message;
    EXPECT_EQ(NTZRTest::ReadFlagWords(Mesh()), before) << c.Name;
    EXPECT_EQ(Mesh().GetEdgesNB(), edges) << c.Name;
  }
}

}  // namespace
