#include "layoutpanels/CFeatureProportionalEdit.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>

#include <wx/image.h>

#include "feature/CTZRGLWidget.h"
#include "shell/CApp.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "viewport/canvastest.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::NewVal;
using Panel = CFeatureProportionalEdit;

constexpr int kTabKey = 9;

// The predicate of the fall-off circle over the application's settings.
class CFeatureProportionalEditTest : public NTZRAppTest::CPanelWorldTest {};

TEST_F(CFeatureProportionalEditTest, TheCircleShowsOnlyInTheActiveUVViewportOfAnEditingTool) {
  struct SCase {
    const char* name;
    bool enabled;
    int mode;
    int tool;
    int keyHeld;
    bool active;
    bool is3D;
    bool shown;
  };
  const SCase cases[] = {
      {"select tool", true, kPointMode, kSelectTool, 0, true, false, true},
      {"proportional editing off", false, kPointMode, kSelectTool, 0, true, false, false},
      {"island mode", true, kIslandMode, kSelectTool, 0, true, false, false},
      {"3D viewport", true, kPointMode, kSelectTool, 0, true, true, false},
      {"viewport not active", true, kPointMode, kSelectTool, 0, false, false, false},
      {"translate tool", true, kPointMode, kTranslateTool, 0, true, false, false},
      {"translate tool, Tab held", true, kPointMode, kTranslateTool, kTabKey, true, false, true},
      {"translate tool, Tab held, 3D", true, kPointMode, kTranslateTool, kTabKey, true, true,
       false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    world->SetVar("Vars.Proportional.Enabled", NewVal(c.enabled));
    world->SetElementMode(c.mode);
    world->SetVar("Vars.EditMode.ToolMode", NewVal(c.tool));
    world->Viewport().Add("LastKeyCode", NewVal(c.keyHeld));
    EXPECT_EQ(Panel::ShowsFallOffCircle(c.active, c.is3D), c.shown);
  }
}

TEST_F(CFeatureProportionalEditTest, TheCircleFollowsTheDistanceWhileThePanelIsHidden) {
  CFeature& panel = *world->App().GetFeatureToSet(Panel::FEATURE_ID);
  // Collapsed, as the main frame's pin toggle shows it; each set is a
  // refresh.
  panel.m_showBinder =
      world->App().GetFeatureToGet(TZRID_SHOW_CUSTOM_PROPORTIONNAL_EDIT_UI)->m_valueBinder;
  world->SetVar("Prefs.UI.Display.Proportional", NewVal(false));
  ASSERT_FALSE(panel.m_showBinder->GetBool());
  for (const double distance : {0.25, 0.75}) {
    world->SetVar("Vars.Proportional.FallOffDistance", NewVal(distance));
    ASSERT_EQ(panel.m_glWidgets.size(), 1u);
    const auto& circle = static_cast<const CTZRGLWidget&>(*panel.m_glWidgets.front());
    ASSERT_EQ(circle.GetDrawables().size(), 1u);
    const CDispPrimSet& set = circle.GetDrawables()[0].m_primSet;
    EXPECT_EQ(set.GetCount(), Panel::kCircleSegments);
    EXPECT_FLOAT_EQ(set.GetPositionsUV()[0], static_cast<float>(distance)) << "its first point";
  }
}

// The circle drawn on a UV canvas of an application with the registry.
class CFeatureProportionalEditCanvasTest : public NTZRAppTest::CCanvasWindowTest {
 protected:
  static constexpr int kWidth = 200, kHeight = 160;
  static constexpr int kMouseX = 100, kMouseY = 70;

  void SetUp() override {
    CCanvasWindowTest::SetUp();
    if (IsSkipped()) return;
    // The grid panel's lines would cross the row the circle is read on.
    (*app)->GetBoolRefByPath("Prefs.Grid.Visible") = false;
    (*app)->BuildFeatures();
    MakeCanvas(kWidth, kHeight, false);
    canvas->currentMouse[0] = kMouseX;
    canvas->currentMouse[1] = kMouseY;
  }

  Panel& Proportional() {
    return dynamic_cast<Panel&>(*(*app)->GetFeatureToSet(Panel::FEATURE_ID));
  }
  // The panel's circle drawn over a frame of the canvas, whatever its
  // predicate says (the canvas of a test never has the focus); the image
  // top row first.
  wxImage DrawCircle(double distance, const std::string& name) {
    app->SetValue("Vars.Proportional.FallOffDistance", NewVal(distance));
    Proportional().OnDataChanged(NTZR::CRef());
    canvas->Render();
    canvas->MakeCurrent();
    EXPECT_EQ(Proportional().m_glWidgets.size(), 1u);
    Proportional().m_glWidgets.front()->Render(*canvas, Panel::kCirclePass);
    return ReadFramePixels(name);
  }
  // Brightest red along the row of the mouse, from dx - 2 to dx + 2 pixels
  // right of it.
  static int LitAround(const wxImage& image, int dx) {
    int brightest = 0;
    for (int x = kMouseX + dx - 2; x <= kMouseX + dx + 2; ++x)
      brightest = std::max(brightest, static_cast<int>(image.GetRed(x, kMouseY)));
    return brightest;
  }
};

TEST_F(CFeatureProportionalEditCanvasTest, InScreenSpaceADistanceOfOneIsHalfTheViewWidth) {
  app->SetValue("Vars.Proportional.FallOffDistanceScreenSpace", NewVal(true));
  const wxImage background = DrawCircle(0.0, "proportional-circle-none");
  const int grey = LitAround(background, 40);
  // A distance of 0.5: half of half the width, 50 pixels.
  const wxImage half = DrawCircle(0.5, "proportional-circle-half");
  EXPECT_GT(LitAround(half, 50), grey + 20) << "on the circle";
  EXPECT_EQ(LitAround(half, 30), grey) << "inside it";
  // 1.0: 100 pixels to either side of the pointer, the canvas's edges here.
  const wxImage one = DrawCircle(1.0, "proportional-circle-one");
  EXPECT_GT(static_cast<int>(one.GetRed(kMouseX - 99, kMouseY)), grey + 20);
  EXPECT_EQ(LitAround(one, 50), grey);

  // World space: the radius follows the zoom, pixels per world unit.
  app->SetValue("Vars.Proportional.FallOffDistanceScreenSpace", NewVal(false));
  Proportional().OnDataChanged(NTZR::CRef());
  double matrix[16];
  canvas->MakeCurrent();
  Panel::PlaceFallOffCircle(*canvas, false, matrix);
  EXPECT_NEAR(matrix[0], canvas->WorldSpaceToScreenSpaceSizeFactor({0, 0, 0}), 1e-9);
  EXPECT_EQ(matrix[12], kMouseX);
  EXPECT_EQ(matrix[13], kHeight - kMouseY);
}

}  // namespace
