/*
 * Drives the brush panel through its real controls and checks both directions of its link with the
 * document. Going in, a change of tool or brush variable has to reach the panel's mirrored Brush
 * values, the visible rows and the outline widget. Going out, a control's event has to become one
 * command that writes the current tool's brush or paints its map. The fixture builds the controls,
 * loads a mesh and picks the Density tool before a test starts; the helpers then send an event,
 * wait for the command to finish and compare the recorded request with the document.
 */
#include "layoutpanels/CFeatureBrushMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/spinctrl.h>

#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/FeatureIds.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/meshfolder.h"
#include "viewport/CGLCanvas.h"
#include "viewport/ColorMaps.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::NewVal;
using Panel = CFeatureBrushMap;

// The panel of the program's registry with its controls built in a frame,
// on suzanne_uv.obj, in the Density tool.
class CFeatureBrushMapTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  // A skip in the base class returns from the base's SetUp alone, so it is tested here before the
  // world is touched. The controls are built before the mesh and the tool are set, so that these
  // changes meet a complete panel.
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    TESSORA_REQUIRE_MESH_FOLDER();
    frame = new wxFrame(nullptr, wxID_ANY, "brush map");
    PanelFeature().BuildUI(frame, Panel::FEATURE_ID, 0, wxDefaultSize, "");
    world->Load("suzanne_uv.obj", true);
    SetTool(kDensityTool);
  }
  // The world is released last, so the base's own teardown still finds it.
  void TearDown() override {
    CPanelWorldTest::TearDown();
    world.reset();
  }

  CFeature& PanelFeature() { return *world->App().GetFeatureToSet(Panel::FEATURE_ID); }
  // Needs a feature whose controls are built: at(0) throws when it has no window yet.
  wxWindow& Control(int id) { return *PanelFeature().GetFeatureToSet(id)->m_windows.at(0); }
  CTZRCtrlDouble& ValueField() {
    return dynamic_cast<CTZRCtrlDouble&>(Control(TZRID_BRUSH_VALUE_UI));
  }
  void SetTool(int tool) { world->SetVar("Vars.EditMode.ToolMode", NewVal(tool)); }
  // Counts from the last clearing of the issued list, so index 0 is the first request after it.
  const CVal& Parameters(std::size_t i) { return *world->App().issued.at(i).parameters; }
  // What the panel shows of a painting and of a deforming brush.
  bool ShowsValueRows() {
    // True needs both rows; a false result says that at least one is hidden, not that both are.
    return Control(TZRID_BRUSH_VALUE_UI).IsShown() &&
           Control(TZRID_BRUSH_RAYCAST_ENABLED_UI).IsShown();
  }
  // The frame is reached through a button inside it. IsShown reports a window's own flag and not
  // that of its parents, so asking the button itself would miss a hidden frame.
  bool ShowsMapFrame() { return Control(TZRID_MAP_RESET_UI).GetParent()->IsShown(); }
  bool ShowsConstrainsFrame() {
    return Control(TZRID_TRANSFORM_MODIFY_PIN_MAP_ENABLED_UI).GetParent()->IsShown();
  }
  const CTZRGLWidget& Outline() {
    return dynamic_cast<const CTZRGLWidget&>(*PanelFeature().m_glWidgets.front());
  }
  // Hands the event straight to the feature, with no event loop. Clearing first makes the coming
  // request number 0, and collecting afterwards lets it finish, so the document can be read as
  // soon as this returns.
  void Spin(int id, double value) {
    world->App().issued.clear();
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, id, value);
    PanelFeature().GetFeatureToSet(id)->OnSpinDoubleEvent(event);
    world->World().CollectUntilReady();
  }
  // Expects exactly one set command, with no undo step and with echo on, and its value in the
  // document. A failed ASSERT leaves this helper alone; the calling test goes on.
  void ExpectBrushSet(const std::string& path, const CVal& value) {
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
    EXPECT_EQ(Parameters(0).GetStringByPath("Path"), path);
    EXPECT_EQ(*Parameters(0).GetNode("Value"), value);
    EXPECT_FALSE(Parameters(0).IsEnabled("UndoAble"));
    EXPECT_TRUE(world->App().issued[0].echo);
    EXPECT_EQ(*world->App().GetNode(path), value);
  }
};

