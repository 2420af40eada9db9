/*
 * Checks what the packing properties panel shows for a selection, which requests its buttons and
 * fields send, and which lines its outline widget draws around locked islands. Edits go through
 * the fixture's press and type helpers, which end with a refresh, so the binders and texts read
 * afterwards belong to the new state. Results are then compared at three levels: the request, the
 * value stored in the mesh and the panel's own value, with the undo position showing that one
 * click is one step. For the outline, free helpers derive the expected segments from the triangles
 * and sort them, so they can be compared with the drawn ones whatever their order.
 */
#include "layoutpanels/CFeaturePackProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRGLWidget.h"
#include "feature/CTZRPanel.h"
#include "feature/FeatureIds.h"
#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/valuedescription.h"
#include "value/cmatrix3.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NValueTest::Table;
using P = CFeaturePackProperties;

// The merging policy of requests that take a property away from an element. After such a request
// the element stores no value of its own and inherits again.
constexpr int kUnsetPolicy = 524306;
// A path from the mesh's root. DefineGroup creates the group there, and the tests read its stored
// values below it.
constexpr const char* kGroup = "RootGroup.Children.G";

// The packing properties panel of the program's registry on suzanne_uv.obj
// with its UVs, its window built in a titled panel as the main frame builds
// it.
class CFeaturePackPropertiesTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeaturePackPropertiesTest() : CPanelWorldTest("suzanne_uv.obj") {}
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    // Island 3 is the highest index the tests name, so at least four islands are needed.
    ASSERT_GT(world->Mesh().GetIslandsNB(), 3u);
    BuildInTitledPanel(P::FEATURE_ID, "Packing Properties");
  }

  // The cast to a reference throws std::bad_cast if the registry holds another type under this id.
  P& Panel() { return dynamic_cast<P&>(*world->App().GetFeatureToSet(P::FEATURE_ID)); }
  CFeature& Child(int id) { return *Panel().GetFeatureToSet(id); }
  // The refresh after a request, then the controls from the new values.
  void Refresh() {
    Panel().OnDataChanged(NTZR::NewValOfType(CVal::TYPE_TABLE));
    world->App().UpdateUIRecursive();
  }
  // This and the next two helpers ask the child's binders, whereas FieldText reads what the window
  // displays. The text is only as new as the last update of the controls.
  bool IsOn(int id) { return Child(id).m_valueBinder->GetBool(); }
  bool IsEnabled(int id) { return Child(id).m_enableBinder->GetBool(); }
  double FreeValue(int id) { return Child(id).m_valueBinder->GetDouble(); }
  // Casting to the common number base lets one helper read the integer fields, such as the
  // resolution, and the real ones, such as the rotation step.
  wxString FieldText(int id) {
    return dynamic_cast<CTZRCtrlNumberBase&>(*titled->FindWindow(id)).GetTextControl()->GetValue();
  }
  const CVal& Parameters(std::size_t i) { return *world->App().issued.at(i).parameters; }
  int UndoPosition() { return world->App().GetLib().GetUndoPosition(); }

  // A click, then the refresh it is followed by.
  void Press(int id) {
    world->Press(P::FEATURE_ID, id);
    Refresh();
  }
  // Hands the event to the child's handler directly, without the world's Press. That is why it
  // empties the command record beforehand and collects the world's results before the refresh.
  void TypeInteger(int id, int value) {
    world->App().issued.clear();
    wxSpinEvent event(wxEVT_SPINCTRL, id);
    event.SetValue(value);
    Child(id).OnSpinEvent(event);
    world->World().CollectUntilReady();
    Refresh();
  }
  // The counterpart of TypeInteger for real numbers. It passes the value on unchecked, which lets
  // a test send FLT_MAX, the mark of a mixed field.
  void TypeReal(int id, double value) {
    world->App().issued.clear();
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, id, value);
    Child(id).OnSpinDoubleEvent(event);
    world->World().CollectUntilReady();
    Refresh();
  }
  // The list is the whole selection and not an addition to it: passing {2} after all islands
  // leaves only island 2 selected.
  void SelectIslandsInIslandMode(const std::vector<int>& islands) {
    world->SetElementMode(kIslandMode);
    world->SelectIslands(islands);
    Refresh();
  }
  // An island group "G" of the root holding the islands, selected or not.
  void DefineGroup(const std::vector<int>& islands, bool selected) {
    // The group is made by a command, but its selected flag is then written as a variable, false
    // as well as true, so the state does not depend on what the command leaves behind.
    world->World().RunCommand(TZRID_CMD_ISLAND_GROUPS, *Table({{"GroupPath", NewVal(kGroup)},
                                                               {"IslandIDs", NewVal(islands)},
                                                               {"IDsTransfer", NewVal(true)}}));
    // This ends only the helper, so callers need ASSERT_NO_FATAL_FAILURE around it.
    ASSERT_TRUE(world->Mesh().Exists(kGroup));
    world->SetVar(std::string("Lib.Mesh.") + kGroup + ".TopoStable.Selected", NewVal(selected));
    Refresh();
  }
  // Fetched anew for each check and not kept, because a command such as a cut rebuilds the
  // islands. The TopoStable node must exist, as the pointer to it is dereferenced.
  const CVal& IslandTopoStable(int island) {
    return *world->Mesh().GetIsland(static_cast<std::uint32_t>(island)).GetNode("TopoStable");
  }
};

