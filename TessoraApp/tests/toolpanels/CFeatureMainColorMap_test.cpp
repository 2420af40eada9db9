/*
 * Checks the colour-map panel: the ranges it stores for each map, what it tells the colour bar,
 * and which of its controls are shown or enabled. Writing a variable through the world triggers a
 * refresh that stores the ranges anew under Maps, and the bar description is then read from there.
 * Several tests plant values in that branch directly, without a refresh, to see what is kept,
 * replaced or overwritten.
 */
#include "toolpanels/CFeatureMainColorMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <wx/tglbtn.h>

#include "feature/FeatureIds.h"
#include "shell/CAppVars.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "viewport/ColorMaps.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::NewVal;
using Panel = CFeatureMainColorMap;

// What the colour bar shows.
struct SBar {
  std::string caption;
  // Starts at a value that no test expects as a bound, so a description that leaves the bounds
  // alone can be told from one that sets them.
  float lower = -7.0f;
  float upper = -7.0f;
  // Stays empty for a map without a ramp; the tests convert it to bool to see that.
  std::function<CColour(float)> ramp;
};

// The colour-map panel of the program's registry (the main toolbar's child)
// on suzanne_uv.obj with its UVs.
class CFeatureMainColorMapTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeatureMainColorMapTest() : CPanelWorldTest("suzanne_uv.obj") {}

  CFeature& Map() {
    return *world->App()
                .GetFeatureToSet(TZRID_CUSTOM_MAIN_TOOLBAR_UI)
                ->GetFeatureToSet(Panel::FEATURE_ID);
  }
  // Takes a pointer to member so that one lookup serves both the show and the enable binder. The
  // binder is read anew on each call and reflects the variables as they are now.
  bool Binder(int id, NTZR::CRef CFeature::*binder) {
    const NTZR::CRef& value = Map().GetFeatureToSet(id)->*binder;
    return value->GetBool();
  }
  bool Shown(int id) { return Binder(id, &CFeature::m_showBinder); }
  bool Enabled(int id) { return Binder(id, &CFeature::m_enableBinder); }
  // Hands out a reference into the stored variables. Assigning through it issues nothing and
  // starts no refresh, so a planted value stays until the next SetVar.
  double& Range(const std::string& path) {
    return world->App().GetVarsRef().GetDoubleRefByPath("Maps." + path);
  }
  static SBar Bar() {
    SBar bar;
    Panel::DescribeColorBar(bar.caption, bar.lower, bar.upper, bar.ramp);
    return bar;
  }
  void ShowMap(int map) { world->SetVar("Vars.Viewport.ColorMapIDDisplayMode", NewVal(map)); }
};

TEST_F(CFeatureMainColorMapTest, EveryRefreshStoresTheRangesAndAnUnknownRangeModeKeepsItsOwn) {
  // Each request's refresh has written the document's ranges.
  const NTZR::CMultiMeshUV& mesh = world->Mesh();
  double stretchMax = 0.0, stretchMin = 0.0;
  // The maximum comes before the minimum in this call, the reverse of the order used for the
  // colour bar.
  GetColorMapRange(1, stretchMax, stretchMin);
  EXPECT_EQ(Range("Stretch.Max"), stretchMax);
  EXPECT_EQ(Range("Stretch.Min"), stretchMin);
  EXPECT_EQ(Range("Density.Max"), mesh.GetDoubleByPath("Maps.Density.MaxValue"));
  EXPECT_EQ(Range("Protect.Min"), mesh.GetDoubleByPath("Maps.Protect.MinValue"));
  world->SetVar("Prefs.UI.TexelDensity.UserMax", NewVal(512.0));
  EXPECT_EQ(Range("TexelDensity.Max"), 512.0) << "range mode 0: the user's bounds";
  EXPECT_TRUE(world->Errors().empty());

  // Markers for the refresh that the next SetVar starts. With range mode 5 the texel density
  // bounds have to stay at 42 and 7, while the -1 in Pin.Max has to be replaced by the mesh's own
  // value.
  Range("TexelDensity.Max") = 42.0;
  Range("TexelDensity.Min") = 7.0;
  Range("Pin.Max") = -1.0;
  world->SetVar("Prefs.UI.TexelDensity.RangeMode", NewVal(5));
  EXPECT_EQ(Range("TexelDensity.Max"), 42.0);
  EXPECT_EQ(Range("TexelDensity.Min"), 7.0);
  EXPECT_EQ(Range("Pin.Max"), mesh.GetDoubleByPath("Maps.Pin.MaxValue")) << "the others go on";
  ASSERT_FALSE(world->Errors().empty());
  EXPECT_EQ(world->Errors().back(), "Prefs.UI.TexelDensity.Range mode unknown");
}