// The expected 2, 0.5 and 0.25 are the Density brush's value, pressure and radius as they stand
// after SetUp. The field's limits come from the map of the tool's name, 0.1 to 4 here, and the
// slider has to share them.
TEST_F(CFeatureBrushMapTest, TheMirrorAndTheValueRangeFollowTheToolsBrushAndItsMap) {
  CFeature& panel = PanelFeature();
  EXPECT_EQ(panel.GetDoubleByPath("BrushValue"), 2.0);
  EXPECT_EQ(panel.GetDoubleByPath("BrushPressure"), 0.5);
  EXPECT_EQ(panel.GetDoubleByPath("BrushRadius"), 0.25);
  // The document's Density map.
  EXPECT_EQ(ValueField().GetMin(), 0.1);
  EXPECT_EQ(ValueField().GetMax(), 4.0);
  EXPECT_EQ(ValueField().GetSliderMin(), 0.1);
  EXPECT_EQ(ValueField().GetSliderMax(), 4.0);

  // A brush that paints a value the document has no map of: 0 to 1.
  world->App().Add("Vars.Brushes.Optimize.Value", NewVal(0.75));
  SetTool(kOptimizeTool);
  EXPECT_EQ(panel.GetDoubleByPath("BrushValue"), 0.75);
  EXPECT_EQ(ValueField().GetMin(), 0.0);
  EXPECT_EQ(ValueField().GetMax(), 1.0);
  EXPECT_EQ(ValueField().GetSliderMax(), 1.0);

  // A brush without a value mirrors 1 and its pin-map switch.
  world->SetVar("Vars.Brushes.Unfold.__PinMapEnabled", NewVal(true));
  // The switch is stored before the tool changes, so the panel has to read it from the brush it
  // moves to and cannot merely catch the change itself.
  SetTool(kUnfoldTool);
  EXPECT_EQ(panel.GetDoubleByPath("BrushValue"), 1.0);
  EXPECT_TRUE(panel.GetBoolByPath("BrushPinMapEnabled"));
}

TEST_F(CFeatureBrushMapTest, ADeformingBrushSwapsTheValueRowsAndMapForConstrainsLaidOutOnce) {
  EXPECT_TRUE(ShowsValueRows());
  EXPECT_TRUE(ShowsMapFrame());
  EXPECT_FALSE(ShowsConstrainsFrame());

  // Taken after SetUp, whose own layouts do not count. Later checks are relative to this number.
  int layouts = world->App().frameLayoutRequests;
  world->SetVar("Vars.Brushes.Density.Pressure", NewVal(0.7));
  // A second refresh by hand, with an empty reference for the change, must be as quiet as the
  // pressure change before it.
  PanelFeature().OnDataChanged(NTZR::CRef());
  EXPECT_EQ(world->App().frameLayoutRequests, layouts) << "nothing shown changed";

  SetTool(kUnfoldTool);
  EXPECT_FALSE(ShowsValueRows());
  EXPECT_FALSE(ShowsMapFrame());
  EXPECT_TRUE(ShowsConstrainsFrame());
  // Three groups of controls switch at once, yet the frame is laid out a single time.
  EXPECT_EQ(world->App().frameLayoutRequests, layouts + 1);

  // The other deforming brushes show the same: no new layout.
  SetTool(kSpreadTool);
  EXPECT_EQ(world->App().frameLayoutRequests, layouts + 1);

  // The brush display switch hides the map and constrains frames whatever the tool is. The value
  // rows follow the tool alone, which the pin tool shows below: rows visible, map frame still
  // hidden.
  world->SetVar("Prefs.UI.Display.UseBrush", NewVal(false));
  EXPECT_FALSE(ShowsMapFrame());
  EXPECT_FALSE(ShowsConstrainsFrame());
  SetTool(kPinTool);
  EXPECT_TRUE(ShowsValueRows());
  EXPECT_FALSE(ShowsMapFrame());
}