// The help page lists the children in this order: the orientation
// children come before the outline and stacking ones.
TEST_F(CFeaturePackPropertiesTest, ChildrenAreRegisteredInTheirOrder) {
  std::vector<int> ids;
  for (const CFeature* child : Panel().GetChildrenInRegistrationOrder()) ids.push_back(child->m_id);
  // The ids do not rise steadily: 81 to 85 stand before 75, and 91 before 80. The list is compared
  // as a whole, so a new child needs its id inserted here at the place where it is registered.
  const std::vector<int> expected = {81,  82,  83,  84,  85,  75,  76,  77,  78,  79,  91,  80,
                                     92,  98,  95,  96,  99,  100, 120, 119, 122, 101, 102, 103,
                                     104, 105, 106, 107, 108, 111, 112, 113, 114, 115, 118, 109,
                                     116, 110, 117, 126, 127, 128, 123, 124, 125};
  EXPECT_EQ(ids, expected);
}

TEST_F(CFeaturePackPropertiesTest, NothingSelectedShowsTheGlobalValues) {
  Refresh();
  EXPECT_EQ(titled->GetTitle(), "Packing Properties [Global]");
  EXPECT_EQ(Panel().GetIntByPath("Resolution"), 200);
  EXPECT_EQ(FieldText(TZRID_PACK_ALGO_REZ_UI), "200");
  EXPECT_TRUE(IsOn(TZRID_PACK_ALGO_REZ_NORMAL_UI));
  EXPECT_EQ(Panel().GetIntByPath("Mutations"), 1);
  EXPECT_TRUE(IsOn(TZRID_PACK_MUTATIONS_1_UI));
  // The vertical and the unset buttons are both on: one shows the value in force, the other that
  // it is not set by a selected element.
  EXPECT_EQ(Panel().GetIntByPath("RotState"), 2);
  EXPECT_TRUE(IsOn(TZRID_PACK_PROPERTIES_ROTATE_VERTICAL_UI));
  EXPECT_TRUE(IsOn(TZRID_PACK_PROPERTIES_ROTATE_UNSET_UI)) << "vertical, inherited";
  EXPECT_EQ(Panel().GetDoubleByPath("Rotate.Step"), 0.0);
  EXPECT_TRUE(IsOn(TZRID_PACK_PROPERTIES_STEP_ROT_OFF_UI));
  EXPECT_EQ(FreeValue(TZRID_PACK_PROPERTIES_MIN_ROT_UI), 0.0);
  EXPECT_EQ(FreeValue(TZRID_PACK_PROPERTIES_MAX_ROT_UI), 180.0);
  for (const int unset :
       {TZRID_PACK_PROPERTIES_STEP_ROT_UNSET_UI, TZRID_PACK_PROPERTIES_MIN_ROT_UNSET_UI,
        TZRID_PACK_PROPERTIES_MAX_ROT_UNSET_UI}) {
    EXPECT_TRUE(IsOn(unset)) << unset;
  }
  // With nothing selected the state is 0. Further tests expect 1 when all selected elements are
  // locked and -2 when they differ.
  EXPECT_EQ(Panel().GetIntByPath("LockState"), 0);
  // Lock, outline and stacking need a selection; the global toggles none.
  for (const int id :
       {TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI, TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI,
        TZRID_PACK_PROPERTIES_STACKED_ENABLED_UI})
    EXPECT_FALSE(IsEnabled(id)) << id;
  for (const int id : {TZRID_PACK_RECURSIVE_UI, TZRID_PACK_AUTO_FIT_UI, TZRID_PACK_ALGO_REZ_UI,
                       TZRID_PACK_PROPERTIES_ROTATE_OFF_UI}) {
    EXPECT_TRUE(IsEnabled(id)) << id;
  }
  EXPECT_FALSE(IsEnabled(TZRID_PACK_PROPERTIES_DENSITY_PICK))
      << "only while the scaling matches a given density";
  // This choice is stored in the application's preferences, not in the mesh, and it is what
  // enables the density field and its pick button.
  Press(TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_USER_SPECIFIED_UI);
  EXPECT_EQ(world->App().GetIntByPath("Prefs.PackOptions.__ScalingMode"), 6);
  EXPECT_TRUE(IsOn(TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_USER_SPECIFIED_UI));
  EXPECT_FALSE(IsOn(TZRID_PACK_PROPERTIES_SCALE_OFF_UI));
  EXPECT_TRUE(IsEnabled(TZRID_PACK_PROPERTIES_DENSITY_PICK));
  EXPECT_TRUE(IsEnabled(TZRID_PACK_PROPERTIES_DENSITY));
}

