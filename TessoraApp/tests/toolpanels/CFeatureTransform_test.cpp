/*
 * Types values into the Transform panel and presses its toggles, then checks the commands sent,
 * the numbers shown and the UVs that result. Shown() reads a field, Type() enters a value and
 * waits for the result, and LastDeform() finds the transform command it caused. Typed values are
 * absolute: the panel turns the difference or ratio to the shown value into a matrix, so many
 * tests build their input from Shown(). SetUp makes a fresh world for a test, with nothing carried
 * over from another one.
 */
#include "toolpanels/CFeatureTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <wx/spinctrl.h>

#include "feature/CEditMode.h"
#include "feature/CTZRGLWidget.h"
#include "feature/FeatureIds.h"
#include "mesh/cvertexuv.h"
#include "support/gui.h"
#include "support/panelworld.h"
#include "testsupport/meshfolder.h"
#include "value/cmatrix3.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZRAppTest::CPanelWorld;
using T = CFeatureTransform;

// Values for BoundingBoxMode. A local box may be turned against the UV axes and shows its angle in
// RotW; a world box shows 0 there.
constexpr int kLocalBox = 0;
constexpr int kWorldBox = 1;
// A value for CenterMode: the centre comes from UserCenterU and UserCenterV.
constexpr int kUserCenter = 3;
constexpr double kTolerance = 1e-9;

// Two quads side by side whose three lower UVs lie on the line v = 0.2.
std::string WriteCollinearFixture() {
  // The name is fixed, so a later run overwrites the file instead of adding another.
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) / "tessora-transform-collinear.obj";
  std::ofstream file(path);
  // UVs 1 to 3 share v = 0.2 and reach from u = 0.1 to 0.5, a width of 0.4 and no height, which
  // the collinear test relies on.
  file << "v 0 0 0\nv 0.5 0 0\nv 1 0 0\nv 0 1 0\nv 0.5 1 0\nv 1 1 0\n"
          "vt 0.1 0.2\nvt 0.3 0.2\nvt 0.5 0.2\nvt 0.1 0.6\nvt 0.3 0.6\nvt 0.5 0.6\n"
          "f 1/1 2/2 5/5 4/4\nf 2/2 3/3 6/6 5/5\n";
  // The stream is closed when the function returns, so the caller can import a complete file.
  return path.string();
}

class CFeatureTransformTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp at once, so the world is not built and the test body does not run.
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    TESSORA_REQUIRE_MESH_FOLDER();
    world = std::make_unique<CPanelWorld>();
  }

  CFeatureTransform& Panel() {
    return dynamic_cast<CFeatureTransform&>(*world->App().GetFeatureToSet(T::FEATURE_ID));
  }
  NTZRAppTest::CCommandRecordingApp& App() { return world->App(); }
  double Shown(const char* key) { return Panel().GetDoubleByPath(key); }
  void SetEditMode(const char* key, int value) {
    world->SetVar(std::string("Vars.EditMode.") + key, NewVal(value));
  }

  // suzanne_uv.obj's first island selected in island mode, the box mode set.
  void SelectSuzanneIsland(int boxMode) {
    // Loading again on each call undoes earlier transforms, so a test that loops over box modes
    // starts from the same UVs.
    world->Load("suzanne_uv.obj", true);
    SetEditMode("BoundingBoxMode", boxMode);
    world->SetElementMode(CEditMode::ELEMENT_ISLAND);
    world->SelectIslands({0});
  }

  // A value typed into the panel's field, then the result collected.
  void Type(int id, double value) {
    // Emptied first, so that LastDeform can only find a command caused by this value.
    App().issued.clear();
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, id, value);
    // Calls the field's handler directly, so no spin control has to be on the screen.
    Panel().GetFeatureToSet(id)->OnSpinDoubleEvent(event);
    world->World().CollectUntilReady();
  }
  // Searches from the newest command backwards and gives null if there is no transform. The
  // pointer leads into the record, which the next Type() empties, so it must not be kept beyond
  // that.
  const NTZRAppTest::SIssuedCommand* LastDeform() {
    for (auto it = App().issued.rbegin(); it != App().issued.rend(); ++it)
      if (it->id == TZRID_CMD_DEFORM) return &*it;
    return nullptr;
  }
  // Returns the UVs by value, so a list taken before a transform stays as it was and can be
  // compared with a later one.
  std::vector<CVector3> IslandUVs() { return NTZRAppTest::IslandUVs(world->Mesh().GetIsland(0)); }

  std::unique_ptr<CPanelWorld> world;
};