TEST_F(CFeatureBrushMapTest, FieldsAndSwitchesWriteTheCurrentBrushAndTheMapButtonsItsMap) {
  Spin(TZRID_BRUSH_VALUE_UI, 3.0);
  ExpectBrushSet("Vars.Brushes.Density.Value", CVal(3.0));
  EXPECT_EQ(PanelFeature().GetDoubleByPath("BrushValue"), 3.0);
  Spin(TZRID_BRUSH_PRESSURE_UI, 0.25);
  ExpectBrushSet("Vars.Brushes.Density.Pressure", CVal(0.25));
  Spin(TZRID_BRUSH_RADIUS_UI, 0.5);
  ExpectBrushSet("Vars.Brushes.Density.Radius", CVal(0.5));

  world->App().issued.clear();
  wxCommandEvent choice(wxEVT_CHOICE, TZRID_BRUSH_PROFILE_UI);
  // The index of the chosen entry is what gets stored, so entry 3 becomes ProfileType 3.
  choice.SetInt(3);
  PanelFeature().GetFeatureToSet(TZRID_BRUSH_PROFILE_UI)->OnChoiceEvent(choice);
  world->World().CollectUntilReady();
  ExpectBrushSet("Vars.Brushes.Density.ProfileType", CVal(3));

  // Reset sends PaintMode 0 and invert sends 2. The map's name is taken from the current tool, so
  // both requests name Density.
  for (const auto& [button, mode] :
       {std::pair{TZRID_MAP_RESET_UI, 0}, std::pair{TZRID_MAP_INVERT_UI, 2}}) {
    SCOPED_TRACE(mode);
    world->Press(Panel::FEATURE_ID, button);
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_PAINT_MAP});
    EXPECT_EQ(Parameters(0).GetStringByPath("MapName"), "Density");
    EXPECT_EQ(Parameters(0).GetIntByPath("PaintMode"), mode);
    EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
  }

  SetTool(kUnfoldTool);
  // The last argument is the state of the checkbox after the click; 1 arrives in the document as
  // true.
  world->Press(Panel::FEATURE_ID, TZRID_TRANSFORM_MODIFY_PIN_MAP_ENABLED_UI, 1);
  EXPECT_TRUE(PanelFeature().GetBoolByPath("BrushPinMapEnabled"));
  ExpectBrushSet("Vars.Brushes.Unfold.__PinMapEnabled", CVal(true));
}

