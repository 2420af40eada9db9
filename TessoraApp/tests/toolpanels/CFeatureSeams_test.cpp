/*
 * Checks the cut and weld buttons of the seams panel, which act on the edge under the pointer or
 * on the selection. A test sets the element mode, places the pointer on an edge picked by its seam
 * flags, presses a button and reads the commands issued. With a live mode on, a cut is followed by
 * an unfold or an optimize, and the two are posted together as one undo step. The tests therefore
 * also watch the undo position, the undo name and whether a combined post is still pending.
 */
#include "toolpanels/CFeatureSeams.h"
#include "feature/FeatureIds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/meshfolder.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZRAppTest::SIssuedCommand;

constexpr std::uint32_t kFrontier = NTZR::CEdgeUV::PROPERTY_FRONTIER;
// An edge with either bit counts as a seam for these tests, so an inner edge is one that has
// neither.
constexpr std::uint32_t kSeamBits = kFrontier | NTZR::CEdgeUV::PROPERTY_OPENING;

// The seams panel of the program's registry on a shared mesh with its UVs,
// in edge mode with nothing selected.
class CFeatureSeamsTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    TESSORA_REQUIRE_MESH_FOLDER();
    Load("suzanne_uv.obj");
  }

  // The mode and the selection are set after the load, so a test that loads another mesh starts
  // from the same state as SetUp leaves.
  void Load(const std::string& file) {
    world->Load(file, true);
    world->SetElementMode(kEdgeMode);
    world->SelectEdges({});
  }
  const std::vector<SIssuedCommand>& Issued() { return world->App().issued; }
  const CVal& Parameters(std::size_t i) { return *Issued().at(i).parameters; }
  int UndoPosition() { return world->App().GetLib().GetUndoPosition(); }
  std::uint32_t EdgeFlags(int edge) {
    return world->Mesh().GetEdge(static_cast<std::uint32_t>(edge)).GetProperties();
  }
  // The first edge whose seam bits are as asked.
  int FindEdge(bool seam) {
    for (std::uint32_t e = 0; e < world->Mesh().GetEdgesNB(); ++e) {
      if (((EdgeFlags(int(e)) & kSeamBits) != 0) == seam) return int(e);
    }
    return -1;
  }
  // Writes the edge slot whatever the element mode is, so the polygon and island tests can place
  // the pointer on an edge too.
  void Hover(int edge) { world->Viewport().hovered[kEdgeMode] = edge; }
  void SetLiveCut(const CRef& value) { world->SetVar("Vars.LiveCut", value); }
  // Gives the child itself, so a test can ask its enable and value binders directly.
  CFeature& Child(int id) {
    return *world->App().GetFeatureToSet(TZRID_CUSTOM_SEAMS_UI)->GetFeatureToSet(id);
  }
};

TEST_F(CFeatureSeamsTest, CutTakesTheHoveredInnerEdgeAndTheLiveStepJoinsItAsOneUndoStep) {
  struct SCase {
    const char* name;
    CRef liveCut;
    std::vector<int> ids;
    const char* taskNames;
  };
  const SCase cases[] = {
      {"live cut off", NewVal(0), {TZRID_CMD_CUT}, "Cut"},
      {"live unfold", NewVal(1), {TZRID_CMD_CUT, TZRID_CMD_UNFOLD}, "Cut, Unfold"},
      {"live optimize", NewVal(2), {TZRID_CMD_CUT, TZRID_CMD_OPTIMIZE}, "Cut, Optimize"},
      {"a number of no mode acts as off", NewVal(5), {TZRID_CMD_CUT}, "Cut"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has cut the edge it found, so the mesh is loaded afresh and each case starts
    // without that seam.
    Load("suzanne_uv.obj");
    SetLiveCut(c.liveCut);
    const int edge = FindEdge(false);
    ASSERT_GE(edge, 0);
    Hover(edge);
    const int before = UndoPosition();
    world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_CUT_UI);

    ASSERT_EQ(world->IssuedIds(), c.ids);
    EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), "Edge");
    EXPECT_EQ(Parameters(0).GetIntsByPath("IDs"), std::vector<int>{edge});
    for (const SIssuedCommand& command : Issued()) {
      // The flag is expected on the cut even when no live step follows; a lone cut is posted as a
      // combination of one.
      EXPECT_EQ(command.postFlags, CApp::POST_COMBINE);
      EXPECT_TRUE(command.echo);
    }
    if (c.ids.size() > 1) {
      // The live step is told to work on what was just cut, so it needs the cut to come before it.
      EXPECT_TRUE(Parameters(1).GetBoolByPath("ProcessJustCut"));
      EXPECT_FALSE(Parameters(1).Exists("IDs")) << "the islands the cut touched";
    }
    EXPECT_FALSE(world->App().IsComboPending());
    // One step further even when two commands were issued, so a single undo takes back both the
    // cut and the live step.
    EXPECT_EQ(UndoPosition(), before + 1);
    EXPECT_EQ(world->App().GetLib().GetUndoTaskName(), c.taskNames);
    EXPECT_NE(EdgeFlags(edge) & kFrontier, 0u) << "the edge is a seam now";
  }
}