TEST_F(CFeaturePackPropertiesTest, DifferingValuesShowAsMixed) {
  SelectIslandsInIslandMode({0});
  // Only island 0 gets a lock and a step of its own. Island 1 keeps none, so selecting both gives
  // differing values.
  Press(TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI);
  TypeReal(TZRID_PACK_PROPERTIES_STEP_ROT_UI, 45.0);
  // Fatal, because the mixed state below means nothing unless island 0 really stores both values.
  ASSERT_TRUE(IslandTopoStable(0).GetBoolByPath("Pack.Locked"));
  ASSERT_EQ(IslandTopoStable(0).GetDoubleByPath("Pack.Rotate.Step"), 45.0);

  SelectIslandsInIslandMode({0, 1});
  EXPECT_EQ(titled->GetTitle(), "Packing Properties [2 islands] [0 groups]");
  EXPECT_EQ(Panel().GetIntByPath("LockState"), -2) << "one locked, one inheriting";
  EXPECT_TRUE(IsOn(TZRID_PACK_PROPERTIES_LOCK_MIXED_UI));
  EXPECT_FALSE(IsOn(TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI));
  EXPECT_FALSE(IsOn(TZRID_PACK_PROPERTIES_LOCK_DISABLED_UI));
  // For real numbers the mixed state is FLT_MAX, shown as "(?)". It equals no preset, so none of
  // the step buttons may be lit, the unset one included.
  EXPECT_EQ(Panel().GetDoubleByPath("Rotate.Step"), static_cast<double>(FLT_MAX));
  EXPECT_EQ(FieldText(TZRID_PACK_PROPERTIES_STEP_ROT_UI), "(?)");
  for (const int preset :
       {TZRID_PACK_PROPERTIES_STEP_ROT_OFF_UI, TZRID_PACK_PROPERTIES_STEP_ROT_45_UI,
        TZRID_PACK_PROPERTIES_STEP_ROT_90_UI, TZRID_PACK_PROPERTIES_STEP_ROT_180_UI,
        TZRID_PACK_PROPERTIES_STEP_ROT_UNSET_UI}) {
    EXPECT_FALSE(IsOn(preset)) << preset;
  }
  // Islands own no resolution, mutations or scaling.
  for (const int id : {TZRID_PACK_ALGO_REZ_UI, TZRID_PACK_ALGO_REZ_HIGH_UI, TZRID_PACK_MUTATIONS_UI,
                       TZRID_PACK_PROPERTIES_SCALE_OFF_UI}) {
    EXPECT_FALSE(IsEnabled(id)) << id;
  }
  EXPECT_TRUE(IsEnabled(TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI));
  EXPECT_TRUE(IsEnabled(TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI));
  EXPECT_FALSE(IsEnabled(TZRID_PACK_PROPERTIES_STACKED_ENABLED_UI)) << "stacking is a group's";

  // In edge mode the islands do not count for the title nor for the lock.
  world->SetElementMode(kEdgeMode);
  Refresh();
  EXPECT_EQ(titled->GetTitle(), "Packing Properties [Global]");
  EXPECT_FALSE(IsEnabled(TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI));
}

