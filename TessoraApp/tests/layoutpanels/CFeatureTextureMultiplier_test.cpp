/*
 * Tests how the texture multiplier panel turns one typed factor into a whole tiling, according to
 * the ratio mode stored in the document. A test writes the starting tiling and mode directly,
 * sends a field or button event to the panel, collects the result, and then compares the issued
 * command, the document and the viewports' copy. Bad input has to end in one message box with no
 * command sent and the tiling as it was.
 */
#include "layoutpanels/CFeatureTextureMultiplier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <wx/spinctrl.h>

#include "feature/FeatureIds.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "value/cbox3d.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using Panel = CFeatureTextureMultiplier;

// Serves both to prepare the document and to check the path inside the issued command, so a panel
// writing elsewhere fails.
constexpr const char* kTilingPath = "Lib.Mesh.RootGroup.TopoStable.Tiling";
constexpr const char* kModePath = "Lib.Mesh.RootGroup.TopoStable.TileRatioMode";

// The panel of the program's registry on the document of a new session: the
// unit UV tile, the checker texture.
class CFeatureTextureMultiplierTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeature& PanelFeature() { return *world->App().GetFeatureToSet(Panel::FEATURE_ID); }
  // Writes the two values past the panel, so none of its rules ties the factors; this is how a
  // pair such as 2 x 7 can be set up for any mode.
  void SetTiling(const CVector3& tiling, const char* mode) {
    world->SetVar(kTilingPath, NewVal(tiling));
    world->SetVar(kModePath, NewVal(mode));
  }
  CVector3 DocumentTiling() { return world->App().GetVector3dByPath(kTilingPath); }
  // A new value in a field, as the field or the viewport's PageUp sends it,
  // and the request it makes collected.
  void Type(int field, double value) {
    // Drops the commands left by SetTiling or an earlier action, so what follows belongs to this
    // value alone.
    world->App().issued.clear();
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, field, value);
    PanelFeature().GetFeatureToSet(field)->OnSpinDoubleEvent(event);
    world->World().CollectUntilReady();
    world->World().RunQueuedCalls();
  }
  int UndoPosition() { return world->App().GetLib().GetUndoPosition(); }
  // The one set command of the tiling the last action sent.
  void ExpectTilingSent(const CVector3& tiling) {
    ASSERT_FALSE(world->App().issued.empty());
    // Takes the last command, because a mode button sends the mode first and the tiling after it.
    const CVal& parameters = *world->App().issued.back().parameters;
    EXPECT_EQ(world->App().issued.back().id, TZRID_CMD_SET);
    EXPECT_EQ(parameters.GetStringByPath("Path"), kTilingPath);
    EXPECT_EQ(parameters.GetVector3dByPath("Value"), tiling);
    // The undo flag is what makes the change a step of its own, which the undo position is
    // compared for.
    EXPECT_TRUE(parameters.GetBoolByPath("UndoAble"));
    EXPECT_FALSE(parameters.IsEnabled("Update"));
    EXPECT_EQ(DocumentTiling(), tiling);
    EXPECT_EQ(Panel::GetTiling(true), tiling) << "the viewports' copy follows";
  }
};