TEST_F(CFeatureBrushMapTest, TheOutlineTakesTheToolsColourAndThePressuresWidth) {
  // Ramp colours count from 0 to 255 and the widget's from 0 to 1, with full opacity added.
  const auto bytes = [](const CColour& c) {
    return CTZRGLWidget::RGBA{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
  };
  struct SCase {
    int tool;
    double pressure;
    CTZRGLWidget::RGBA colour;
    float width;
  };
  // The width is 0.5 plus four times the pressure: 0 gives 0.5, 0.5 gives 2.5 and 1 gives 4.5.
  // Density and pin take their colour from a ramp at the brush's value, 2 and 1; the other three
  // rows have fixed colours, the protect tool's being the same as the spread tool's.
  const SCase cases[] = {
      {kDensityTool, 0.0, bytes(DensityRampColor(2.0f)), 0.5f},
      {kPinTool, 1.0, bytes(GreyRampColor(1.0f)), 4.5f},
      {kUnfoldTool, 0.5, {0.0f, 0.5f, 0.5f, 1.0f}, 2.5f},
      {kSpreadTool, 0.5, {1.0f, 0.5f, 0.5f, 1.0f}, 2.5f},
      {kProtectTool, 0.5, {1.0f, 0.5f, 0.5f, 1.0f}, 2.5f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.tool);
    SetTool(c.tool);
    // The tool is already current, so the change of pressure alone must bring the outline up to
    // date. The path uses the tool's mode name, which is also the name of its brush.
    world->SetVar(std::string("Vars.Brushes.") + CEditMode::GetToolModeName(c.tool) + ".Pressure",
                  NewVal(c.pressure));
    ASSERT_EQ(PanelFeature().m_glWidgets.size(), 1u);
    // Fetched anew in each pass, after the changes, since an update may put another widget in
    // place of the last one.
    const CTZRGLWidget& outline = Outline();
    EXPECT_EQ(outline.GetRenderPasses(), std::vector<unsigned>{Panel::kOutlinePass});
    EXPECT_TRUE(outline.GetPickDrawables().empty());
    ASSERT_EQ(outline.GetDrawables().size(), 1u);
    const CTZRGLWidget::CGLDrawable& circle = outline.GetDrawables()[0];
    EXPECT_EQ(circle.m_style.m_colour, c.colour);
    EXPECT_FLOAT_EQ(circle.m_style.m_size, c.width);
    EXPECT_EQ(circle.m_primSet.GetCount(), Panel::kOutlineSegments);
    EXPECT_TRUE(circle.m_placement.m_screenSpace);
  }

  // Scaled by half the width, at the pointer with y up.
  double matrix[16];
  // The pointer's y counts from the top and the matrix's from the bottom: 300 - 20 = 280 in
  // element 13, the vertical shift of a column-major matrix.
  CGLCanvas::PointerOverlayMatrix(200, 300, 10, 20, matrix);
  EXPECT_EQ(matrix[0], 200);
  EXPECT_EQ(matrix[5], 200);
  EXPECT_EQ(matrix[12], 10);
  EXPECT_EQ(matrix[13], 280);
  EXPECT_EQ(matrix[15], 1);
}

TEST_F(CFeatureBrushMapTest, OnlyTheActiveViewportDrawsTheOutlineAndThe3DOneOnlyForPainting) {
  // The brushes are tools 5 to 12. The loop runs past both ends, so a limit that is off by one
  // fails at 4 or 13.
  for (int tool = 0; tool <= 13; ++tool) {
    SCOPED_TRACE(tool);
    const bool brush = tool >= 5 && tool <= 12;
    const bool paints = tool == kDensityTool || tool == kProtectTool || tool == kPinTool;
    EXPECT_EQ(Panel::DrawsOutline(false, true, tool), brush);
    EXPECT_EQ(Panel::DrawsOutline(true, true, tool), paints);
    EXPECT_FALSE(Panel::DrawsOutline(false, false, tool));
    EXPECT_FALSE(Panel::DrawsOutline(true, false, tool));
  }
}

TEST_F(CFeatureBrushMapTest, SettingsThatAreNoBrushLeaveThePanelAsItIs) {
  // The hold tells whether the widget it was made on still exists: GetLive gives null once that
  // widget is gone. An outline rebuilt with equal contents would therefore be noticed too.
  const auto hold = [this] {
    return std::make_unique<CTZRGLWidgetBase::CHold>(*PanelFeature().m_glWidgets.front());
  };
  std::unique_ptr<CTZRGLWidgetBase::CHold> outline = hold();
  // A tool without a brush.
  SetTool(kSelectTool);
  EXPECT_NE(outline->GetLive(), nullptr) << "the last outline stays, drawn nowhere";
  EXPECT_EQ(PanelFeature().GetDoubleByPath("BrushValue"), 2.0);

  SetTool(kDensityTool);
  // Coming back to a brush may have made a new outline, so the hold and the layout count start
  // again from here.
  outline = hold();
  const int layouts = world->App().frameLayoutRequests;
  // A number and a text stand where the brush's table belongs. The panel must neither throw nor
  // drop its outline.
  for (const NTZR::CRef& broken : {NewVal(3.0), NewVal(std::string("brush"))}) {
    world->App().Add("Vars.Brushes.Density", broken);
    EXPECT_NO_THROW(PanelFeature().OnDataChanged(NTZR::CRef()));
    EXPECT_NE(outline->GetLive(), nullptr);
  }
  CVal badRadius(CVal::TYPE_TABLE);
  badRadius.Add("Radius", NewVal(std::string("large")));
  // The table is a local variable, so the document is given a clone that can outlive it.
  world->App().Add("Vars.Brushes.Density", NTZR::CRef(badRadius.Clone()));
  EXPECT_NO_THROW(PanelFeature().OnDataChanged(NTZR::CRef()));
  EXPECT_NE(outline->GetLive(), nullptr);
  // The text radius is not taken as 0: the mirror keeps the last good 0.25.
  EXPECT_EQ(PanelFeature().GetDoubleByPath("BrushRadius"), 0.25);
  EXPECT_EQ(world->App().frameLayoutRequests, layouts);

  // A value that is no number is no value.
  CVal textValue(CVal::TYPE_TABLE);
  // Unlike a bad radius, a bad value does not stop the update. The brush counts as one without a
  // value, so the mirror goes from 2 to 1 and the value rows disappear.
  textValue.Add("Value", NewVal(std::string("two")));
  world->App().Add("Vars.Brushes.Density", NTZR::CRef(textValue.Clone()));
  PanelFeature().OnDataChanged(NTZR::CRef());
  EXPECT_EQ(PanelFeature().GetDoubleByPath("BrushValue"), 1.0);
  EXPECT_FALSE(ShowsValueRows());
  // The ramp is read at the substitute value 1, which proves that the outline was updated as well.
  EXPECT_EQ(
      Outline().GetDrawables()[0].m_style.m_colour,
      (CTZRGLWidget::RGBA{DensityRampColor(1.0f).r / 255.0f, DensityRampColor(1.0f).g / 255.0f,
                          DensityRampColor(1.0f).b / 255.0f, 1.0f}));
}

}  // namespace