// What each click sends, and that it is one undo step.
TEST_F(CFeaturePackPropertiesTest, LockAndUnlockSetOrRemoveTheElementsOwnValue) {
  // The selected group makes each lock click act on two kinds of element, an island and a group,
  // and so send two requests.
  ASSERT_NO_FATAL_FAILURE(DefineGroup({3}, true));
  SelectIslandsInIslandMode({2});
  int before = UndoPosition();
  Press(TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI);
  ASSERT_EQ(world->IssuedIds(),
            (std::vector<int>{TZRID_CMD_ISLAND_PROPERTIES, TZRID_CMD_ISLAND_GROUPS}));
  EXPECT_EQ(Parameters(0).GetIntsByPath("IslandIDs"), std::vector<int>{2});
  EXPECT_TRUE(Parameters(0).GetBoolByPath("Properties.Pack.Locked"));
  EXPECT_EQ(Parameters(1).GetStringsByPath("GroupPaths"), std::vector<std::string>{kGroup});
  // Two commands but one step. If each were a step of its own, a single undo would give back only
  // half of the click.
  EXPECT_EQ(UndoPosition(), before + 1) << "both requests are one undo step";
  EXPECT_TRUE(IslandTopoStable(2).GetBoolByPath("Pack.Locked"));
  EXPECT_TRUE(world->Mesh().GetBoolByPath(std::string(kGroup) + ".TopoStable.Pack.Locked"));
  EXPECT_EQ(Panel().GetIntByPath("LockState"), 1);

  // Read again, since the lock click has already moved the position by one.
  before = UndoPosition();
  Press(TZRID_PACK_PROPERTIES_LOCK_DISABLED_UI);
  ASSERT_EQ(world->IssuedIds(),
            (std::vector<int>{TZRID_CMD_ISLAND_PROPERTIES, TZRID_CMD_ISLAND_GROUPS}));
  // Unlocking differs by kind. The island's own value is removed, so Exists is false afterwards;
  // the group keeps a stored false, which is why it is read with GetBoolByPath.
  EXPECT_EQ(Parameters(0).GetIntByPath("MergingPolicy"), kUnsetPolicy) << "the island inherits";
  EXPECT_NE(Parameters(1).GetIntByPath("MergingPolicy"), kUnsetPolicy) << "the group stores false";
  EXPECT_FALSE(IslandTopoStable(2).Exists("Pack.Locked"));
  EXPECT_FALSE(world->Mesh().GetBoolByPath(std::string(kGroup) + ".TopoStable.Pack.Locked"));
  EXPECT_EQ(UndoPosition(), before + 1);

  world->World().RunCommand(TZRID_CMD_UNDO, *NTZR::NewValOfType(CVal::TYPE_NONE));
  EXPECT_TRUE(IslandTopoStable(2).GetBoolByPath("Pack.Locked")) << "one undo takes both back";
  EXPECT_TRUE(world->Mesh().GetBoolByPath(std::string(kGroup) + ".TopoStable.Pack.Locked"));
}

