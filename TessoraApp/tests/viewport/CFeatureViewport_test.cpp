// The viewport panels in the application's frame: the display commands and
// their canvas flags, the texture multiplier, the held key, the layout
// toggles, and the mouse events a busy worker must not lose.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/image.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include "edit/ctaskislandgroups.h"
#include "engine/ctessora.h"
#include "feature/CBinder.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "shell/CFrame.h"
#include "support/appwithworker.h"
#include "support/programframetest.h"
#include "support/scriptedtask.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"
#include "value/cbox3d.h"
#include "viewport/CFeatureViewport.h"
#include "viewport/CGLCanvas.h"
#include "viewport/UVTileBox.h"

namespace {

using namespace std::chrono_literals;
using NTZR::CThreadTask;
using NTZRAppTest::CAppWithWorker;
using NTZRAppTest::CScriptedTask;

constexpr int k3D = TZRID_CUSTOM_CANVASLEFT;
constexpr int kUV = TZRID_CUSTOM_CANVASRIGHT;

// The texture-multiplier panel as the viewport reaches it: it records the
// spin-double events it is sent.
class CRecordingMultiplierPanel : public CFeature {
 public:
  CRecordingMultiplierPanel() { m_id = 313; }
  void OnSpinDoubleEvent(wxSpinDoubleEvent& event) override {
    events.emplace_back(event.GetId(), event.GetValue());
  }
  std::vector<std::pair<int, double>> events;
};

// The application's frame with both viewports built, on the runner with no
// thread or on the worker thread.
class ViewportFrameTest : public NTZRAppTest::CProgramFrameTest {
 protected:
  explicit ViewportFrameTest(CAppWithWorker::EWorker worker = CAppWithWorker::EWorker::Inline)
      : CProgramFrameTest(EOrder::RegistryFirst, worker) {}

  CFeatureViewport& Viewport(int id) {
    return dynamic_cast<CFeatureViewport&>(*App().GetFeatureToSet(id));
  }
  CGLCanvas& Canvas(int id) { return *Viewport(id).canvas; }
  int VarsInt(const std::string& path) { return App().GetIntByPath("Vars." + path); }
  bool VarsBool(const std::string& path) { return App().GetBoolByPath("Vars." + path); }

  // A click on the viewport's button or toggle, as its window sends it.
  void Click(int viewport, int command) {
    wxCommandEvent event(wxEVT_BUTTON, command);
    event.SetInt(1);
    Viewport(viewport).GetFeatureToSet(command)->OnCommandEvent(event);
    app->CollectUntilReady();
  }

  // A mouse event of the canvas at (x, y) with the buttons held.
  wxMouseEvent Mouse(int viewport, wxEventType type, bool leftDown, int x = 50, int y = 50) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetLeftDown(leftDown);
    event.SetEventObject(&Canvas(viewport));
    return event;
  }
  void Send(int viewport, wxEventType type, bool leftDown) {
    wxMouseEvent event = Mouse(viewport, type, leftDown);
    Viewport(viewport).OnMouse(event);
  }
  void Key(int viewport, wxEventType type, int code, bool control = false, bool alt = false) {
    wxKeyEvent event(type);
    event.m_keyCode = code;
    event.SetControlDown(control);
    event.SetAltDown(alt);
    if (type == wxEVT_KEY_DOWN) {
      Viewport(viewport).OnKeyDown(event);
    } else {
      Viewport(viewport).OnKeyUp(event);
    }
  }
};

// ---- Display commands ----------------------------------------------------------------

TEST_F(ViewportFrameTest, ShadingTogglesSetTheCanvasFlagsAndTheShadingMode) {
  struct SCase {
    int command;
    bool faces;
    bool edges;
    int shadingMode;
  };
  for (const SCase& expected : {SCase{418, true, false, 0}, SCase{419, false, true, 1},
                                SCase{420, true, true, 2}, SCase{419, false, true, 1}}) {
    SCOPED_TRACE(expected.command);
    for (const int viewport : {k3D, kUV}) {
      Click(viewport, expected.command);
      EXPECT_EQ(Canvas(viewport).showFaces, expected.faces);
      EXPECT_EQ(Canvas(viewport).showEdges, expected.edges);
    }
    EXPECT_EQ(VarsInt("Viewport.Viewport3D.ShadingMode"), expected.shadingMode);
    EXPECT_EQ(VarsInt("Viewport.ViewportUV.ShadingMode"), expected.shadingMode);
  }
}