// ---- Axis toggles ------------------------------------------------------------------------

TEST(CFeatureTransformAxes, ToggleKeepsOneAxisOnAndTakesAScriptsModeAsBoth) {
  // Mode 0 is U alone, 1 is V alone and 2 is both. Switching U off in mode 2 leaves V, so 1;
  // pressing U in mode 0 changes nothing, as U is the last axis on. Modes such as 7 and -3 count
  // as both: U gives 1, V gives 0.
  struct SCase {
    int mode;
    bool forU;
    int expected;
  };
  // An axis goes off while both are on, on while only the other one is;
  // the last axis on stays on.
  for (const SCase& c :
       {SCase{2, true, 1}, SCase{2, false, 0}, SCase{0, true, 0}, SCase{0, false, 2},
        SCase{1, true, 2}, SCase{1, false, 1}, SCase{7, true, 1}, SCase{-3, false, 0}}) {
    EXPECT_EQ(T::ToggleAxis(c.mode, c.forU), c.expected) << c.mode << (c.forU ? " U" : " V");
  }
}

TEST_F(CFeatureTransformTest, AxisTogglesSetTheModeAndBothUTogglesShowIt) {
  struct SPress {
    int from;
    int toggle;
    int expected;
  };
  for (const SPress& press : {SPress{2, TZRID_TRANSFORM_TRANS_U_ENABLED_UI, 1},
                              SPress{1, TZRID_TRANSFORM_TRANS_U_ENABLED_UI, 2},
                              SPress{1, TZRID_TRANSFORM_TRANS_V_ENABLED_UI, 1},
                              SPress{0, TZRID_TRANSFORM_SCALE_U_ENABLED_UI, 0},
                              SPress{2, TZRID_TRANSFORM_SCALE_V_ENABLED_UI, 0},
                              SPress{5, TZRID_TRANSFORM_TRANS_U_ENABLED_UI, 1}}) {
    SCOPED_TRACE(testing::Message() << press.from << " " << press.toggle);
    SetEditMode("AxisEnableMode", press.from);
    world->Press(T::FEATURE_ID, press.toggle);
    // Compares the whole list of ids, so a transform sent along with the setting would fail here.
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
    const CVal& set = *App().issued[0].parameters;
    EXPECT_EQ(set.GetStringByPath("Path"), "Vars.EditMode.AxisEnableMode");
    // Changing an axis mode must not ask for an undo step.
    EXPECT_FALSE(set.IsEnabled("UndoAble"));
    EXPECT_EQ(App().GetEditMode().GetAxisEnableMode(), press.expected);
    // U is on in modes 0 and 2, and mode 1 is V alone.
    const bool uOn = press.expected != 1;
    // The translate and the scale toggle read the same mode, so a press on one has to show on
    // both.
    for (const int id : {TZRID_TRANSFORM_SCALE_U_ENABLED_UI, TZRID_TRANSFORM_TRANS_U_ENABLED_UI}) {
      EXPECT_EQ(Panel().GetFeatureToGet(id)->m_valueBinder->GetBool(), uOn) << id;
    }
  }
}