TEST_F(CFeaturePackPropertiesTest, GlobalEditsAndTogglesThatSendNothing) {
  const std::string root = "RootGroup.TopoStable.Pack.";
  Refresh();
  // The second round presses a button that is already lit. It must send the same request and add
  // an undo step again, not switch the resolution off.
  for (int click = 0; click < 2; ++click) {
    SCOPED_TRACE(click == 0 ? "off" : "already on");
    const int before = UndoPosition();
    Press(TZRID_PACK_ALGO_REZ_HIGH_UI);
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_ISLAND_GROUPS});
    EXPECT_EQ(Parameters(0).GetStringsByPath("GroupPaths"), std::vector<std::string>{"RootGroup"});
    EXPECT_EQ(Parameters(0).GetIntByPath("Properties.Pack.Resolution"), 500);
    EXPECT_EQ(world->Mesh().GetIntByPath(root + "Resolution"), 500);
    EXPECT_EQ(UndoPosition(), before + 1);
    EXPECT_TRUE(IsOn(TZRID_PACK_ALGO_REZ_HIGH_UI));
  }
  TypeInteger(TZRID_PACK_MUTATIONS_UI, 7);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_ISLAND_GROUPS});
  // The mesh stores the count under "MaxMutations", while the panel publishes it as "Mutations".
  EXPECT_EQ(world->Mesh().GetIntByPath(root + "MaxMutations"), 7);

  // "Global" names no group: the root keeps its global pre-orientation.
  Press(TZRID_PACK_PROPERTIES_ROTATE_UNSET_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_ISLAND_GROUPS});
  // The request goes out but names no group, so it changes nothing: the root's mode is still 2.
  // The horizontal button next names "RootGroup" and does change it, to 1.
  EXPECT_FALSE(Parameters(0).Exists("GroupPaths"));
  EXPECT_EQ(Parameters(0).GetIntByPath("MergingPolicy"), kUnsetPolicy);
  EXPECT_EQ(world->Mesh().GetIntByPath(root + "Rotate.Mode"), 2);
  Press(TZRID_PACK_PROPERTIES_ROTATE_HORIZONTAL_UI);
  EXPECT_EQ(Parameters(0).GetStringsByPath("GroupPaths"), std::vector<std::string>{"RootGroup"});
  EXPECT_EQ(world->Mesh().GetIntByPath(root + "Rotate.Mode"), 1);

  // The mixed buttons only display a state. A click must send no command, leave no combo pending
  // and add no undo step.
  for (const int mixed :
       {TZRID_PACK_PROPERTIES_LOCK_MIXED_UI, TZRID_PACK_PROPERTIES_ROTATE_MIXED_UI,
        TZRID_PACK_PROPERTIES_BBOX_MODE_MIXED_UI, TZRID_PACK_PROPERTIES_STACKED_MIXED_UI}) {
    const int before = UndoPosition();
    world->Press(P::FEATURE_ID, mixed);
    EXPECT_TRUE(world->IssuedIds().empty()) << mixed;
    EXPECT_FALSE(world->App().IsComboPending());
    EXPECT_EQ(UndoPosition(), before);
  }
}

// The angles count the islands selected in any element mode and always send
// both requests, whatever lists are empty.
TEST_F(CFeaturePackPropertiesTest, AnglesOfIslandsSelectedInEdgeMode) {
  // The islands are selected before the switch to edge mode, so the panel has to find them
  // although the mode is not the island one.
  world->SelectIslands({1});
  world->SetElementMode(kEdgeMode);
  const int before = UndoPosition();
  TypeReal(TZRID_PACK_PROPERTIES_MIN_ROT_UI, 30.0);
  ASSERT_EQ(world->IssuedIds(),
            (std::vector<int>{TZRID_CMD_ISLAND_PROPERTIES, TZRID_CMD_ISLAND_GROUPS}));
  EXPECT_EQ(Parameters(0).GetIntsByPath("IslandIDs"), std::vector<int>{1});
  // The group request is sent even though its list is empty. Both requests still make up one undo
  // step.
  EXPECT_TRUE(Parameters(1).GetStringsByPath("GroupPaths").empty());
  EXPECT_EQ(UndoPosition(), before + 1);
  EXPECT_EQ(IslandTopoStable(1).GetDoubleByPath("Pack.Rotate.Min"), 30.0);

  SelectIslandsInIslandMode({1});
  EXPECT_EQ(FreeValue(TZRID_PACK_PROPERTIES_MIN_ROT_UI), 30.0);
  EXPECT_FALSE(IsOn(TZRID_PACK_PROPERTIES_MIN_ROT_UNSET_UI));
  Press(TZRID_PACK_PROPERTIES_MIN_ROT_UNSET_UI);
  // The value must be gone and not merely set to 0: the field would read 0.0 in both cases, but
  // only a missing value lights the unset button.
  EXPECT_FALSE(IslandTopoStable(1).Exists("Pack.Rotate.Min")) << "back to the global minimum";
  EXPECT_TRUE(IsOn(TZRID_PACK_PROPERTIES_MIN_ROT_UNSET_UI));
  EXPECT_EQ(FreeValue(TZRID_PACK_PROPERTIES_MIN_ROT_UI), 0.0);

  // "(?)" sent back from a mixed field is no angle.
  TypeReal(TZRID_PACK_PROPERTIES_STEP_ROT_UI, static_cast<double>(FLT_MAX));
  EXPECT_TRUE(world->IssuedIds().empty());
}