TEST_F(ViewportFrameTest, TextureTogglesAreDisabledInWireframeAndATextureTurnsFacesOn) {
  const auto enabled = [this](int command) {
    return Viewport(kUV).GetFeatureToSet(command)->m_enableBinder->GetBool();
  };
  Click(kUV, 419);
  for (const int command : {421, 422, 423, 424}) EXPECT_FALSE(enabled(command)) << command;
  // The 3D viewport's shading is its own.
  EXPECT_TRUE(Viewport(k3D).GetFeatureToSet(422)->m_enableBinder->GetBool());
  Click(kUV, 420);
  for (const int command : {421, 422, 423, 424}) EXPECT_TRUE(enabled(command)) << command;

  Click(kUV, 419);
  ASSERT_FALSE(Canvas(kUV).showFaces);
  Click(kUV, 423);
  EXPECT_TRUE(Canvas(kUV).showFaces);
  EXPECT_TRUE(Canvas(kUV).textured);
  EXPECT_EQ(Canvas(kUV).GetTextureId(), 1);
  EXPECT_TRUE(VarsBool("Viewport.ViewportUV.Textured"));
  EXPECT_EQ(VarsInt("Viewport.TextureID"), 1);
  // The toggles show the choice: only the grid is pressed.
  const auto pressed = [this](int command) {
    return Viewport(kUV).GetFeatureToSet(command)->m_valueBinder->GetBool();
  };
  EXPECT_TRUE(pressed(423));
  EXPECT_FALSE(pressed(421));
  EXPECT_FALSE(pressed(422));

  Click(kUV, 421);
  EXPECT_FALSE(Canvas(kUV).textured);
  EXPECT_FALSE(VarsBool("Viewport.ViewportUV.Textured"));
  EXPECT_TRUE(pressed(421));
  EXPECT_FALSE(pressed(423));
}

TEST(TextureMultiplierStep, StepsWithinTheDecadeAndFinerBelowItsFirstValue) {
  struct SCase {
    double tiling;
    bool up;
    double expected;
  };
  for (const SCase& step :
       {SCase{1, true, 2}, SCase{1, false, 0.9}, SCase{0.9, true, 1}, SCase{0.9, false, 0.8},
        SCase{10, false, 9}, SCase{20, false, 10}, SCase{20, true, 30}, SCase{0.1, false, 0.09}}) {
    EXPECT_NEAR(NextTextureMultiplier(step.tiling, step.up), step.expected, 1e-12)
        << step.tiling << (step.up ? " up" : " down");
  }
}

TEST_F(ViewportFrameTest, TextureMultiplierStepsGoToTheMultiplierPanelAsSpinEvents) {
  auto* panel = new CRecordingMultiplierPanel();
  App().AddChild(panel);
  // The steps start from the tiling the viewports draw with: the panel's copy.
  panel->Add("Tiling", NTZR::NewVal(NTZR::CVector3(20, 20, 1)));
  App().GetLib().GetMesh().GetVector3dRefByPath("RootGroup.TopoStable.Tiling") =
      NTZR::CVector3(5, 5, 1);
  Click(k3D, 150);
  Click(kUV, 149);
  EXPECT_EQ(panel->events, (std::vector<std::pair<int, double>>{{151, 10.0}, {151, 30.0}}));
}

// ---- The document in both views --------------------------------------------------------

wxColour PixelAt(const wxImage& image, const wxPoint& point) {
  return {image.GetRed(point.x, point.y), image.GetGreen(point.x, point.y),
          image.GetBlue(point.x, point.y)};
}

const wxColour kBackground(40, 40, 40);