TEST_F(CFeatureMainColorMapTest, TheDensityAndProtectToolsForceTheirMapAndDisableTheChoice) {
  // Map 3 stays the chosen map during the whole test. The Density and Protect tools override it
  // without changing it, so the Select tool at the end gets Texel Density back.
  ShowMap(3);
  struct SCase {
    int tool;
    const char* caption;
    const char* range;
    bool choiceEnabled;
  };
  for (const SCase& c : {SCase{kDensityTool, "Density Factor", "Density", false},
                         SCase{kProtectTool, "Protect", "Protect", false},
                         SCase{kSelectTool, "Texel Density", "TexelDensity", true}}) {
    SCOPED_TRACE(c.caption);
    world->SetVar("Vars.EditMode.ToolMode", NewVal(c.tool));
    for (const int map :
         {TZRID_COLOR_MAP_OFF_UI, TZRID_COLOR_MAP_ISLAND_ID_UI, TZRID_COLOR_MAP_STRETCH_UI,
          TZRID_COLOR_MAP_DENSITY_UI, TZRID_COLOR_MAP_TEXEL_DENSITY_UI, TZRID_COLOR_MAP_PROTECT_UI,
          TZRID_COLOR_MAP_MATERIAL_ID_UI}) {
      EXPECT_EQ(Enabled(map), c.choiceEnabled) << map;
    }
    const SBar bar = Bar();
    EXPECT_EQ(bar.caption, c.caption);
    // The ranges are doubles and the bar holds floats, so the same narrowing is needed here for an
    // exact comparison.
    EXPECT_EQ(bar.upper, static_cast<float>(Range(std::string(c.range) + ".Max")));
    EXPECT_EQ(bar.lower, static_cast<float>(Range(std::string(c.range) + ".Min")));
    EXPECT_TRUE(bar.ramp);
  }
  // The forced map's ramp is its own.
  world->SetVar("Vars.EditMode.ToolMode", NewVal(kDensityTool));
  EXPECT_EQ(Bar().ramp(3.0f), DensityRampColor(3.0f));
}

// Maps 0, 6 and 7 have a caption but no ramp, and for them the upper bound has to keep its start
// value of -7. The checks at the end show that two maps borrow a ramp: Pin the grey one and
// Stretch that of the texel density.
TEST_F(CFeatureMainColorMapTest, CaptionsAndRampsOfEveryMap) {
  struct SCase {
    int map;
    const char* caption;
    bool ramp;
  };
  for (const SCase& c :
       {SCase{0, "No Map", false}, SCase{1, "Stretch", true}, SCase{2, "Density Factor", true},
        SCase{3, "Texel Density", true}, SCase{4, "Pin", true}, SCase{5, "Protect", true},
        SCase{6, "Island Triangle Count", false}, SCase{7, "Material ID", false}}) {
    SCOPED_TRACE(c.caption);
    ShowMap(c.map);
    const SBar bar = Bar();
    EXPECT_EQ(bar.caption, c.caption);
    EXPECT_EQ(static_cast<bool>(bar.ramp), c.ramp);
    if (!c.ramp) {
      EXPECT_EQ(bar.upper, -7.0f) << "no bounds are read";
    }
  }
  ShowMap(4);
  EXPECT_EQ(Bar().ramp(0.5f), GreyRampColor(0.5f));
  ShowMap(1);
  EXPECT_EQ(Bar().ramp(1.5f), TexelDensityRampColor(1.5f));
}