TEST_F(CFeaturePackPropertiesTest, PickedDensityIsTheSelectionsAreaRatio) {
  SelectIslandsInIslandMode({0});
  // The density is the square root of the area ratio, sqrt(9 / 4) = 1.5. The areas are written
  // into the island directly, so the result does not depend on the model.
  world->Mesh().GetIsland(0).Add("AreaUV", NewVal(9.0));
  world->Mesh().GetIsland(0).Add("Area3D", NewVal(4.0));
  world->Press(P::FEATURE_ID, TZRID_PACK_PROPERTIES_DENSITY_PICK);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
  EXPECT_EQ(world->App().GetDoubleByPath("Vars.PackingTexelDensity"), 1.5);
}

// A segment as two UV points in a fixed order, for comparing outlines.
using Segment = std::pair<std::array<float, 2>, std::array<float, 2>>;

// Both ends are narrowed to float because the drawn points come from a float buffer; in double
// precision equal points could compare as different. The smaller point goes first, x before y, so
// (0.5, 0)-(0.25, 1) and its reverse both give (0.25, 1)-(0.5, 0).
Segment MakeSegment(const NTZR::CVector3& a, const NTZR::CVector3& b) {
  std::array<float, 2> p = {static_cast<float>(a.x), static_cast<float>(a.y)};
  std::array<float, 2> q = {static_cast<float>(b.x), static_cast<float>(b.y)};
  return p < q ? Segment{p, q} : Segment{q, p};
}

// The island's outline found from its triangles: the edges that exactly one
// triangle of the real surface (no hole fill) uses.
std::vector<Segment> OutlineFromTriangles(const NTZR::CMultiMeshUV& mesh,
                                          const NTZR::CSubMesh& island) {
  // Counts the uses of each edge. Two triangles that share an edge have five edges between them:
  // the shared one is counted twice and dropped, and the other four form the outline.
  std::map<std::uint32_t, int> uses;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const NTZR::CTriUV& triangle = island.GetTri(t);
    // Triangles that fill a hole would give its edges a second use, and the hole's border would
    // vanish from the expected outline.
    if (triangle.HasProperty(NTZR::CTriUV::PROPERTY_FILLIN)) continue;
    for (std::uint32_t k = 0; k < 3; ++k) ++uses[triangle.GetEdgeID(k)];
  }
  std::vector<Segment> segments;
  for (const auto& [edge, count] : uses) {
    if (count != 1) continue;
    const NTZR::CEdgeUV& e = mesh.GetEdge(edge);
    segments.push_back(MakeSegment(e.GetVert(0).GetUVW(), e.GetVert(1).GetUVW()));
  }
  // Sorted because the drawable may hold its lines in another order. Duplicates stay, so a line
  // drawn twice is noticed.
  std::sort(segments.begin(), segments.end());
  return segments;
}

// The lines the outline drawable holds.
std::vector<Segment> DrawnSegments(const CTZRGLWidget::CGLDrawable& drawable) {
  const CVBO<float>& points = drawable.m_primSet.GetPositionsUV();
  std::vector<Segment> segments;
  // A line takes six floats, three for each end, so 12 floats give the starts 0 and 6. Adding to
  // i, rather than subtracting from the size, keeps the unsigned test right for an empty buffer,
  // which gives no segments.
  for (std::uint32_t i = 0; i + 6 <= points.GetSize(); i += 6) {
    segments.push_back(MakeSegment({points[i], points[i + 1], points[i + 2]},
                                   {points[i + 3], points[i + 4], points[i + 5]}));
  }
  std::sort(segments.begin(), segments.end());
  return segments;
}