// The canvases as the screen shows them, so the display must be the test's
// alone: the frame's canvases draw a document loaded into the application.
class ViewportDocumentExclusiveTest : public ViewportFrameTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    ViewportFrameTest::SetUp();
    if (IsSkipped()) return;
    frame->SetSize(1400, 900);
    // Plain grey faces.
    App().GetIntRefByPath("Vars.Viewport.ColorMapIDDisplayMode") = 0;
    NTZRAppTest::YieldFor(50);
  }

  void Load(const std::string& mesh) {
    NTZR::CRef parameters = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    parameters->Add("File.Path", NTZR::NewVal(NTZRTest::MeshPath(mesh)));
    for (const char* flag : {"File.ImportGroups", "File.XYZUVW", "File.UVWProps"}) {
      parameters->Add(flag, NTZR::NewVal(true));
    }
    App().ExecuteCommand(2, *parameters, false, 0, false);
    app->CollectUntilReady();
  }

  // Both canvases draw the document now; what the screen shows of them.
  std::pair<wxImage, wxImage> DrawBoth(const std::string& screenshot) {
    for (const int viewport : {k3D, kUV}) Canvas(viewport).Redraw(CGLCanvas::REDRAW_NOW);
    NTZRAppTest::YieldFor(50);
    const wxImage uv = NTZRAppTest::CaptureWindow(Canvas(kUV));
    const wxImage view3D = NTZRAppTest::CaptureWindow(Canvas(k3D));
    NTZRAppTest::SaveScreenshot(uv, screenshot + "_uv");
    NTZRAppTest::SaveScreenshot(view3D, screenshot + "_3d");
    return {uv, view3D};
  }

  // The UV centroid of the island's first triangle.
  static NTZR::CVector3 FirstTriangleCentroid(const NTZR::CMultiMeshUV& mesh,
                                              std::uint32_t islandIndex) {
    const NTZR::CTriUV& triangle = mesh.GetIsland(islandIndex).GetTri(0);
    NTZR::CVector3 centroid;
    for (std::uint32_t corner = 0; corner < 3; ++corner) {
      centroid = centroid + mesh.GetVert(triangle.GetVertID(corner)).GetUVW() / 3.0;
    }
    return centroid;
  }

  // The window pixel (origin top-left) of a UV point in the UV canvas.
  wxPoint ProjectUV(const NTZR::CVector3& uv) {
    CGLCanvas& canvas = Canvas(kUV);
    canvas.MakeCurrent();
    canvas.SetProjection();
    const NTZR::CVector3 window = canvas.Project(uv);
    return {static_cast<int>(window.x), canvas.GetHeight() - 1 - static_cast<int>(window.y)};
  }

  // Points of a grid over the UV canvas away from its rulers and axis gizmo
  // (left and bottom strips) and its border.
  std::vector<wxPoint> SamplePoints() {
    const int w = Canvas(kUV).GetWidth(), h = Canvas(kUV).GetHeight();
    std::vector<wxPoint> points;
    for (int x = 60; x < w - 10; x += 23) {
      for (int y = 10; y < h - 60; y += 23) points.emplace_back(x, y);
    }
    return points;
  }

  // The 3D view's centre and a point at its left edge on the same row (the
  // background's gradient runs vertically).
  static std::pair<wxColour, wxColour> Centre3D(const wxImage& image) {
    const int y = image.GetHeight() / 2;
    return {PixelAt(image, wxPoint(image.GetWidth() / 2, y)), PixelAt(image, wxPoint(5, y))};
  }
};

// Plain grey faces, or an edge drawn over them (white lines, the orange of
// borders, blended with what lies below).
bool IsFaceOrEdge(const wxColour& colour) {
  if (colour == kBackground || colour == *wxBLACK) return false;
  const int high = std::max({colour.Red(), colour.Green(), colour.Blue()});
  const int low = std::min({colour.Red(), colour.Green(), colour.Blue()});
  const bool grey = high - low <= 8;
  const bool border = colour.Red() > colour.Green() && colour.Green() > colour.Blue();
  return grey || border;
}