TEST_F(CFeatureTransformTest, OptionsAreWrittenByTheFrameworkAndPostNoDeform) {
  world->Press(T::FEATURE_ID, TZRID_TRANSFORM_CENTER_MODE_USER_UI);
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
  EXPECT_TRUE(App().GetEditMode().IsCenterMode(kUserCenter));
  EXPECT_TRUE(Panel().GetFeatureToGet(TZRID_TRANSFORM_CENTER_U_UI)->m_showBinder->GetBool())
      << "the user-centre fields show in user-centre mode";
  world->Press(T::FEATURE_ID, TZRID_TRANSFORM_CENTER_MODE_BOX_CENTER_UI);
  EXPECT_FALSE(Panel().GetFeatureToGet(TZRID_TRANSFORM_CENTER_V_UI)->m_showBinder->GetBool());
  // The increment and the centre fields only store their value.
  for (const int id : {TZRID_TRANSFORM_ROT_WI_UI, TZRID_TRANSFORM_CENTER_U_UI}) {
    // Type() empties the record first, so a null from LastDeform speaks for this field alone.
    Type(id, 12.5);
    EXPECT_EQ(LastDeform(), nullptr) << id;
  }
  EXPECT_DOUBLE_EQ(App().GetDoubleByPath("Vars.Transform.RotWInc"), 12.5);
  EXPECT_DOUBLE_EQ(App().GetDoubleByPath("Vars.Transform.UserCenterU"), 12.5);
}

// ---- Refresh ------------------------------------------------------------------------------

TEST_F(CFeatureTransformTest, NothingSelectedGivesAnEmptyHiddenFrameAndZeros) {
  world->Load("suzanne_uv.obj", true);
  world->SetVar("Vars.Transform.ShowTool", NewVal(true));
  world->SetElementMode(CEditMode::ELEMENT_EDGE);
  // An empty list leaves no edge selected, so there is nothing to frame.
  world->SelectEdges({});
  EXPECT_EQ(App().GetGizmoCount(), 0);
  EXPECT_FALSE(App().GetGizmoBox().IsValid());
  // ShowTool is on by now, so it is the empty selection that keeps the gizmo hidden.
  EXPECT_FALSE(Panel().IsGizmoShown());
  for (const char* key : {"TransU", "TransV", "ScaleU", "ScaleV", "RotW"}) {
    EXPECT_EQ(Shown(key), 0.0) << key;
  }
  // In user-centre mode the centre fields show the user centre.
  world->SetVar("Vars.Transform.UserCenterU", NewVal(0.25));
  // Still nothing is selected: the user centre does not depend on a frame.
  SetEditMode("CenterMode", kUserCenter);
  EXPECT_EQ(Shown("TransU"), 0.25);
  // An element mode a script stored outside 0 to 3 frames nothing.
  world->SelectIslands({0});
  // An island is selected at this point, so the count of 0 comes from the mode and not from an
  // empty selection.
  SetEditMode("ElementMode", 7);
  EXPECT_EQ(App().GetGizmoCount(), 0);
}

TEST_F(CFeatureTransformTest, OneVertexHasNoSizeNoAngleAndOnePointForEveryCorner) {
  world->Load("suzanne_uv.obj", true);
  // The local box is the harder case: a single point gives no direction to derive an angle from,
  // and the angle still has to read 0.
  SetEditMode("BoundingBoxMode", kLocalBox);
  world->SetElementMode(CEditMode::ELEMENT_POINT);
  world->SelectVertices({7});
  const CVector3 uv = world->Mesh().GetVert(7).GetUVW();
  EXPECT_EQ(App().GetGizmoCount(), 1);
  EXPECT_EQ(Shown("ScaleU"), 0.0);
  EXPECT_EQ(Shown("ScaleV"), 0.0);
  EXPECT_EQ(Shown("RotW"), 0.0);
  EXPECT_NEAR(Shown("TransU"), uv.x, kTolerance);
  EXPECT_NEAR(Shown("TransV"), uv.y, kTolerance);
  // The outline's four corners are the vertex.
  ASSERT_FALSE(Panel().m_glWidgets.empty());
  // The outline is the first drawable; GizmoDrawablesComeInTheirOrderWithTheirIds checks that
  // order.
  const auto& gizmo = dynamic_cast<const CTZRGLWidget&>(*Panel().m_glWidgets.front());
  const CVBO<float>& outline = gizmo.GetDrawables().at(0).m_primSet.GetPositionsUV();
  // Four sides with two end points each and three coordinates per point make 4 * 2 * 3 = 24
  // floats.
  ASSERT_EQ(outline.GetSize(), 24u);
  for (std::size_t i = 0; i < outline.GetSize(); i += 3) {
    // The tolerance is wider than kTolerance because the positions are stored as floats.
    EXPECT_NEAR(outline.Data()[i], uv.x, 1e-6);
    EXPECT_NEAR(outline.Data()[i + 1], uv.y, 1e-6);
  }
}