TEST_F(CFeaturePackPropertiesTest, OutlineHoldsTheBordersOfTheVisibleLockedIslandsOnly) {
  const CTZRGLWidget& widget = Panel().GetOutlineWidget();
  EXPECT_EQ(widget.GetRenderPasses(), std::vector<unsigned>{P::kOutlinePass});
  EXPECT_TRUE(widget.GetPickPasses().empty());
  Refresh();
  ASSERT_EQ(widget.GetDrawables().size(), 1u);
  // This reference is used to the end of the test, so it relies on the refreshes filling the same
  // drawable again instead of replacing it.
  const CTZRGLWidget::CGLDrawable& outline = widget.GetDrawables().front();
  EXPECT_EQ(outline.m_primSet.GetCount(), 0u) << "no island is locked";
  EXPECT_TRUE(widget.GetPickDrawables().empty()) << "not pickable";

  SelectIslandsInIslandMode({2});
  Press(TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI);
  ASSERT_EQ(widget.GetDrawables().size(), 1u);
  // Worked out from the triangles alone, independently of the code that builds the outline.
  const std::vector<Segment> expected =
      OutlineFromTriangles(world->Mesh(), world->Mesh().GetIsland(2));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DrawnSegments(outline), expected);
  EXPECT_EQ(outline.m_primSet.GetKind(), 2);
  // The count is in lines, not in points or floats.
  EXPECT_EQ(outline.m_primSet.GetCount(), expected.size());
  EXPECT_EQ(outline.m_style.m_colour, (CTZRGLWidget::RGBA{0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(outline.m_style.m_size, 3.0f);

  // Every island locked: islands with one frontier loop and islands with
  // holes alike.
  std::vector<int> all;
  std::vector<Segment> borders;
  int islandsWithHoles = 0;
  for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) {
    all.push_back(static_cast<int>(i));
    const NTZR::CSubMesh& island = world->Mesh().GetIsland(i);
    // The outer border counts as one opening, so more than one means that the island has a hole.
    if (island.GetOpeningEdgeSubIDs().size() > 1) ++islandsWithHoles;
    const std::vector<Segment> own = OutlineFromTriangles(world->Mesh(), island);
    borders.insert(borders.end(), own.begin(), own.end());
  }
  // Each island's part was sorted by itself; joined together they need sorting again to match
  // DrawnSegments.
  std::sort(borders.begin(), borders.end());
  SelectIslandsInIslandMode(all);
  Press(TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI);
  // The model must have islands of both kinds, or the comparison would cover only one of them.
  ASSERT_GT(islandsWithHoles, 0);
  ASSERT_LT(islandsWithHoles, static_cast<int>(all.size()));
  EXPECT_EQ(DrawnSegments(outline), borders);
  SelectIslandsInIslandMode({2});

  Press(TZRID_PACK_PROPERTIES_LOCK_DISABLED_UI);
  // The borders were appended island by island, so taking island 2 away lowers the count by
  // exactly its own segments. With borders of 10, 6 and 8 lines, dropping the 6 leaves 18.
  const std::size_t others = borders.size() - expected.size();
  EXPECT_EQ(outline.m_primSet.GetCount(), others) << "the island inherits no lock";
  // Island 3 stays locked and only its visibility changes, so its lines must go for that reason
  // alone.
  world->Mesh().GetIsland(3).ClearProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
  Refresh();
  EXPECT_EQ(outline.m_primSet.GetCount(),
            others - OutlineFromTriangles(world->Mesh(), world->Mesh().GetIsland(3)).size())
      << "a hidden island shows no outline";
  // The flag was changed on the mesh itself and not by a command, so it is put back by hand.
  world->Mesh().GetIsland(3).SetProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
}

// The borders of every visible island that is locked on its own, as the
// outline should draw them.
std::vector<Segment> LockedBorders(const NTZR::CMultiMeshUV& mesh) {
  std::vector<Segment> borders;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    if (!island.HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE)) continue;
    // An island that was never locked, or was unlocked again, has no such value, so its existence
    // is tested before it is read. A lock inherited from a group does not count here.
    if (!island.Exists("TopoStable.Pack.Locked")) continue;
    if (!island.GetBoolByPath("TopoStable.Pack.Locked")) continue;
    const std::vector<Segment> own = OutlineFromTriangles(mesh, island);
    borders.insert(borders.end(), own.begin(), own.end());
  }
  std::sort(borders.begin(), borders.end());
  return borders;
}

// An edge between two triangles of the island that ends on its border:
// cutting it notches the border. -1 when there is none.
int NotchingEdge(const NTZR::CSubMesh& island) {
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = island.GetEdge(e);
    // Border edges have nothing to cut apart, and edges inside a polygon are passed over as well.
    if (edge.IsFrontier() || edge.HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
    // The vertex ids are those of the mesh, while IsVertInterior expects the island's own
    // numbering, hence the conversion. One end on the border is enough; an edge with both ends
    // inside would leave the border as it is.
    const bool interiorEnds = island.IsVertInterior(island.GetVertSubID(edge.GetVertID(0))) &&
                              island.IsVertInterior(island.GetVertSubID(edge.GetVertID(1)));
    if (!interiorEnds) return static_cast<int>(edge.GetID());
  }
  return -1;
}