TEST_F(ViewportDocumentExclusiveTest, EveryIslandShowsInTheUVViewAndNothingOutsideTheirBoxes) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // The grid panel's lines cross the tile: they are that panel's to test.
  App().GetBoolRefByPath("Prefs.Grid.Visible") = false;
  Load("suzanne_uv.obj");
  const NTZR::CMultiMeshUV& mesh = std::as_const(App().GetLib()).GetMesh();
  ASSERT_GT(mesh.GetIslandsNB(), 1u);
  const auto [uv, view3D] = DrawBoth("viewport_suzanne");

  std::vector<wxRect> islandBoxes;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    const wxPoint pixel = ProjectUV(FirstTriangleCentroid(mesh, i));
    EXPECT_TRUE(IsFaceOrEdge(PixelAt(uv, pixel)))
        << "island " << i << " at " << pixel.x << "," << pixel.y << ": "
        << PixelAt(uv, pixel).GetAsString(wxC2S_CSS_SYNTAX);
    const NTZR::CBox3D box = island.GetBox3dByPath("BBoxUV");
    const wxPoint low = ProjectUV({box.GetXMin(), box.GetYMin(), 0});
    const wxPoint high = ProjectUV({box.GetXMax(), box.GetYMax(), 0});
    islandBoxes.push_back(wxRect(low, high).Inflate(3));
  }
  // The UV tile's outline is drawn too: points on it are not background.
  const std::optional<NTZR::CBox3D> tile = ReadUVTileBox(App());
  ASSERT_TRUE(tile.has_value());
  const wxRect tileRect(ProjectUV({tile->GetXMin(), tile->GetYMin(), 0}),
                        ProjectUV({tile->GetXMax(), tile->GetYMax(), 0}));
  const auto onTileOutline = [&](const wxPoint& point) {
    return wxRect(tileRect).Inflate(3).Contains(point) &&
           !wxRect(tileRect).Deflate(3).Contains(point);
  };
  int outside = 0;
  for (const wxPoint& point : SamplePoints()) {
    bool inBox = false;
    for (const wxRect& box : islandBoxes) inBox = inBox || box.Contains(point);
    if (inBox || onTileOutline(point)) continue;
    ++outside;
    EXPECT_EQ(PixelAt(uv, point).GetAsString(wxC2S_CSS_SYNTAX), "rgb(40, 40, 40)")
        << point.x << "," << point.y;
  }
  EXPECT_GT(outside, 50);

  const auto [centre, edge] = Centre3D(view3D);
  EXPECT_NE(centre.GetAsString(wxC2S_CSS_SYNTAX), edge.GetAsString(wxC2S_CSS_SYNTAX))
      << "the 3D view shows the mesh at its centre";
}

TEST_F(ViewportDocumentExclusiveTest, UnderMouseAsksTheActiveViewportAndCentringFollowsIt) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Load("suzanne_uv.obj");
  DrawBoth("viewport_pick");
  const NTZR::CMultiMeshUV& mesh = std::as_const(App().GetLib()).GetMesh();
  const std::uint32_t islandIndex = mesh.GetIslandsNB() - 1;
  const NTZR::CTriUV& triangle = mesh.GetIsland(islandIndex).GetTri(0);
  const NTZR::CVector3 centroid = FirstTriangleCentroid(mesh, islandIndex);
  wxUIActionSimulator().MouseMove(Canvas(kUV).ClientToScreen(ProjectUV(centroid)));
  NTZRAppTest::YieldFor(50);

  // The capture makes the UV viewport the active one.
  Canvas(kUV).CaptureMouse();
  EXPECT_EQ(App().UnderMouse(3, -1, -1), static_cast<int>(islandIndex));
  EXPECT_EQ(App().UnderMouse(2, -1, -1), static_cast<int>(triangle.GetID()));
  // The hover looks at the widgets' own ids only: in polygon mode the mesh
  // draws the triangle's id there, and it is no widget's.
  App().GetEditModeRef().SetElementMode(2);
  wxMouseEvent motion =
      Mouse(kUV, wxEVT_MOTION, false, ProjectUV(centroid).x, ProjectUV(centroid).y);
  Viewport(kUV).OnMouse(motion);
  EXPECT_EQ(Canvas(kUV).GetHoveredId(), -1);
  // Centring on the hovered triangle moves the target to its centroid.
  Click(kUV, 427);
  EXPECT_NEAR(Canvas(kUV).target.x, centroid.x, 1e-9);
  EXPECT_NEAR(Canvas(kUV).target.y, centroid.y, 1e-9);
  Canvas(kUV).ReleaseMouse();
}