TEST_F(CFeatureTransformTest, WorldBoxReadsNoAngleEvenAfterARotation) {
  SelectSuzanneIsland(kWorldBox);
  EXPECT_EQ(Shown("RotW"), 0.0);
  Type(TZRID_TRANSFORM_ROT_W_UI, 40.0);
  // Shows that the 40 degrees were really sent; otherwise an angle of 0 would say nothing.
  ASSERT_NE(LastDeform(), nullptr);
  EXPECT_EQ(Shown("RotW"), 0.0);
  EXPECT_EQ(App().GetGizmoAngle(), 0.0);
}

TEST_F(CFeatureTransformTest, GizmoDrawablesComeInTheirOrderWithTheirIds) {
  SelectSuzanneIsland(kLocalBox);
  ASSERT_EQ(Panel().m_glWidgets.size(), 1u);
  const auto& gizmo = dynamic_cast<const CTZRGLWidget&>(*Panel().m_glWidgets.front());
  EXPECT_EQ(gizmo.GetRenderPasses(), std::vector<unsigned>{T::kGizmoPass});
  EXPECT_EQ(gizmo.GetPickPasses(), std::vector<unsigned>{T::kGizmoPass});
  std::vector<int> pickIds;
  for (const auto& pick : gizmo.GetPickDrawables()) pickIds.push_back(int(pick.m_pickId));
  // The expected order is the translate area, the eight scale handles, the disc and the two
  // arrows, 12 ids in all.
  std::vector<int> expected = {T::kTranslateArea};
  for (int id = T::kFirstScaleHandle; id <= T::kLastScaleHandle; ++id) expected.push_back(id);
  for (const int id : {T::kRotateDisc, T::kArrowU, T::kArrowV}) expected.push_back(id);
  EXPECT_EQ(pickIds, expected);
  // Outline, centre mark, then one red shape per handle that lights up
  // under the pointer.
  const auto& drawables = gizmo.GetDrawables();
  // Outline and centre mark plus 11 handle shapes. The translate area can be picked but has no
  // shape of its own, so it is missing here.
  ASSERT_EQ(drawables.size(), 13u);
  EXPECT_EQ(drawables[0].m_style.m_size, 1.5f);
  // The outline belongs to no handle, so no pick id lights it up.
  EXPECT_EQ(drawables[0].m_style.m_highlightId, -1);
  EXPECT_TRUE(drawables[1].m_placement.m_screenSpace);
  for (std::size_t i = 2; i < drawables.size(); ++i) {
    // The first two drawables have no handle and the first id has no drawable, hence i - 1:
    // drawable 2 is the first scale handle, drawable 12 the V arrow.
    EXPECT_EQ(drawables[i].m_style.m_highlightId, expected[i - 1]) << i;
    EXPECT_EQ(drawables[i].m_style.m_colour, (CTZRGLWidget::RGBA{1.0f, 0.0f, 0.0f, 1.0f}));
  }
  // The arrow is a third longer than high.
  const CVBO<float>& arrow = drawables[11].m_primSet.GetPositionsUV();
  // Index 3 is the first coordinate of the second point: 14 * 4 / 3, about 18.67, for an arrow 14
  // high.
  EXPECT_FLOAT_EQ(arrow.Data()[3], float(14.0 * (4.0 / 3.0)));
}