// The outline is kept from one refresh to the next: each change below moves
// the locked island's lines, and each must show. A cut rebuilds the islands,
// each with a fresh UV marker: after two cuts the island has the stamp it
// had after the first, though not its border.
TEST_F(CFeaturePackPropertiesTest, OutlineFollowsCutsMovesAndTheirUndo) {
  SelectIslandsInIslandMode({2});
  Press(TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI);
  const CTZRGLWidget::CGLDrawable& outline = Panel().GetOutlineWidget().GetDrawables().front();
  const std::vector<Segment> locked = DrawnSegments(outline);
  ASSERT_EQ(locked, LockedBorders(world->Mesh()));
  // The buffer's version shows whether the points were written again, which comparing the segments
  // could not tell, as they would be equal either way.
  const std::uint64_t drawn = outline.m_primSet.GetPositionsUV().GetVersion();
  Refresh();
  EXPECT_EQ(outline.m_primSet.GetPositionsUV().GetVersion(), drawn)
      << "nothing changed: nothing drawn or uploaded again";

  // The errors are checked before the refresh, so a failed command is reported as such and not as
  // a wrong outline. The ASSERT returns from the lambda only, which is possible because it returns
  // void.
  const auto runAndRefresh = [&](int command, const CVal& parameters) {
    world->World().RunCommand(command, parameters);
    ASSERT_TRUE(world->Errors().empty()) << world->Errors().front();
    Refresh();
  };
  const auto notchIsland = [&] {
    // Looked up anew for each cut, because the first one changes the island's edges and its
    // border.
    const int edge = NotchingEdge(world->Mesh().GetIsland(2));
    ASSERT_GE(edge, 0);
    runAndRefresh(TZRID_CMD_CUT,
                  *Table({{"PrimType", NewVal("Edge")}, {"IDs", NewVal(std::vector<int>{edge})}}));
    ASSERT_TRUE(IslandTopoStable(2).GetBoolByPath("Pack.Locked")) << "the lock survives the cut";
  };
  const CVal undo(CVal::TYPE_NONE);
  ASSERT_NO_FATAL_FAILURE(notchIsland());
  const std::vector<Segment> notched = LockedBorders(world->Mesh());
  // Makes sure that the cut really moved the border. Otherwise an outline that was never redrawn
  // would pass the next check too.
  EXPECT_NE(notched, locked);
  EXPECT_EQ(DrawnSegments(outline), notched) << "after a cut";
  ASSERT_NO_FATAL_FAILURE(notchIsland());
  EXPECT_NE(LockedBorders(world->Mesh()), notched);
  EXPECT_EQ(DrawnSegments(outline), LockedBorders(world->Mesh())) << "after a second cut";
  // The first undo must bring back the outline with one notch and the second the uncut one, so a
  // step that is skipped or drawn late shows up.
  runAndRefresh(TZRID_CMD_UNDO, undo);
  EXPECT_EQ(DrawnSegments(outline), notched) << "after an undo of a cut";
  runAndRefresh(TZRID_CMD_UNDO, undo);
  EXPECT_EQ(DrawnSegments(outline), locked) << "after both undos";

  NTZR::CMatrix3 shift;
  shift.SetIdentity();
  // The entry in the first row and third column moves u: a point (0.5, 0.5) goes to (0.75, 0.5).
  // Shape and topology stay the same, so only the positions can tell the outline that it is out of
  // date.
  shift(0, 2) = 0.25;
  // Works on the island selection, which is still island 2, the locked one.
  runAndRefresh(TZRID_CMD_MOVE, *Table({{"PrimType", NewVal("Island")},
                                        {"Mode", NewVal("Transform")},
                                        {"Transform", NewVal(shift)},
                                        {"UseIslandSelection", NewVal(true)}}));
  const std::vector<Segment> moved = LockedBorders(world->Mesh());
  EXPECT_NE(moved, locked);
  EXPECT_EQ(DrawnSegments(outline), moved) << "after the move";
  runAndRefresh(TZRID_CMD_UNDO, undo);
  EXPECT_EQ(DrawnSegments(outline), locked) << "after the move's undo";
}

}  // namespace