TEST_F(ViewportDocumentExclusiveTest, DoubleClickInIslandModeSelectsTheIslandsOfTheGroup) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Load("suzanne_uv.obj");
  const NTZR::CMultiMeshUV& mesh = std::as_const(App().GetLib()).GetMesh();
  const std::uint32_t count = mesh.GetIslandsNB();
  ASSERT_GE(count, 3u);
  const std::vector<int> grouped{static_cast<int>(count - 1), static_cast<int>(count - 2)};
  NTZR::CRef group = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  group->Add("Mode", NTZR::NewVal(std::string("DefineGroup")));
  group->Add("GroupPath", NTZR::NewVal(std::string("RootGroup.Children.G0")));
  group->Add("IslandIDs", NTZR::NewVal(grouped));
  App().PostTask(NTZR::CRef(new NTZR::CTaskIslandGroups(group)), 0, CThreadTask::KIND_NONE);
  app->CollectUntilReady();
  App().GetEditModeRef().SetElementMode(3);
  DrawBoth("viewport_group");

  const auto doubleClickOn = [&](std::uint32_t islandIndex) {
    const wxPoint pixel = ProjectUV(FirstTriangleCentroid(mesh, islandIndex));
    wxUIActionSimulator().MouseMove(Canvas(kUV).ClientToScreen(pixel));
    NTZRAppTest::YieldFor(50);
    wxMouseEvent doubleClick = Mouse(kUV, wxEVT_LEFT_DCLICK, true, pixel.x, pixel.y);
    Viewport(kUV).OnMouse(doubleClick);
    app->CollectUntilReady();
    wxMouseEvent release = Mouse(kUV, wxEVT_LEFT_UP, false, pixel.x, pixel.y);
    Viewport(kUV).OnMouse(release);
  };
  const auto selected = [&] {
    std::vector<int> ids;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (mesh.GetIsland(i).HasProperty(2)) ids.push_back(static_cast<int>(i));
    }
    return ids;
  };

  // An island of the root group selects nothing.
  doubleClickOn(0);
  EXPECT_TRUE(selected().empty());
  doubleClickOn(count - 1);
  EXPECT_EQ(selected(), (std::vector<int>{grouped[1], grouped[0]}));
}

TEST_F(ViewportDocumentExclusiveTest, AnEmptyDocumentDrawsOnlyTheBackground) {
  const auto [uv, view3D] = DrawBoth("viewport_empty");
  for (const wxPoint& point : SamplePoints()) {
    EXPECT_EQ(PixelAt(uv, point).GetAsString(wxC2S_CSS_SYNTAX), "rgb(40, 40, 40)")
        << point.x << "," << point.y;
  }
  const auto [centre, edge] = Centre3D(view3D);
  EXPECT_EQ(centre.GetAsString(wxC2S_CSS_SYNTAX), edge.GetAsString(wxC2S_CSS_SYNTAX));
}

// ---- Area outline --------------------------------------------------------------------------

// Whether one of the pixels of the window column x, rows y - 1 to y + 1, of
// the canvas's last frame is lit in white (smoothed lines spread over two
// rows at part strength; the background is grey 40). Read from the back
// buffer, which Mesa under Xvfb keeps after the swap.
bool HasWhiteNear(CGLCanvas& canvas, int x, int y) {
  canvas.MakeCurrent();
  unsigned char pixels[3 * 3];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, canvas.GetHeight() - 1 - (y + 1), 1, 3, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  for (int i = 0; i < 3; ++i) {
    const unsigned char* pixel = pixels + 3 * i;
    if (pixel[0] >= 100 && pixel[0] == pixel[1] && pixel[1] == pixel[2]) return true;
  }
  return false;
}