TEST_F(CFeatureMainColorMapTest, BoundsThatAreNoNumbersShowTheBarFromZeroToOne) {
  ShowMap(1);
  // Planted after ShowMap, because its refresh would write the real range over the NaN.
  Range("Stretch.Max") = NAN;
  Range("Stretch.Min") = NAN;
  SBar bar = Bar();
  EXPECT_EQ(bar.lower, 0.0f);
  EXPECT_EQ(bar.upper, 1.0f);
  // A script may store any type there; the bar is asked while it paints.
  world->App().GetVarsRef().GetNodeForWrite("Maps.Stretch")->Add("Max", NewVal("wide"));
  bar = Bar();
  EXPECT_EQ(bar.upper, 1.0f);
  EXPECT_EQ(bar.caption, "Stretch");
}

TEST_F(CFeatureMainColorMapTest, RangeModesShowWithTheTexelDensityMapAndTheBoundsInManualMode) {
  struct SCase {
    int map;
    int rangeMode;
    bool modesShown;
    bool boundsShown;
  };
  // Two conditions are stacked: the mode toggles need the texel density map, and the two bounds
  // need range mode 0 as well. So map 3 with mode 1 shows the toggles without the bounds, and map
  // 1 with mode 0 shows neither.
  for (const SCase& c :
       {SCase{3, 0, true, true}, SCase{3, 1, true, false}, SCase{3, 2, true, false},
        SCase{1, 0, false, false}, SCase{0, 0, false, false}}) {
    SCOPED_TRACE("map " + std::to_string(c.map) + " range mode " + std::to_string(c.rangeMode));
    ShowMap(c.map);
    world->SetVar("Prefs.UI.TexelDensity.RangeMode", NewVal(c.rangeMode));
    for (const int toggle : {TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_MANUAL_UI,
                             TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_TARGET_CENTERED_UI,
                             TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_AUTO_UI}) {
      EXPECT_EQ(Shown(toggle), c.modesShown) << toggle;
    }
    EXPECT_EQ(Shown(TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_MIN_UI), c.boundsShown);
    EXPECT_EQ(Shown(TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_MAX_UI), c.boundsShown);
  }
  // The Density tool shows its own map: no texel-density controls then.
  ShowMap(3);
  world->SetVar("Prefs.UI.TexelDensity.RangeMode", NewVal(0));
  // The chosen map is still 3 and the range mode still manual, which would show everything; the
  // tool alone hides the controls.
  world->SetVar("Vars.EditMode.ToolMode", NewVal(kDensityTool));
  EXPECT_FALSE(Shown(TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_MIN_UI));
  EXPECT_FALSE(Shown(TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_AUTO_UI));
}

TEST_F(CFeatureMainColorMapTest, TheMapButtonsAndRangeTogglesWriteTheirValues) {
  CFeature& toggle = *Map().GetFeatureToSet(TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_AUTO_UI);
  wxCommandEvent press(wxEVT_TOGGLEBUTTON, TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_AUTO_UI);
  // The control reads its new state from the event's int, so it has to be set to 1 by hand. The
  // write is collected before the variable is read.
  press.SetInt(1);
  toggle.OnCommandEvent(press);
  world->World().CollectUntilReady();
  EXPECT_EQ(world->App().GetIntByPath("Prefs.UI.TexelDensity.RangeMode"), 2);
  CFeature& radio = *Map().GetFeatureToSet(TZRID_COLOR_MAP_MATERIAL_ID_UI);
  wxCommandEvent choose(wxEVT_TOGGLEBUTTON, TZRID_COLOR_MAP_MATERIAL_ID_UI);
  choose.SetInt(1);
  radio.OnCommandEvent(choose);
  world->World().CollectUntilReady();
  EXPECT_EQ(world->App().GetIntByPath("Vars.Viewport.ColorMapIDDisplayMode"), 7);
  EXPECT_TRUE(radio.m_valueBinder->GetBool());
}

}  // namespace