// Tries the three ways to show the gizmo one at a time, switching the previous one off first so
// that it cannot hide a failure of the next.
TEST_F(CFeatureTransformTest, GizmoShowsByToolOrFlagOrHeldTab) {
  SelectSuzanneIsland(kLocalBox);
  EXPECT_FALSE(Panel().IsGizmoShown());
  world->SetVar("Vars.Transform.ShowTool", NewVal(true));
  EXPECT_TRUE(Panel().IsGizmoShown());
  world->SetVar("Vars.Transform.ShowTool", NewVal(false));
  SetEditMode("ToolMode", CEditMode::TOOL_GIZMO);
  EXPECT_TRUE(Panel().IsGizmoShown());
  SetEditMode("ToolMode", CEditMode::TOOL_SELECT);
  // The UV viewport's held key: TAB.
  world->Viewport().Add("LastKeyCode", NewVal(9));
  EXPECT_TRUE(Panel().IsGizmoShown());
  world->Viewport().GetIntRefByPath("LastKeyCode") = 0;
  EXPECT_FALSE(Panel().IsGizmoShown());
}

// ---- Numeric transform ---------------------------------------------------------------------

TEST_F(CFeatureTransformTest, RetypingEveryShownValueIsTheIdentity) {
  SelectSuzanneIsland(kLocalBox);
  // At an angle of 0 the test would not notice a frame that is left out when the matrix is built.
  ASSERT_NE(Shown("RotW"), 0.0) << "a frame turned away from the axes";
  const std::vector<CVector3> before = IslandUVs();
  for (const auto& [id, key] : {std::pair{TZRID_TRANSFORM_SCALE_U_UI, "ScaleU"},
                                std::pair{TZRID_TRANSFORM_SCALE_V_UI, "ScaleV"},
                                std::pair{TZRID_TRANSFORM_TRANS_U_UI, "TransU"},
                                std::pair{TZRID_TRANSFORM_TRANS_V_UI, "TransV"},
                                std::pair{TZRID_TRANSFORM_ROT_W_UI, "RotW"}}) {
    SCOPED_TRACE(key);
    // The shown value as input means a factor of 1, a shift of 0 or a turn of 0, and so the
    // identity matrix.
    Type(id, Shown(key));
    const NTZRAppTest::SIssuedCommand* deform = LastDeform();
    ASSERT_NE(deform, nullptr);
    // Copied out, as the next Type() empties the record the command lies in.
    const NTZR::CMatrix3 m = deform->parameters->GetMatrix3dByPath("Transform");
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(m(r, c), r == c ? 1.0 : 0.0, 1e-12) << r << c;
    EXPECT_EQ(deform->parameters->GetStringByPath("PrimType"), "Island");
    EXPECT_TRUE(deform->parameters->GetBoolByPath("ProcessSelection"));
  }
  // Compares after all five transforms, so small errors that add up would show as well.
  const std::vector<CVector3> after = IslandUVs();
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(after[i].x, before[i].x, kTolerance);
    EXPECT_NEAR(after[i].y, before[i].y, kTolerance);
  }
}

TEST_F(CFeatureTransformTest, SixtyMoreDegreesTurnEveryUVAboutTheCentre) {
  SelectSuzanneIsland(kLocalBox);
  const std::vector<CVector3> before = IslandUVs();
  // The centre has to be read before the turn, because the expected places are worked out from the
  // one it started with.
  const NTZR::CVector2 c0 = App().GetTransformCenter();
  // The field holds the target angle, so the island turns by the difference of 60 degrees, not by
  // the number typed.
  Type(TZRID_TRANSFORM_ROT_W_UI, Shown("RotW") + 60.0);
  const std::vector<CVector3> after = IslandUVs();
  // 60 degrees are pi / 3, with cosine 0.5 and sine about 0.866: a UV one unit to the right of the
  // centre ends at (0.5, 0.866) from it, a counter-clockwise turn.
  const double c = std::cos(std::numbers::pi / 3.0), s = std::sin(std::numbers::pi / 3.0);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const double x = before[i].x - c0.x, y = before[i].y - c0.y;
    EXPECT_NEAR(after[i].x, c0.x + c * x - s * y, kTolerance) << i;
    EXPECT_NEAR(after[i].y, c0.y + s * x + c * y, kTolerance) << i;
  }
}