TEST_F(ViewportFrameTest, AreaOutlineIsDrawnOnlyWhileAnAreaIsBeingDrawnInItsOwnCanvas) {
  CFeatureViewport& viewport = Viewport(kUV);
  viewport.machine.AddState("SelectArea");
  CGLCanvas& canvas = Canvas(kUV);
  canvas.selectionArea = {{20, 20}, {80, 20}, {80, 60}, {20, 60}};
  Canvas(k3D).selectionArea = canvas.selectionArea;
  App().UpdateDataRecursive(NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE));
  const auto draw = [](CGLCanvas& target) {
    target.Redraw(CGLCanvas::REDRAW_NOW);
    NTZRAppTest::YieldFor(20);
  };

  draw(canvas);
  EXPECT_FALSE(HasWhiteNear(canvas, 50, 20)) << "no area selection running";
  viewport.machine.m_currentState = "SelectArea";
  draw(canvas);
  EXPECT_TRUE(HasWhiteNear(canvas, 50, 20)) << "top side";
  // The rectangle closes back to its first point.
  EXPECT_TRUE(HasWhiteNear(canvas, 20, 40)) << "closing side";
  draw(Canvas(k3D));
  EXPECT_FALSE(HasWhiteNear(Canvas(k3D), 50, 20)) << "the other viewport's canvas";
}

// ---- The application's side ------------------------------------------------------------

TEST_F(ViewportFrameTest, ResultBoxesFrameEachViewportWithItsRotationReset) {
  for (const int viewport : {k3D, kUV}) Canvas(viewport).turntableAngles[1] = 30.0;
  NTZR::CRef result = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  result->Add("BBox3D", NTZR::NewVal(NTZR::CBox3D(-1, 3, 0, 2, 0, 2)));
  result->Add("BBoxUV", NTZR::NewVal(NTZR::CBox3D(0, 1, 0, 0.5, 0, 0)));
  App().OnDataChanged(result);
  EXPECT_EQ(Canvas(k3D).target, NTZR::CVector3(1, 1, 1));
  EXPECT_EQ(Canvas(kUV).target, NTZR::CVector3(0.5, 0.25, 0));
  for (const int viewport : {k3D, kUV}) EXPECT_EQ(Canvas(viewport).turntableAngles[1], 0.0);
}

TEST_F(ViewportFrameTest, LoadedUserTextureIsShownInBothViewports) {
  CApp::RegisterImageHandlers();
  Click(k3D, 422);
  Click(kUV, 423);
  wxImage image(4, 2);
  const std::string path = (folder / "user.png").string();
  ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
  App().ExecuteCommand(7, NTZR::CVal(path), false, 0, false);
  for (const int viewport : {k3D, kUV}) EXPECT_EQ(Canvas(viewport).GetTextureId(), 2);
  EXPECT_EQ(VarsInt("Viewport.TextureID"), 2);
}

TEST_F(ViewportFrameTest, OrbitToggleBlocksTheOrbitLevelledAndLightingToggles) {
  CGLCanvas& canvas = Canvas(k3D);
  ASSERT_TRUE(canvas.rotationEnabled);
  canvas.turntableAngles[0] = 20.0;
  Click(k3D, 426);
  EXPECT_FALSE(canvas.rotationEnabled);
  EXPECT_EQ(canvas.turntableAngles[0], 0.0);
  Click(k3D, 426);
  EXPECT_TRUE(canvas.rotationEnabled);
  // The 3D view starts lit, the UV view unlit; the button flips it.
  EXPECT_TRUE(canvas.lighting);
  EXPECT_FALSE(Canvas(kUV).lighting);
  Click(k3D, 425);
  EXPECT_FALSE(canvas.lighting);
}

// ---- Keys --------------------------------------------------------------------------------

