/*
 * Checks the edit-mode toolbar in two ways. The first fixture presses its controls, or sends them
 * events directly, and reads back the variables they write and the state their binders report. The
 * second builds the toolbar in a shown frame and compares the screen positions of the edit buttons
 * with one and with two columns. Both look the toolbar up in the application's registry by its
 * feature id.
 */
#include "toolpanels/CFeatureEditModeToolBar.h"
#include "feature/FeatureIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>

#include "support/appids.h"
#include "support/panelwindowtest.h"
#include "support/panelworldtest.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::NewVal;
using B = CFeatureEditModeToolBar;

class CFeatureEditModeToolBarTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  int EditModeInt(const char* key) {
    return world->App().GetIntByPath(std::string("Vars.EditMode.") + key);
  }
  bool ShortcutPathIsPrimary() {
    return world->App().GetBoolByPath("Vars.Viewport.ShortcutPathAsPrimary");
  }
  // A hotkey as the application's key routing carries it out: to the one
  // feature that holds the key, whatever its enable state.
  void PressHotkey(const char* key, int expectedId) {
    // The asserts leave this helper alone, not the calling test, so the test's own checks still
    // run after a failure. The event goes straight to the feature, and the collecting at the end
    // lets its write arrive before the caller reads the variable.
    CFeature* feature = world->App().FindFeatByHotkey(key, nullptr);
    ASSERT_NE(feature, nullptr) << key;
    ASSERT_EQ(feature->m_id, expectedId) << key;
    wxCommandEvent command(wxEVT_MENU, feature->m_id);
    feature->OnCommandEvent(command);
    world->World().CollectUntilReady();
  }
};

TEST_F(CFeatureEditModeToolBarTest, RadiosWriteTheirModes) {
  struct SCase {
    int id;
    const char* key;
    int value;
  };
  // Neighbouring cases of one key expect different values, for example 2, 1, 3 for AreaTool, so a
  // press that wrote nothing would not pass on the value left by the case before.
  for (const SCase& c : {SCase{TZRID_AREA_TOOL_MODE_LASSO_UI, "AreaTool", 2},
                         SCase{TZRID_AREA_TOOL_MODE_POLYLINES_UI, "AreaTool", 1},
                         SCase{TZRID_AREA_TOOL_MODE_CIRCLE_UI, "AreaTool", 3},
                         SCase{TZRID_SHOW_TRANSFORM_TOOL_UI, "ToolMode", 13},
                         SCase{TZRID_EDIT_MODE_PROTECT_PAINT_UI, "ToolMode", 7},
                         SCase{TZRID_EDIT_MODE_SELECT_UI, "ToolMode", 1},
                         SCase{TZRID_PRIM_MODE_SELECT_POLY_UI, "ElementMode", 2},
                         SCase{TZRID_PRIM_MODE_SELECT_POINT_UI, "ElementMode", 0}}) {
    world->Press(B::FEATURE_ID, c.id);
    EXPECT_EQ(EditModeInt(c.key), c.value) << c.id;
    EXPECT_TRUE(world->App()
                    .GetFeatureToGet(B::FEATURE_ID)
                    ->GetFeatureToGet(c.id)
                    ->m_valueBinder->GetBool())
        << "the radio shows pressed";
  }
}

TEST_F(CFeatureEditModeToolBarTest, EdgePathToolsAreForEdgesButTheirKeysWorkEverywhere) {
  world->SetElementMode(kPointMode);
  const CFeature& toolbar = *world->App().GetFeatureToGet(B::FEATURE_ID);
  for (const int id : {TZRID_PATH_MODE_EDGE_LOOP_UI, TZRID_PATH_MODE_EDGE_SHORTEST_PATH_UI}) {
    EXPECT_FALSE(toolbar.GetFeatureToGet(id)->m_enableBinder->GetBool()) << id;
  }
  // The start value matters: from true, B has to turn it to false and V has to turn it back, so
  // each key is seen to make a change. Both tools are disabled at this point, and their keys work
  // all the same.
  ASSERT_TRUE(ShortcutPathIsPrimary());
  PressHotkey("B", TZRID_PATH_MODE_EDGE_LOOP_UI);
  EXPECT_FALSE(ShortcutPathIsPrimary());
  PressHotkey("V", TZRID_PATH_MODE_EDGE_SHORTEST_PATH_UI);
  EXPECT_TRUE(ShortcutPathIsPrimary());
  world->SetElementMode(1);
  EXPECT_TRUE(toolbar.GetFeatureToGet(TZRID_PATH_MODE_EDGE_LOOP_UI)->m_enableBinder->GetBool());
}