TEST_F(CFeatureTransformTest, DoubledScaleDoublesTheExtentAlongTheGizmoAxis) {
  for (const int boxMode : {kWorldBox, kLocalBox}) {
    SCOPED_TRACE(boxMode);
    SelectSuzanneIsland(boxMode);
    const double su = Shown("ScaleU"), sv = Shown("ScaleV");
    const double tu = Shown("TransU"), tv = Shown("TransV");
    // The new extent over the old one is the factor: from 0.3 to 0.6 gives 2. The other three
    // fields must keep their values, so the scaling acts along one gizmo axis and about the shown
    // centre.
    Type(TZRID_TRANSFORM_SCALE_U_UI, 2.0 * su);
    EXPECT_NEAR(Shown("ScaleU"), 2.0 * su, kTolerance);
    EXPECT_NEAR(Shown("ScaleV"), sv, kTolerance);
    EXPECT_NEAR(Shown("TransU"), tu, kTolerance);
    EXPECT_NEAR(Shown("TransV"), tv, kTolerance);
  }
}

TEST_F(CFeatureTransformTest, IslandModeCarriesNoFallOffAndNoRealTimeOptimisation) {
  world->Load("suzanne_uv.obj", true);
  // These three settings stay on for both cases, so the element mode alone decides whether their
  // entries are sent.
  world->SetVar("Vars.Proportional.Enabled", NewVal(true));
  world->SetVar("Prefs.Deform.RealTimeOn", NewVal(true));
  world->SetVar("Prefs.Deform.RestartModeOn", NewVal(true));
  struct SCase {
    int mode;
    bool carries;
  };
  for (const SCase& c :
       {SCase{CEditMode::ELEMENT_ISLAND, false}, SCase{CEditMode::ELEMENT_EDGE, true}}) {
    SCOPED_TRACE(c.mode);
    world->SetElementMode(c.mode);
    if (c.mode == CEditMode::ELEMENT_ISLAND) {
      world->SelectIslands({0});
    } else {
      world->SelectEdges({0, 1, 2});
    }
    // A real shift of 0.1 from the shown value.
    Type(TZRID_TRANSFORM_TRANS_U_UI, Shown("TransU") + 0.1);
    const NTZRAppTest::SIssuedCommand* deform = LastDeform();
    ASSERT_NE(deform, nullptr);
    const CVal& p = *deform->parameters;
    for (const char* key : {"Proportional.FallOffDistance", "ElasticMode", "Optimize"}) {
      // The same three keys are checked for presence in edge mode and for absence in island mode.
      EXPECT_EQ(p.Exists(key), c.carries) << key;
    }
    if (c.carries) {
      EXPECT_TRUE(p.GetBoolByPath("ElasticMode"));
      EXPECT_EQ(p.GetStringByPath("Optimize.PinMapName"), "Pin");
      EXPECT_EQ(p.GetStringByPath("PinMapName"), "Pin");
      // Not sent even in the mode that carries the other optimisation entries.
      EXPECT_FALSE(p.Exists("ApplyOptimizeOnUpdate"));
    }
  }
}

TEST_F(CFeatureTransformTest, UserCentreMovesWithTheIsland) {
  SelectSuzanneIsland(kWorldBox);
  world->SetVar("Vars.Transform.UserCenterU", NewVal(0.2));
  world->SetVar("Vars.Transform.UserCenterV", NewVal(0.3));
  SetEditMode("CenterMode", kUserCenter);
  // Shows that the field now holds the user centre and not the centre of the box, which the shift
  // below depends on.
  ASSERT_EQ(Shown("TransU"), 0.2);
  const std::vector<CVector3> before = IslandUVs();
  // From 0.2 to 0.5 is a shift of 0.3, which applies to the UVs of the island and to the stored
  // centre alike, so the centre keeps its place relative to the island.
  Type(TZRID_TRANSFORM_TRANS_U_UI, 0.5);
  EXPECT_DOUBLE_EQ(App().GetDoubleByPath("Vars.Transform.UserCenterU"), 0.5);
  EXPECT_DOUBLE_EQ(App().GetDoubleByPath("Vars.Transform.UserCenterV"), 0.3);
  EXPECT_DOUBLE_EQ(Shown("TransU"), 0.5);
  const std::vector<CVector3> after = IslandUVs();
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(after[i].x, before[i].x + 0.3, kTolerance);
    EXPECT_NEAR(after[i].y, before[i].y, kTolerance);
  }
}