TEST_F(CFeatureTextureMultiplierTest, EachModeTiesTheFactorsItsWayAndEachChangeIsOneUndoStep) {
  struct SCase {
    const char* name;
    CVector3 before;
    const char* mode;
    int field;
    double value;
    CVector3 after;
  };
  // Link keeps the ratio from before the change: 2 x 1 has U / V = 2, so typing U = 6 gives V = 6
  // / 2 = 3, and typing V = 5 gives U = 5 * 2 = 10. From 0 x 0 no ratio can be formed and 1 is
  // used. An unknown mode ignores the typed 2 and resets both factors to 1.
  const SCase cases[] = {
      {"1:1", {1, 1, 1}, "1:1", TZRID_TEXTURE_MULTIPLIER_U_UI, 4, {4, 4, 1}},
      {"Link, U", {2, 1, 1}, "Link", TZRID_TEXTURE_MULTIPLIER_U_UI, 6, {6, 3, 1}},
      {"Link, V", {2, 1, 1}, "Link", TZRID_TEXTURE_MULTIPLIER_V_UI, 5, {10, 5, 1}},
      {"Link from 0 x 0: ratio 1", {0, 0, 1}, "Link", TZRID_TEXTURE_MULTIPLIER_U_UI, 3, {3, 3, 1}},
      {"Free, U", {2, 7, 1}, "Free", TZRID_TEXTURE_MULTIPLIER_U_UI, 3, {3, 7, 1}},
      {"Free, V", {2, 7, 1}, "Free", TZRID_TEXTURE_MULTIPLIER_V_UI, 3, {2, 3, 1}},
      {"Pic with the checker: square texels",
       {1, 1, 1},
       "Pic",
       TZRID_TEXTURE_MULTIPLIER_U_UI,
       2,
       {2, 2, 1}},
      {"a mode of no name", {3, 3, 1}, "Tiled", TZRID_TEXTURE_MULTIPLIER_U_UI, 2, {1, 1, 1}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetTiling(c.before, c.mode);
    // Read after SetTiling, so undo steps its writes may add are not counted.
    const int before = UndoPosition();
    Type(c.field, c.value);
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
    ExpectTilingSent(c.after);
    EXPECT_EQ(UndoPosition(), before + 1);
  }
  // The last case started from 3 x 3 and ended at 1 x 1, so one undo has to bring 3 x 3 back.
  world->World().RunCommand(4, CVal(CVal::TYPE_TABLE));
  EXPECT_EQ(DocumentTiling(), CVector3(3, 3, 1)) << "undo restores the tiling before";
}

TEST_F(CFeatureTextureMultiplierTest, PicKeepsThePicturesTexelsSquareOnTheTile) {
  world->SetVar("Vars.Viewport.TextureID", NewVal(2));
  world->SetVar("Vars.UserTexture.PixelWidth", NewVal(2048));
  // The picture is twice as wide as high, so on the unit tile V has to be 2048 / 1024 = 2 times U:
  // a typed 2 gives 2 x 4.
  world->SetVar("Vars.UserTexture.PixelHeight", NewVal(1024));
  SetTiling({1, 1, 1}, "Pic");
  Type(TZRID_TEXTURE_MULTIPLIER_U_UI, 2);
  ExpectTilingSent({2, 4, 1});

  // A tile twice as high as wide doubles the V factor.
  world->SetVar("Lib.Mesh.RootGroup.TopoStable.Box",
                NewVal(NTZR::CBox3D(CVector3(0, 0, 0), CVector3(1, 2, 1))));
  // The tile's height over width, 2 / 1, multiplies the picture's ratio of 2, so V becomes 2 * 2 *
  // 2 = 8.
  Type(TZRID_TEXTURE_MULTIPLIER_U_UI, 2);
  ExpectTilingSent({2, 8, 1});

  // A picture of no height takes the square-texel rule of the checker.
  world->SetVar("Vars.UserTexture.PixelHeight", NewVal(0));
  // Only the picture's ratio drops out, which also avoids dividing by the zero height; the tile's
  // 2 / 1 still applies, so V is 2 * 2 = 4.
  Type(TZRID_TEXTURE_MULTIPLIER_U_UI, 2);
  ExpectTilingSent({2, 4, 1});
}

TEST_F(CFeatureTextureMultiplierTest, ModeButtonsWriteTheModeAndOnlyLinkAndFreeEnableV) {
  CFeature& v = *PanelFeature().GetFeatureToSet(TZRID_TEXTURE_MULTIPLIER_V_UI);
  EXPECT_FALSE(v.m_enableBinder->GetBool()) << "V starts greyed";

  SetTiling({3, 7, 1}, "Free");
  world->Press(Panel::FEATURE_ID, TZRID_TEXTURE_FACTOR_U_V_1_1_ENABLE_UI);
  // The mode is stored first and the tiling recomputed under it second. U is kept and V follows,
  // so 3 x 7 becomes 3 x 3.
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_SET, TZRID_CMD_SET}));
  EXPECT_EQ(world->App().issued[0].parameters->GetStringByPath("Value"), "1:1");
  ExpectTilingSent({3, 3, 1});
  EXPECT_FALSE(v.m_enableBinder->GetBool());

  for (const auto& [button, mode] :
       {std::pair{TZRID_TEXTURE_FACTOR_U_V_LINKED_ENABLE_UI, "Link"},
        std::pair{TZRID_TEXTURE_FACTOR_U_V_FREE_RATIO_ENABLE_UI, "Free"}}) {
    SCOPED_TRACE(mode);
    world->Press(Panel::FEATURE_ID, button);
    // Link and Free accept the present factors as they are, so switching to them sends no tiling.
    EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET}) << "the mode alone";
    EXPECT_EQ(world->App().GetStringByPath(kModePath), mode);
    EXPECT_TRUE(v.m_enableBinder->GetBool());
    EXPECT_TRUE(PanelFeature().GetFeatureToSet(button)->m_valueBinder->GetBool());
  }

  // The rounds before left 3 x 3, which Pic would not change; unequal factors make its effect
  // visible.
  SetTiling({3, 7, 1}, "Free");
  world->Press(Panel::FEATURE_ID, TZRID_TEXTURE_FACTOR_U_V_CUSTOM_TEX_RATIO_ENABLE_UI);
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_SET, TZRID_CMD_SET}));
  ExpectTilingSent({3, 3, 1});
  // Read through the panel with a relative name, which shows that its own data path leads to the
  // node that holds the mode.
  EXPECT_EQ(PanelFeature().GetStringByPath("TileRatioMode"), "Pic");
  EXPECT_FALSE(v.m_enableBinder->GetBool());
}

TEST_F(CFeatureTextureMultiplierTest, FactorsThatAreNotFiniteAreRefusedAndNothingIsSent) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SCase {
    const char* name;
    CVector3 before;
    const char* mode;
    int field;
    double value;
  };
  // The unknown mode would not use the typed value, yet is refused too, so the value is checked
  // whatever the mode. In the Link case the ratio is 1e300 / 1e-300 = 1e600, beyond the largest
  // double of about 1.8e308, so U becomes infinite although 10000000000 was typed.
  const SCase cases[] = {
      {"infinite U", {1, 1, 1}, "1:1", TZRID_TEXTURE_MULTIPLIER_U_UI, infinity},
      {"NaN V", {1, 1, 1}, "Free", TZRID_TEXTURE_MULTIPLIER_V_UI, nan},
      {"a mode of no name", {1, 1, 1}, "Tiled", TZRID_TEXTURE_MULTIPLIER_U_UI, -infinity},
      // Finite, but the kept ratio would overflow.
      {"Link overflow", {1e300, 1e-300, 1}, "Link", TZRID_TEXTURE_MULTIPLIER_V_UI, 1e10},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetTiling(c.before, c.mode);
    // Emptied for each case, since exactly one message is expected from it.
    world->App().boxes.clear();
    Type(c.field, c.value);
    EXPECT_TRUE(world->IssuedIds().empty());
    ASSERT_EQ(world->App().boxes.size(), 1u);
    EXPECT_EQ(world->App().boxes[0].first, "The texture multipliers must be finite numbers.");
    EXPECT_EQ(DocumentTiling(), c.before);
  }
}

}  // namespace