TEST_F(ViewportFrameTest, HeldSpaceTravelsWithMouseEventsUntilAReleaseOrFocusLoss) {
  CFeatureViewport& viewport = Viewport(kUV);
  std::vector<int> keys;
  // Sees every event the machine gets, takes none.
  viewport.machine.AddTransition(
      [&keys](const CTZRGLMouseEvent& event) {
        keys.push_back(event.m_keyCode);
        return false;
      },
      "", "Initial");

  Key(kUV, wxEVT_KEY_DOWN, WXK_SPACE);
  Send(kUV, wxEVT_MOTION, false);
  // Modifiers never become the held key.
  Key(kUV, wxEVT_KEY_DOWN, WXK_SHIFT);
  Key(kUV, wxEVT_KEY_DOWN, WXK_CONTROL);
  Send(kUV, wxEVT_MOTION, false);
  Key(kUV, wxEVT_KEY_UP, WXK_SHIFT);
  EXPECT_EQ(viewport.GetLastKeyCode(), WXK_SPACE);
  // Any other key's release clears it.
  Key(kUV, wxEVT_KEY_UP, 'A');
  Send(kUV, wxEVT_MOTION, false);
  EXPECT_EQ(keys, (std::vector<int>{WXK_SPACE, WXK_SPACE, 0}));

  Key(kUV, wxEVT_KEY_DOWN, WXK_SPACE);
  wxFocusEvent focusLost(wxEVT_KILL_FOCUS);
  viewport.OnKillFocus(focusLost);
  EXPECT_EQ(viewport.GetLastKeyCode(), 0);

  Key(kUV, wxEVT_KEY_DOWN, WXK_SPACE);
  wxMouseCaptureLostEvent captureLost;
  viewport.OnMouseCaptureLost(captureLost);
  EXPECT_EQ(viewport.GetLastKeyCode(), 0);
}

TEST_F(ViewportFrameTest, CtrlAlt8GreetsAndIsStillTheHeldKey) {
  auto& boxes = dynamic_cast<NTZRAppTest::CBoxRecordingApp&>(App()).boxes;
  Key(k3D, wxEVT_KEY_DOWN, '8');
  EXPECT_TRUE(boxes.empty());
  Key(k3D, wxEVT_KEY_DOWN, '8', true, true);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second, "?");
  EXPECT_EQ(Viewport(k3D).GetLastKeyCode(), '8');
}

// ---- Layout toggles ------------------------------------------------------------------------

TEST_F(ViewportFrameTest, FullFrameToggleFillsTheFrameAndTheSecondClickShowsBoth) {
  Click(k3D, 416);
  EXPECT_EQ(VarsInt("Layout.ViewportsMode"), 1);
  // The switch toggle shows the other viewport instead.
  Click(k3D, 417);
  EXPECT_EQ(VarsInt("Layout.ViewportsMode"), 2);
  Click(kUV, 416);
  EXPECT_EQ(VarsInt("Layout.ViewportsMode"), 0);
  Click(kUV, 416);
  EXPECT_EQ(VarsInt("Layout.ViewportsMode"), 2);
  Click(kUV, 416);
  EXPECT_EQ(VarsInt("Layout.ViewportsMode"), 0);
}

// ---- A busy worker -------------------------------------------------------------------------

// On the worker thread: the gesture's task runs a while after the press.
class ViewportBusyTest : public ViewportFrameTest {
 protected:
  ViewportBusyTest() : ViewportFrameTest(CAppWithWorker::EWorker::Thread) {}

  // A task that keeps the worker busy for the duration.
  NTZR::CRef NewSlowTask(std::chrono::milliseconds duration) {
    auto* task = new CScriptedTask(true, [duration](NTZR::CTessora&, CScriptedTask&) {
      std::this_thread::sleep_for(duration);
    });
    endDos = task->endDos;
    return NTZR::CRef(task);
  }

  // The UV viewport's machine with no gesture but the test's own: the
  // holding of events is the panel's, whatever the gestures.
  void ClearGestures() {
    CMachine<CTZRGLMouseEvent>& machine = Viewport(kUV).machine;
    machine = CMachine<CTZRGLMouseEvent>();
    machine.AddState("Initial");
    machine.m_currentState = "Initial";
  }

  // A stroke of the UV viewport's machine: the press posts the slow task,
  // the release its EndDo.
  void AddStroke(std::chrono::milliseconds duration) {
    ClearGestures();
    CFeatureViewport& viewport = Viewport(kUV);
    viewport.machine.AddState(
        "Stroke",
        [this, duration](CTZRGLMouseEvent&) {
          App().PostTask(NewSlowTask(duration), 0, CThreadTask::KIND_NONE);
        },
        {},
        [this](CTZRGLMouseEvent&) {
          App().PostThreadTask(CThreadTask(CThreadTask::KIND_ENDDO), 0);
        });
    viewport.machine.AddTransition([](const CTZRGLMouseEvent& event) { return event.LeftDown(); },
                                   "Initial", "Stroke");
    viewport.machine.AddTransition([](const CTZRGLMouseEvent& event) { return event.ButtonUp(); },
                                   "Stroke", "Initial");
  }