TEST_F(CFeatureTransformTest, CollinearPointsShowNoWidthAcrossAndStayOnTheirLine) {
  CVal import(CVal::TYPE_TABLE);
  import.Add("File.Path", NewVal(WriteCollinearFixture()));
  import.Add("File.XYZUVW", NewVal(true));
  world->World().RunCommand(2, import);
  std::vector<int> onLine;
  for (std::uint32_t v = 0; v < world->Mesh().GetVertsNB(); ++v) {
    // Finds the vertices by their UVs, so the test does not depend on the order the import gives
    // them.
    if (std::fabs(world->Mesh().GetVert(v).GetUVW().y - 0.2) < 1e-9) onLine.push_back(int(v));
  }
  // All three have to be found, or the width expected below would be wrong.
  ASSERT_EQ(onLine.size(), 3u);
  for (const int boxMode : {kWorldBox, kLocalBox}) {
    SCOPED_TRACE(boxMode);
    SetEditMode("BoundingBoxMode", boxMode);
    world->SetElementMode(CEditMode::ELEMENT_POINT);
    world->SelectVertices(onLine);
    EXPECT_EQ(Shown("ScaleV"), 0.0);
    // The line reaches from u = 0.1 to 0.5.
    EXPECT_NEAR(Shown("ScaleU"), 0.4, kTolerance);
    // No factor stretches a height of 0 to 5, as 5 / 0 has no value; the command has to go out all
    // the same and leave the points on v = 0.2.
    Type(TZRID_TRANSFORM_SCALE_V_UI, 5.0);
    ASSERT_NE(LastDeform(), nullptr);
    for (const int v : onLine) {
      EXPECT_NEAR(world->Mesh().GetVert(v).GetUVW().y, 0.2, kTolerance) << v;
    }
  }
}

TEST_F(CFeatureTransformTest, ValuesThatAreNotFiniteAreRefusedAndNothingMoves) {
  SelectSuzanneIsland(kLocalBox);
  const std::vector<CVector3> before = IslandUVs();
  const double shownScale = Shown("ScaleU");
  // The number of errors so far; raised after each refusal so that the next one has to log an
  // error of its own.
  std::size_t errors = world->Errors().size();
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    for (const int id :
         {TZRID_TRANSFORM_SCALE_U_UI, TZRID_TRANSFORM_TRANS_V_UI, TZRID_TRANSFORM_ROT_W_UI}) {
      SCOPED_TRACE(testing::Message() << bad << " into " << id);
      Type(id, bad);
      // Runs what was put off until later, so the checks below see the panel after any such call.
      world->World().RunQueuedCalls();
      EXPECT_EQ(LastDeform(), nullptr);
      EXPECT_GT(world->Errors().size(), errors) << "the refusal is logged";
      errors = world->Errors().size();
      EXPECT_DOUBLE_EQ(Shown("ScaleU"), shownScale) << "the fields show the frame again";
    }
  }
  // Typed into the user centre: refused before it is written.
  SetEditMode("CenterMode", kUserCenter);
  Type(TZRID_TRANSFORM_CENTER_U_UI, std::numeric_limits<double>::quiet_NaN());
  // A NaN is not equal to anything, so the comparison with 0 would fail if it had been stored.
  EXPECT_EQ(App().GetDoubleByPath("Vars.Transform.UserCenterU"), 0.0);
  // Stored by a script: the numeric transform refuses the centre.
  world->SetVar("Vars.Transform.UserCenterU", NewVal(std::numeric_limits<double>::infinity()));
  // The typed value itself is finite, so the refusal comes from the infinite centre.
  Type(TZRID_TRANSFORM_SCALE_U_UI, 1.0);
  EXPECT_EQ(LastDeform(), nullptr);
  // Compares exactly, without a tolerance: the refused values must not have led even to a
  // transform that nearly cancels out.
  EXPECT_EQ(IslandUVs(), before);
}

}  // namespace