// The toggle writes the state that its event carries. The first press brings none and leaves the
// dialog hidden; the second event is built by hand with its int set to 1, as a toggle going down
// would send it.
TEST_F(CFeatureEditModeToolBarTest, TheDialogToggleShowsTheSymmetryDialog) {
  world->Press(B::FEATURE_ID, TZRID_SHOW_SYMMETRY_DIALOG_UI);
  EXPECT_FALSE(world->App().GetBoolByPath("Vars.UI.Display.DialogSymmetryShown"))
      << "a button event carries no state";
  wxCommandEvent on(wxEVT_TOGGLEBUTTON, TZRID_SHOW_SYMMETRY_DIALOG_UI);
  on.SetInt(1);
  world->App()
      .GetFeatureToSet(B::FEATURE_ID)
      ->GetFeatureToSet(TZRID_SHOW_SYMMETRY_DIALOG_UI)
      ->OnCommandEvent(on);
  world->World().CollectUntilReady();
  EXPECT_TRUE(world->App().GetBoolByPath("Vars.UI.Display.DialogSymmetryShown"));
  EXPECT_TRUE(world->App().GetFeatureToGet(304)->m_showBinder->GetBool());
}

// ---- Layout -------------------------------------------------------------------------------

// The toolbar built in a shown frame: where each "Edit." button lands.
class CFeatureEditModeToolBarLayoutTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  // The preference is written before BuildUI makes the buttons, and the layout runs last, once the
  // frame has its final size. Positions read earlier would mean nothing.
  void Build(bool twoColumns) {
    world->SetVar("Prefs.UI.Frame.LayoutOptions.EditBarTwoColumns", NewVal(twoColumns));
    CFeature& toolbar = *world->App().GetFeatureToSet(B::FEATURE_ID);
    wxWindow* window = toolbar.BuildUI(panel, B::FEATURE_ID, 0, wxDefaultSize, "");
    // As in the frame's bar: the whole height, for the groups to flow in.
    panel->GetSizer()->Add(window, 1, wxEXPAND);
    frame->SetSize(wxSize(200, 1000));
    Layout();
  }
  // Needs Build first, because back() on a feature without windows is undefined. Screen
  // coordinates keep buttons comparable even if they have different parent windows.
  wxPoint Where(int id) {
    const wxWindow& button =
        *world->App().GetFeatureToGet(B::FEATURE_ID)->GetFeatureToGet(id)->m_windows.back();
    return button.GetScreenPosition();
  }
};

// Both layout tests take their expectations from this order. In two columns entries 0 and 9 stand
// alone, and 1 to 8 form the pairs (1,2), (3,4), (5,6) and (7,8), so a new tool has to be added
// with that pairing in mind.
const std::vector<int> kEditOrder = {
    TZRID_EDIT_MODE_SELECT_UI,         TZRID_SHOW_TRANSFORM_TOOL_UI,
    TZRID_EDIT_MODE_DRAG_UI,           TZRID_EDIT_MODE_SPREAD_UI,
    TZRID_EDIT_MODE_PINCH_UI,          TZRID_EDIT_MODE_UNFOLD_PAINT_UI,
    TZRID_EDIT_MODE_OPTIMIZE_PAINT_UI, TZRID_EDIT_MODE_DENSITY_PAINT_UI,
    TZRID_EDIT_MODE_PIN_PAINT_UI,      TZRID_EDIT_MODE_PROTECT_PAINT_UI};

TEST_F(CFeatureEditModeToolBarLayoutTest, OneColumnStacksTheEditToolsInTheirOrder) {
  Build(false);
  for (std::size_t i = 1; i < kEditOrder.size(); ++i) {
    SCOPED_TRACE(kEditOrder[i]);
    EXPECT_EQ(Where(kEditOrder[i]).x, Where(kEditOrder[0]).x);
    EXPECT_GT(Where(kEditOrder[i]).y, Where(kEditOrder[i - 1]).y);
  }
}

TEST_F(CFeatureEditModeToolBarLayoutTest, TwoColumnsPairTheMiddleTools) {
  Build(true);
  // Select alone, four pairs side by side, Protect alone.
  for (std::size_t i = 1; i + 1 < kEditOrder.size(); i += 2) {
    SCOPED_TRACE(kEditOrder[i]);
    EXPECT_EQ(Where(kEditOrder[i]).y, Where(kEditOrder[i + 1]).y);
    EXPECT_GT(Where(kEditOrder[i + 1]).x, Where(kEditOrder[i]).x);
    // Compares with the right-hand button of the row above: for i = 3, entry 3 has to lie below
    // entry 2. For i = 1 the row above is Select by itself.
    EXPECT_GT(Where(kEditOrder[i]).y, Where(kEditOrder[i - 1]).y);
  }
  EXPECT_GT(Where(TZRID_EDIT_MODE_PROTECT_PAINT_UI).y, Where(TZRID_EDIT_MODE_PIN_PAINT_UI).y);
  // Standing alone, Protect takes the left column, under Select, and is not centred across the
  // two.
  EXPECT_EQ(Where(TZRID_EDIT_MODE_PROTECT_PAINT_UI).x, Where(TZRID_EDIT_MODE_SELECT_UI).x);
}

}  // namespace