TEST_F(CFeatureSeamsTest, NothingIsSentForASeamUnderThePointerOrForNothingThere) {
  // With live unfold on, a live step sent without its cut would show up among the issued ids.
  SetLiveCut(NewVal(1));
  // The two cases are an edge that is already a seam and -1 for no edge at all.
  for (const int hovered : {FindEdge(true), -1}) {
    SCOPED_TRACE(hovered);
    Hover(hovered);
    const int before = UndoPosition();
    world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_CUT_UI);
    EXPECT_TRUE(world->IssuedIds().empty());
    // A pending combination left behind here would be carried into the next action.
    EXPECT_FALSE(world->App().IsComboPending());
    EXPECT_EQ(UndoPosition(), before);
    EXPECT_TRUE(world->Errors().empty());
  }
  // Weld is the other way round: an inner edge cannot be welded.
  Hover(FindEdge(false));
  world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_WELD_UI);
  EXPECT_TRUE(world->IssuedIds().empty());
}

TEST_F(CFeatureSeamsTest, WeldTakesTheHoveredSeamAndTheIslandWeldsNeverTakeIds) {
  const int seam = FindEdge(true);
  Hover(seam);
  world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_WELD_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_WELD});
  EXPECT_EQ(Parameters(0).GetStringByPath("Mode"), "All");
  EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), "Edge");
  EXPECT_EQ(Parameters(0).GetIntsByPath("IDs"), std::vector<int>{seam});

  struct SCase {
    int button;
    int elementMode;
    const char* mode;
    const char* primType;
  };
  // The pointer is not moved away from the seam after the weld above, so a button that used the
  // hovered edge would be caught by its ids. The last row shows that the primitive type follows
  // the element mode.
  const SCase cases[] = {{TZRID_WELD_SELF_ISLAND_UI, kEdgeMode, "SelfIslands", "Edge"},
                         {TZRID_WELD_ACROSS_ISLANDS_UI, kEdgeMode, "AcrossIslands", "Edge"},
                         {TZRID_WELD_SELF_ISLAND_UI, kIslandMode, "SelfIslands", "Island"}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.mode);
    world->SetElementMode(c.elementMode);
    world->Press(TZRID_CUSTOM_SEAMS_UI, c.button);
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_WELD});
    EXPECT_EQ(Parameters(0).GetStringByPath("Mode"), c.mode);
    EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), c.primType);
    EXPECT_FALSE(Parameters(0).Exists("IDs")) << "never the edge under the pointer";
  }
}

TEST_F(CFeatureSeamsTest, ASelectionIsCutByTypeAndIslandModeCutsOnlyTheHoveredEdge) {
  // Polygon mode: the selected triangles, no ids.
  world->SetElementMode(kPolygonMode);
  // Selects triangles 0 and 1 through the select command, replacing whatever was selected before.
  CVal select(CVal::TYPE_TABLE);
  select.Add("PrimType", NewVal("Triangle"));
  select.Add("IDs", NewVal(std::vector<int>{0, 1}));
  select.Add("List", NewVal(true));
  select.Add("Select", NewVal(true));
  select.Add("ResetBefore", NewVal(true));
  world->World().RunCommand(TZRID_CMD_SELECT, select);
  // An inner edge is hovered as well, so the missing ids below show that the selection wins over
  // the pointer.
  Hover(FindEdge(false));
  world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_CUT_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_CUT});
  EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), "Triangle");
  EXPECT_FALSE(Parameters(0).Exists("IDs"));

  // Island mode (the hotkey passes the disabled button): selected islands do
  // not count, the hovered inner edge does.
  world->SetElementMode(kIslandMode);
  world->SelectIslands({0});
  // Searched again because the cut above has changed the seam flags of some edges.
  const int inner = FindEdge(false);
  Hover(inner);
  world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_CUT_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_CUT});
  EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), "Edge");
  EXPECT_EQ(Parameters(0).GetIntsByPath("IDs"), std::vector<int>{inner});
}

