/*
 * Checks that the controls of four settings panels are greyed while the preference that governs
 * them is off. The first test flips each switch in the value tree and looks at the controls after
 * a refresh. The second uses the real pointer to show that a greyed slider really ignores clicks,
 * then repeats the click with the switch on. Both share one fixture, which differs only in the
 * kind of display it asks for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "feature/CTZRChoice.h"
#include "feature/CTZRCtrlNumberBase.h"
#include "feature/CTZRSlider.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureEdgeLoop.h"
#include "layoutpanels/CFeatureProportionalEdit.h"
#include "layoutpanels/CFeatureRealTimeOptim.h"
#include "support/panelwindowtest.h"
#include "support/window.h"
#include "toolpanels/CFeaturePolyMagicWand.h"

namespace {

using NTZR::NewVal;

// The settings panels of the program's registry built in a shown frame;
// their enable states follow the preferences as after every request.
class SettingsPanelsWindowTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  // The display kind is a parameter so that the derived fixture can ask for an exclusive one,
  // which clicks with the real pointer need.
  explicit SettingsPanelsWindowTest(EDisplay display = EDisplay::Shared)
      : CPanelWindowTest(display) {}
  void SetUp() override {
    CPanelWindowTest::SetUp();
    if (IsSkipped()) return;
    BuildPanels({CFeatureRealTimeOptim::FEATURE_ID, CFeatureEdgeLoop::FEATURE_ID,
                 CFeatureProportionalEdit::FEATURE_ID, CFeaturePolyMagicWand::FEATURE_ID},
                wxSize(400, 900));
  }

  void Set(const std::string& path, bool on) {
    world->SetVar(path, NewVal(on));
    // Setting the value alone does not touch the controls; their enable state is worked out again
    // in the refresh.
    Refresh();
  }
  // Number fields and choices grey their parts and keep their own window
  // enabled.
  bool IsGreyed(wxWindow& control) {
    // The special kinds are tried first, because for them IsEnabled() on the outer window would
    // report true even when greyed.
    if (auto* choice = dynamic_cast<CTZRChoice*>(&control)) return !choice->IsControlEnabled();
    if (auto* field = dynamic_cast<CTZRCtrlNumberBase*>(&control)) {
      const bool editable = field->GetTextControl()->IsEditable();
      // A field may have no slider. If it has one, slider and text must agree, otherwise the field
      // would be half greyed.
      EXPECT_EQ(field->GetSlider() == nullptr || field->GetSlider()->IsEnabled(), editable);
      return !editable;
    }
    return !control.IsEnabled();
  }
};

TEST_F(SettingsPanelsWindowTest, ControlsAreGreyedWhileTheirSwitchIsOff) {
  if (frame == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  struct SCase {
    const char* path;
    int panel;
    std::vector<int> controls;
  };
  const SCase cases[] = {
      {"Prefs.Deform.RealTimeOn",
       CFeatureRealTimeOptim::FEATURE_ID,
       {TZRID_REAL_TIME_OPTIMIZE_ITE_UI, TZRID_REAL_TIME_OPTIMIZE_RESTART_MODE_ENABLE_UI}},
      {"Prefs.EdgeLoopMaxAngleEnable", CFeatureEdgeLoop::FEATURE_ID, {TZRID_LOOP_MAX_ANGLE_UI}},
      {"Prefs.EdgeLoopMaxNumEnable", CFeatureEdgeLoop::FEATURE_ID, {TZRID_LOOP_EDGE_NUM_UI}},
      {"Vars.Proportional.Enabled",
       CFeatureProportionalEdit::FEATURE_ID,
       {TZRID_PROPORTIONAL_EDITING_FALLOFF_DISTANCE_UI,
        TZRID_PROPORTIONAL_EDITING_FALLOFF_DISTANCE_SCREEN_SPACE_UI,
        TZRID_PROPORTIONAL_EDITING_FALLOFF_TYPE_UI,
        TZRID_TRANSFORM_PROPORTIONAL_EDITING_PIN_MAP_ENABLED_UI}},
      {"Prefs.PolygonMagicWand.MaxRelativeAngleEnable",
       CFeaturePolyMagicWand::FEATURE_ID,
       {TZRID_POLY_MAGIC_WAND_MAX_RELATIVE_ANGLE_UI, TZRID_POLY_MAGIC_WAND_SMOOTH_MIX_UI,
        TZRID_POLY_MAGIC_WAND_MIN_HOLE_SIZE_UI}},
  };
  // Off comes before on, so a control that ignores its switch fails one of the two checks. Each
  // switch is left on, and the screenshot at the end shows the panels enabled.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.path);
    Set(c.path, false);
    for (const int id : c.controls) EXPECT_TRUE(IsGreyed(Window(c.panel, id))) << id;
    Set(c.path, true);
    for (const int id : c.controls) EXPECT_FALSE(IsGreyed(Window(c.panel, id))) << id;
  }
  EXPECT_FALSE(
      NTZRAppTest::SaveScreenshot(NTZRAppTest::CaptureWindow(*frame), "settings_panels").empty());
}

class SettingsPanelsWindowExclusiveTest : public SettingsPanelsWindowTest {
 protected:
  SettingsPanelsWindowExclusiveTest() : SettingsPanelsWindowTest(EDisplay::Exclusive) {}
};

// The click is made twice at the same place. The second one, which does change the count, proves
// that the first really landed on the slider and was ignored.
TEST_F(SettingsPanelsWindowExclusiveTest, WithRealTimeOffAClickOnTheIterationSliderChangesNothing) {
  if (frame == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  Set("Prefs.Deform.RealTimeOn", false);
  auto& field = dynamic_cast<CTZRCtrlNumberBase&>(
      Window(CFeatureRealTimeOptim::FEATURE_ID, TZRID_REAL_TIME_OPTIMIZE_ITE_UI));
  CTZRSlider& slider = *field.GetSlider();
  const int before = world->App().GetIntByPath("Prefs.Deform.IterationsNB");
  const auto clickSlider = [&] {
    // Cleared for each click, so the checks see only the requests of the latest one.
    world->App().issued.clear();
    // From outside: the toolkit ignores a control made sensitive under a
    // pointer that has not left it since.
    wxUIActionSimulator().MouseMove(frame->GetScreenPosition() + wxPoint(5, 5));
    Yield();
    // Four fifths along the slider and halfway down: on a slider 200 wide the click lands at x =
    // 160.
    NTZRAppTest::ClickAt(slider,
                         wxPoint(slider.GetClientSize().x * 4 / 5, slider.GetClientSize().y / 2));
    // A request may still be in the worker after the click, so it is collected before the
    // preference is read.
    world->World().CollectUntilReady();
    Yield();
  };
  clickSlider();
  EXPECT_TRUE(world->App().issued.empty());
  EXPECT_EQ(world->App().GetIntByPath("Prefs.Deform.IterationsNB"), before);

  // The same click with real time on sets a count.
  Set("Prefs.Deform.RealTimeOn", true);
  clickSlider();
  EXPECT_FALSE(world->App().issued.empty());
  EXPECT_NE(world->App().GetIntByPath("Prefs.Deform.IterationsNB"), before);
}

}  // namespace