  bool WaitUntilIdle() {
    return app->PumpUntil(
        [this] { return !App().IsBusy() && Viewport(kUV).GetHeldEventCount() == 0; }, 5s);
  }

  std::shared_ptr<int> endDos;
};

TEST_F(ViewportBusyTest, ReleaseDuringARunIsHeldAndEndsTheGestureOnceTheWorkerIsReady) {
  AddStroke(300ms);
  CFeatureViewport& viewport = Viewport(kUV);
  Send(kUV, wxEVT_LEFT_DOWN, true);
  ASSERT_EQ(viewport.machine.m_currentState, "Stroke");
  ASSERT_TRUE(App().IsBusy());
  // Moves while busy are dropped; the release is kept.
  Send(kUV, wxEVT_MOTION, true);
  EXPECT_EQ(viewport.GetHeldEventCount(), 0u);
  Send(kUV, wxEVT_LEFT_UP, false);
  EXPECT_EQ(viewport.GetHeldEventCount(), 1u);
  EXPECT_EQ(viewport.machine.m_currentState, "Stroke");

  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(viewport.machine.m_currentState, "Initial");
  EXPECT_EQ(*endDos, 1);
}

TEST_F(ViewportBusyTest, LostCaptureDuringARunEndsTheGestureOnceTheWorkerIsReady) {
  AddStroke(300ms);
  CFeatureViewport& viewport = Viewport(kUV);
  Send(kUV, wxEVT_LEFT_DOWN, true);
  ASSERT_TRUE(App().IsBusy());
  Canvas(kUV).ReleaseMouse();
  wxMouseCaptureLostEvent lost;
  viewport.OnMouseCaptureLost(lost);
  EXPECT_EQ(viewport.GetHeldEventCount(), 1u);

  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(viewport.machine.m_currentState, "Initial");
  EXPECT_EQ(*endDos, 1);
}

TEST_F(ViewportBusyTest, ReleaseWithoutAGestureWhileBusyIsDropped) {
  App().PostTask(NewSlowTask(200ms), 0, CThreadTask::KIND_NONE);
  Send(kUV, wxEVT_LEFT_UP, false);
  EXPECT_EQ(Viewport(kUV).GetHeldEventCount(), 0u);
  ASSERT_TRUE(WaitUntilIdle());
}

// Records the double clicks the machine receives.
class ViewportDoubleClickTest : public ViewportBusyTest {
 protected:
  void SetUp() override {
    ViewportBusyTest::SetUp();
    if (IsSkipped()) return;
    ClearGestures();
    Viewport(kUV).machine.AddTransition(
        [this](const CTZRGLMouseEvent& event) {
          if (event.LeftDClick()) ++doubleClicks;
          return false;
        },
        "", "Initial");
  }

  // A double click while the worker runs for the duration; the GUI thread
  // goes on at once.
  void DoubleClickDuring(std::chrono::milliseconds duration) {
    App().PostTask(NewSlowTask(duration), 0, CThreadTask::KIND_NONE);
    Send(kUV, wxEVT_LEFT_DCLICK, true);
    EXPECT_TRUE(App().IsBusy()) << "the double click waited for the worker";
    EXPECT_EQ(Viewport(kUV).GetHeldEventCount(), 1u);
    ASSERT_TRUE(WaitUntilIdle());
    Send(kUV, wxEVT_LEFT_UP, false);
  }

  int doubleClicks = 0;
};

TEST_F(ViewportDoubleClickTest, DoubleClickDuringAShortRunIsCarriedOutAfterwards) {
  DoubleClickDuring(200ms);
  EXPECT_EQ(doubleClicks, 1);
}

TEST_F(ViewportDoubleClickTest, DoubleClickDuringARunPast600MsIsDropped) {
  DoubleClickDuring(900ms);
  EXPECT_EQ(doubleClicks, 0);
}

}  // namespace