TEST_F(CFeatureSeamsTest, CutIsEnabledInEdgeAndPolygonModesTheRestAlsoInIslandMode) {
  // Counts through the modes from point to island, so it relies on their constants being
  // consecutive.
  for (int mode = kPointMode; mode <= kIslandMode; ++mode) {
    world->SetElementMode(mode);
    EXPECT_EQ(Child(TZRID_CUT_UI).m_enableBinder->GetBool(),
              mode == kEdgeMode || mode == kPolygonMode);
    for (const int id :
         {TZRID_LIVE_CUT_DISABLED_UI, TZRID_LIVE_CUT_UNFOLD_UI, TZRID_LIVE_CUT_OPTIMIZE_UI,
          TZRID_WELD_UI, TZRID_WELD_SELF_ISLAND_UI, TZRID_WELD_ACROSS_ISLANDS_UI}) {
      EXPECT_EQ(Child(id).m_enableBinder->GetBool(), mode != kPointMode) << id << " " << mode;
    }
  }
  // A radio writes its reference value.
  world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_LIVE_CUT_OPTIMIZE_UI);
  // The same 2 that makes a cut go on to an optimize in the live-cut cases.
  EXPECT_EQ(world->App().GetIntByPath("Vars.LiveCut"), 2);
  EXPECT_TRUE(world->IssuedIds().empty() || world->IssuedIds() == std::vector<int>{13})
      << "only the set command of the radio's value";
  EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
  EXPECT_TRUE(Child(TZRID_LIVE_CUT_OPTIMIZE_UI).m_valueBinder->GetBool());
  // The radios share one variable, so choosing one of them switches the others off without a
  // further write.
  EXPECT_FALSE(Child(TZRID_LIVE_CUT_UNFOLD_UI).m_valueBinder->GetBool());
}

TEST_F(CFeatureSeamsTest, AFailureAfterTheCutWasCollectedDropsItAndPostsNothing) {
  const int edge = FindEdge(false);
  Hover(edge);
  // As a script may store it: a text where the live-cut mode is read.
  world->App().Add("Vars.LiveCut", NewVal("1"));
  const int before = UndoPosition();
  world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_CUT_UI);
  // The record keeps a command from the moment it is issued, so the cut is listed although it
  // never ran. The unchanged undo position and edge flags below show that.
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_CUT}) << "the cut was collected";
  EXPECT_FALSE(world->App().IsComboPending()) << "and dropped";
  EXPECT_EQ(UndoPosition(), before);
  EXPECT_EQ(EdgeFlags(edge) & kFrontier, 0u);
  ASSERT_EQ(world->Errors().size(), 1u);

  // The next action carries nothing stale.
  world->App().Add("Vars.LiveCut", NewVal(0));
  world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_WELD_SELF_ISLAND_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_WELD});
  // Had the dropped cut still been waiting, it would have been combined with this weld and named
  // in its undo step.
  EXPECT_EQ(world->App().GetLib().GetUndoTaskName().find("Cut"), std::string::npos);
}

TEST_F(CFeatureSeamsTest, LiveUnfoldAfterCuttingAnInnerEdgeOfSpotUnfoldsItsIslandAgain) {
  Load("spot_quadrangulated.obj");
  SetLiveCut(NewVal(1));
  const int edge = FindEdge(false);
  ASSERT_GE(edge, 0);
  // Copies of the positions, taken before the press because the mesh itself is about to change.
  std::vector<NTZR::CVector3> before;
  for (std::uint32_t v = 0; v < world->Mesh().GetVertsNB(); ++v) {
    before.push_back(world->Mesh().GetVert(v).GetUVW());
  }
  Hover(edge);
  world->Press(TZRID_CUSTOM_SEAMS_UI, TZRID_CUT_UI);
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_CUT, TZRID_CMD_UNFOLD}));
  EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
  EXPECT_NE(EdgeFlags(edge) & kFrontier, 0u) << "the edge is a frontier";
  EXPECT_EQ(world->App().GetLib().GetUndoTaskName(), "Cut, Unfold");
  std::size_t moved = 0;
  // Cutting can split vertices and so change their number, which is why the loop stops at the
  // smaller of the two counts.
  for (std::uint32_t v = 0; v < before.size() && v < world->Mesh().GetVertsNB(); ++v) {
    // Any difference counts as a move. The test asks whether the island was unfolded again, not
    // where its vertices ended up.
    if (!(world->Mesh().GetVert(v).GetUVW() == before[v])) ++moved;
  }
  EXPECT_GT(moved, 0u) << "the cut island was unfolded again";
}

}  // namespace
