/*
 * Checks how the magic wand's preferences become the PolyArea table of a selection command, and
 * which of the panel's fields are enabled. Both depend on two switches, one for the absolute and
 * one for the relative angle limit. The fixture stores the values, the tests set the switches, and
 * the builder then fills an empty table from the preferences.
 */
#include "toolpanels/CFeaturePolyMagicWand.h"
#include "feature/FeatureIds.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/CAppPrefs.h"
#include "support/panelworldtest.h"
#include "viewport/PolyMagicWand.h"

namespace {

using NTZR::CVal;
using NTZR::NewVal;
using Panel = CFeaturePolyMagicWand;

// The magic wand panel of the program's registry; its settings as the
// preferences hold them.
class CFeaturePolyMagicWandTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    // The values all differ, so a field filled from the wrong preference shows up. The two
    // switches are not set here; a test calls SetLimits before it builds parameters.
    SetPref("MaxAbsoluteAngle", NewVal(20.0));
    SetPref("MaxRelativeAngle", NewVal(10.0));
    SetPref("SmoothMix", NewVal(0.25));
    SetPref("SmoothIterations", NewVal(3));
    SetPref("MinHoleSize", NewVal(7));
  }

  // The path starts at the application, hence the Prefs prefix. Code that is handed GetPrefs()
  // names the same value without it.
  void SetPref(const std::string& name, const NTZR::CRef& value) {
    world->SetVar("Prefs.PolygonMagicWand." + name, value);
  }
  void SetLimits(bool absolute, bool relative) {
    SetPref("MaxAbsoluteAngleEnable", NewVal(absolute));
    SetPref("MaxRelativeAngleEnable", NewVal(relative));
  }
  // Reads the enable binder of a child field, so the answer follows the preferences at the time of
  // the call.
  bool IsEnabled(int child) {
    return world->App()
        .GetFeatureToGet(Panel::FEATURE_ID)
        ->GetFeatureToGet(child)
        ->m_enableBinder->GetBool();
  }
};

TEST_F(CFeaturePolyMagicWandTest, OnlyTheEnabledLimitsAndWithThemTheSmoothingBecomeParameters) {
  struct SCase {
    bool absolute, relative;
  };
  for (const SCase& c :
       {SCase{false, false}, SCase{false, true}, SCase{true, false}, SCase{true, true}}) {
    SCOPED_TRACE(testing::Message() << "absolute " << c.absolute << ", relative " << c.relative);
    SetLimits(c.absolute, c.relative);
    // A new table for each case, so no key is left over from the case before.
    CVal parameters(CVal::TYPE_TABLE);
    Panel::AddWandParams(world->App().GetPrefs(), parameters);
    if (!c.absolute && !c.relative) {
      EXPECT_FALSE(parameters.Exists("PolyArea")) << "no region growing at all";
    } else {
      // A limit that is off leaves its key out altogether, rather than sending a zero or a flag.
      EXPECT_EQ(parameters.Exists("PolyArea.AbsoluteAngle"), c.absolute);
      EXPECT_EQ(parameters.Exists("PolyArea.RelativeAngle"), c.relative);
      EXPECT_DOUBLE_EQ(parameters.GetDoubleByPath("PolyArea.SmoothMix"), 0.25);
      // An int, as the select task reads it.
      EXPECT_EQ(parameters.GetNode("PolyArea.SmoothIterations")->GetType(), CVal::TYPE_INT);
      EXPECT_EQ(parameters.GetIntByPath("PolyArea.SmoothIterations"), 3);
      EXPECT_EQ(parameters.GetIntByPath("PolyArea.MinHoleSize"), 7);
    }
    if (c.absolute) {
      EXPECT_DOUBLE_EQ(parameters.GetDoubleByPath("PolyArea.AbsoluteAngle"), 20.0);
    }
    if (c.relative) {
      EXPECT_DOUBLE_EQ(parameters.GetDoubleByPath("PolyArea.RelativeAngle"), 10.0);
    }
    // The smoothing and hole fields take part while either limit does; each
    // angle field while its own limit does.
    for (const int field :
         {TZRID_POLY_MAGIC_WAND_SMOOTH_MIX_UI, TZRID_POLY_MAGIC_WAND_SMOOTH_ITERATIONS_UI,
          TZRID_POLY_MAGIC_WAND_MIN_HOLE_SIZE_UI}) {
      EXPECT_EQ(IsEnabled(field), c.absolute || c.relative) << field;
    }
    EXPECT_EQ(IsEnabled(TZRID_POLY_MAGIC_WAND_MAX_ABSOLUTE_ANGLE_UI), c.absolute);
    EXPECT_EQ(IsEnabled(TZRID_POLY_MAGIC_WAND_MAX_RELATIVE_ANGLE_UI), c.relative);
  }
}

TEST_F(CFeaturePolyMagicWandTest, TheViewportsWandSelectionsCallThePanelsBuilder) {
  SetLimits(false, true);
  CVal parameters(CVal::TYPE_TABLE);
  ::AddWandParams(parameters);
  EXPECT_DOUBLE_EQ(parameters.GetDoubleByPath("PolyArea.RelativeAngle"), 10.0);
}

TEST_F(CFeaturePolyMagicWandTest, AWrongPreferenceTypeFailsBeforeTheTableChanges) {
  // One limit has to be on; with both off no region growing is set up and the builder would have
  // no PolyArea to make.
  SetLimits(true, false);
  // A preferences file may hold anything.
  world->App().GetPrefs().Add("PolygonMagicWand.SmoothIterations", NewVal(std::string("three")));
  CVal parameters(CVal::TYPE_TABLE);
  EXPECT_THROW(Panel::AddWandParams(world->App().GetPrefs(), parameters), CVal::CExBadType);
  // The bad value is met before anything is added, so the caller's table is not left half filled.
  EXPECT_FALSE(parameters.Exists("PolyArea"));
}

}  // namespace
