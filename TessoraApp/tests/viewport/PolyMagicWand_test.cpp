// The magic wand's limits as select parameters: only what is enabled.
#include <gtest/gtest.h>

#include "value/cval.h"
#include "viewport/PolyMagicWand.h"

namespace {

// All seven entries are filled in whichever limits are on, so a limit missing from the parameters
// can only come from its Enable flag. The numbers all differ (20, 10, 0.25, 3, 7), so a value
// taken from the wrong preference fails its comparison.
NTZR::CVal MakePrefs(bool absolute, bool relative) {
  NTZR::CVal prefs(NTZR::CVal::TYPE_TABLE);
  prefs.Add("PolygonMagicWand.MaxAbsoluteAngle", NTZR::NewVal(20.0));
  prefs.Add("PolygonMagicWand.MaxRelativeAngle", NTZR::NewVal(10.0));
  prefs.Add("PolygonMagicWand.MaxAbsoluteAngleEnable", NTZR::NewVal(absolute));
  prefs.Add("PolygonMagicWand.MaxRelativeAngleEnable", NTZR::NewVal(relative));
  prefs.Add("PolygonMagicWand.SmoothMix", NTZR::NewVal(0.25));
  prefs.Add("PolygonMagicWand.SmoothIterations", NTZR::NewVal(3));
  prefs.Add("PolygonMagicWand.MinHoleSize", NTZR::NewVal(7));
  return prefs;
}

TEST(PolyMagicWandTest, NeitherLimitEnabledAddsNoRegionGrowing) {
  NTZR::CVal parameters(NTZR::CVal::TYPE_TABLE);
  AddWandParams(parameters, MakePrefs(false, false));
  // With both limits off the whole PolyArea table must be missing, the smoothing and hole size
  // included.
  EXPECT_FALSE(parameters.Exists("PolyArea"));
}

TEST(PolyMagicWandTest, EnabledLimitsComeWithTheSmoothingAndHoleSize) {
  NTZR::CVal parameters(NTZR::CVal::TYPE_TABLE);
  AddWandParams(parameters, MakePrefs(false, true));
  EXPECT_FALSE(parameters.Exists("PolyArea.AbsoluteAngle"));
  EXPECT_EQ(parameters.GetDoubleByPath("PolyArea.RelativeAngle"), 10.0);
  EXPECT_EQ(parameters.GetDoubleByPath("PolyArea.SmoothMix"), 0.25);
  // An int, as the select task reads it.
  EXPECT_EQ(parameters.GetIntByPath("PolyArea.SmoothIterations"), 3);
  EXPECT_EQ(parameters.GetIntByPath("PolyArea.MinHoleSize"), 7);

  // The same table is filled a second time, so the call also has to cope with PolyArea entries
  // that already exist.
  AddWandParams(parameters, MakePrefs(true, false));
  EXPECT_EQ(parameters.GetDoubleByPath("PolyArea.AbsoluteAngle"), 20.0);
}

}  // namespace
