/*
 * Checks the projection buttons in two ways: by the deform command they issue and by what that
 * command does to a mesh. The first test sets the element mode, the selection and the real-time
 * preferences, presses a button and reads the parameters that were sent. The second starts from
 * UVs that are not flat, projects them, and undoes the projection in one step.
 */
#include "toolpanels/CFeatureProjection.h"
#include "feature/FeatureIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/csubmesh.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/meshfolder.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::NewVal;
using Panel = CFeatureProjection;

// The projection panel of the program's registry on suzanne_uv.obj.
class CFeatureProjectionTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    TESSORA_REQUIRE_MESH_FOLDER();
  }

  // Sets the iteration count and the room space even when real time is off, so their absence from
  // the request is due to the switch.
  void SetDeformPrefs(bool realTime, bool restart) {
    world->SetVar("Prefs.Deform.RealTimeOn", NewVal(realTime));
    world->SetVar("Prefs.Deform.RestartModeOn", NewVal(restart));
    world->SetVar("Prefs.Deform.IterationsNB", NewVal(4));
    world->SetVar("Prefs.RoomSpace", NewVal(0.125));
  }
  // The one command a press of the button issued: a deform, echoed.
  const CVal& Press(int button) {
    // Returns a reference to the recorded parameters, so they should be read before the next
    // press.
    world->Press(Panel::FEATURE_ID, button);
    EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_DEFORM});
    // A function that returns a value cannot use the ASSERT macros. The empty table lets the
    // caller carry on after the failure has been recorded.
    if (world->App().issued.empty()) return empty;
    EXPECT_TRUE(world->App().issued.back().echo);
    EXPECT_EQ(world->App().issued.back().postFlags, 0u);
    return *world->App().issued.back().parameters;
  }

  CVal empty{CVal::TYPE_TABLE};
};

TEST_F(CFeatureProjectionTest, TheRequestFollowsTheModeTheSelectionAndTheRealTimeSettings) {
  world->Load("suzanne_uv.obj", true);
  struct SCase {
    const char* name;
    int mode;
    bool select;
    bool realTime;
    bool restart;
    int button;
    const char* primType;
    const char* projection;
  };
  // The first case turns restart on without real time, to show that restart alone has no effect.
  // The second and third differ in restart while real time is on.
  const SCase cases[] = {
      {"polygons, nothing selected", kPolygonMode, false, false, true,
       TZRID_PROJECT_AVERAGE_NORMAL_UI, "Triangle", "ProjectAvgNormal"},
      {"islands, selected, real time", kIslandMode, true, true, false, TZRID_PROJECT_BOX_UI,
       "Island", "ProjectBox"},
      {"islands, selected, real time with restart", kIslandMode, true, true, true,
       TZRID_PROJECT_AVERAGE_NORMAL_UI, "Island", "ProjectAvgNormal"},
      {"polygons, real time", kPolygonMode, false, true, false, TZRID_PROJECT_BOX_UI, "Triangle",
       "ProjectBox"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    world->SetElementMode(c.mode);
    // The empty list matters as well: it clears the island that an earlier case selected.
    world->SelectIslands(c.select ? std::vector<int>{0} : std::vector<int>{});
    SetDeformPrefs(c.realTime, c.restart);
    const CVal& sent = Press(c.button);
    EXPECT_EQ(sent.GetStringByPath("PrimType"), c.primType);
    EXPECT_EQ(sent.GetStringByPath("Geometrical"), c.projection);
    EXPECT_EQ(sent.Exists("ProcessSelection"), c.select) << "nothing selected: every island";
    EXPECT_EQ(sent.Exists("ApplyOptimizeOnUpdate"), c.realTime);
    EXPECT_EQ(sent.Exists("Optimize"), c.realTime);
    // The restart mode counts only with the real-time optimisation.
    EXPECT_EQ(sent.IsEnabled("ElasticMode"), c.realTime && c.restart);
    // Without real time there is no Optimize table, so there is nothing further to read.
    if (!c.realTime) continue;
    EXPECT_TRUE(sent.GetBoolByPath("ApplyOptimizeOnUpdate"));
    EXPECT_EQ(sent.GetStringByPath("Optimize.PrimType"), c.primType);
    EXPECT_EQ(sent.GetIntByPath("Optimize.Iterations"), 4);
    EXPECT_DOUBLE_EQ(sent.GetDoubleByPath("Optimize.RoomSpace"), 0.125);
    EXPECT_EQ(sent.GetStringByPath("Optimize.PinMapName"), "Pin");
  }
}

TEST_F(CFeatureProjectionTest, BoxProjectionFlattensEveryIslandAndOneUndoRestoresTheUVs) {
  world->Load("wingnut.obj", false);
  // UVs that are the 3D positions: nothing is flat yet.
  world->World().RunCommand(TZRID_CMD_RESET_TO_3D, CVal(CVal::TYPE_TABLE));
  // The reference is held across the projection and the undo, so the test relies on both changing
  // this same mesh in place.
  NTZR::CMultiMeshUV& mesh = world->Mesh();
  ASSERT_GT(mesh.GetIslandsNB(), 0u);
  std::vector<std::vector<NTZR::CVector3>> before;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    // Had an island been flat already, finding it flat after the projection would prove nothing.
    ASSERT_FALSE(mesh.GetIsland(i).IsFlatW()) << i;
    before.push_back(NTZRAppTest::IslandUVs(mesh.GetIsland(i)));
  }
  world->SetElementMode(kIslandMode);

  Press(TZRID_PROJECT_BOX_UI);
  ASSERT_TRUE(world->Errors().empty()) << world->Errors().front();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    EXPECT_TRUE(mesh.GetIsland(i).IsFlatW()) << i;
  }

  world->World().RunCommand(TZRID_CMD_UNDO, CVal(CVal::TYPE_NONE));
  // The islands are compared by index below, so their number has to match first.
  ASSERT_EQ(mesh.GetIslandsNB(), before.size());
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    // Compared exactly, with no tolerance: undo has to bring back the stored values, not something
    // close to them.
    EXPECT_EQ(NTZRAppTest::IslandUVs(mesh.GetIsland(i)), before[i]) << i;
  }
}

}  // namespace
