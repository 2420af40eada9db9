#include <gtest/gtest.h>

#include <string>

#include "feature/FeatureIds.h"
#include "support/panelwindowtest.h"
#include "toolpanels/CFeatureAutoSelect.h"

namespace {

using NTZR::NewVal;
using Panel = CFeatureAutoSelect;

// The auto seams panel built in a shown frame over the program's registry;
// its windows follow the settings as after every request.
class CFeatureAutoSelectWindowTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  void SetUp() override {
    CPanelWindowTest::SetUp();
    if (IsSkipped()) return;
    BuildPanel(Panel::FEATURE_ID);
    Layout();
  }

  void Set(const char* name, const NTZR::CRef& value) {
    world->SetVar(std::string("Vars.AutoSelect.") + name, value);
    Refresh();
  }
  wxWindow& Control(int id) { return Window(Panel::FEATURE_ID, id); }
};

TEST_F(CFeatureAutoSelectWindowTest, MosaicShowsItsForceRowAndTheManualCountGreysTheForceToggles) {
  if (frame == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  Set("MasterTool", NewVal(0));
  EXPECT_TRUE(Control(TZRID_AUTOSELECT_HIERARCHICAL_LEAF_UI).IsShown());
  EXPECT_FALSE(Control(TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_UI).IsShown());

  Set("MasterTool", NewVal(1));
  EXPECT_FALSE(Control(TZRID_AUTOSELECT_HIERARCHICAL_LEAF_UI).IsShown()) << "the Pelt row hides";
  for (int id = TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_UI;
       id <= TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_EXTREME_UI; ++id) {
    EXPECT_TRUE(Control(id).IsShown()) << id;
  }
  EXPECT_TRUE(Control(TZRID_AUTOSELECT_MOSAIC_ISLAND_COUNT_UI).IsShown());
  // The number fields grey their parts and stay enabled as windows: the
  // force toggles tell the enable rule.
  for (int id = TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_LOW_UI;
       id <= TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_EXTREME_UI; ++id) {
    EXPECT_TRUE(Control(id).IsEnabled()) << id;
  }

  Set("Mosaic.IslandCountManual", NewVal(true));
  for (int id = TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_LOW_UI;
       id <= TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_EXTREME_UI; ++id) {
    EXPECT_FALSE(Control(id).IsEnabled()) << id;
  }
  EXPECT_TRUE(Control(TZRID_AUTOSELECT_MOSAIC_ISLAND_COUNT_MANUAL_UI).IsEnabled());
}

}  // namespace
