#include "viewport/CGLCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <GL/gl.h>
#include "feature/CAppException.h"
#include "feature/CFeature.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CAppVars.h"
#include "shell/CFrame.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/canvastest.h"

// Last: Xlib's macros (None, Bool) would break the declarations above.
#include <GL/glx.h>

namespace {

using NTZRAppTest::CCanvasWindowTest;

// A widget of one render pass and one pick pass that counts its calls and
// runs an optional action in its render pass.
class CCountingWidget : public CTZRGLWidgetBase {
 public:
  CCountingWidget() : CTZRGLWidgetBase(7) { AddPickPass(7); }
  void Render(CTZRGLWidgetCompositor&, unsigned) override {
    ++renders;
    if (action) action();
  }
  void Pick(CTZRGLWidgetCompositor&, unsigned) override { ++picks; }
  int renders = 0;
  int picks = 0;
  std::function<void()> action;
};

class CGLCanvasWindowTest : public CCanvasWindowTest {
 protected:
  // Hangs a feature with the counting widget below the application, under
  // the mesh display's id: the element picks of Redraw(REDRAW_PICK) draw
  // only that feature's widgets.
  CCountingWidget& AddCountingWidget() {
    auto* feature = new CFeature();
    feature->m_id = TZRID_CUSTOM_MESH_DISPLAY_UI;
    auto* widget = new CCountingWidget();
    feature->m_glWidgets.emplace_back(widget);
    (*app)->AddChild(feature);
    return *widget;
  }
  void SetPref(const char* path, bool value) { (*app)->GetBoolRefByPath(path) = value; }
};

// Tests that read the canvas back from the X server need the display to
// themselves: another test's window over the canvas would be read instead.
class CGLCanvasScreenExclusiveTest : public CGLCanvasWindowTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    CGLCanvasWindowTest::SetUp();
  }
};

int Grey(const wxImage& image, int x, int y) { return image.GetRed(x, y); }

TEST_F(CGLCanvasScreenExclusiveTest, EmptyUVCanvasShowsTheThemeGreyInsideItsBorder) {
  MakeCanvas(300, 200, false).Render();
  const wxImage image = ReadFramePixels("canvas-empty-uv");
  // Top-right: clear of the gizmo (bottom left) and the rulers (bottom and
  // left edges).
  EXPECT_EQ(image.GetRed(295, 4), 40);
  EXPECT_EQ(image.GetGreen(295, 4), 40);
  EXPECT_EQ(image.GetBlue(295, 4), 40);
  // The inactive border, grey 0.2, on the outermost rows and columns.
  EXPECT_NEAR(Grey(image, 299, 100), 51, 1);
  EXPECT_NEAR(Grey(image, 150, 0), 51, 1);
  EXPECT_NEAR(Grey(image, 0, 100), 51, 1);
  // What was read is what the X server shows.
  Yield();
  const wxImage shown = NTZRAppTest::CaptureWindow(*canvas);
  EXPECT_EQ(NTZRAppTest::CountPixelsOtherThan(shown, wxColour(40, 40, 40)),
            NTZRAppTest::CountPixelsOtherThan(image, wxColour(40, 40, 40)));
}

TEST_F(CGLCanvasWindowTest, BackgroundOf3DCanvasDarkensUpwardsOverTheBottomQuarter) {
  const int h = 400;
  MakeCanvas(300, h, true).Render();
  const wxImage image = ReadFramePixels("canvas-empty-3d");
  const int x = 200;  // right of the axis gizmo
  // Row h - 2 is the lowest inside the border.
  EXPECT_NEAR(Grey(image, x, h - 2), 80, 1);
  EXPECT_NEAR(Grey(image, x, h / 2), 40, 0);
  EXPECT_NEAR(Grey(image, x, 10), 40, 0);
  int previous = 255;
  for (int y = h - 2; y >= h - h / 4; --y) {
    EXPECT_LE(Grey(image, x, y), previous) << "row " << y;
    previous = Grey(image, x, y);
  }
  EXPECT_NEAR(Grey(image, x, h - h / 8), 60, 2);
}

TEST_F(CGLCanvasWindowTest, FrameRateTextAppearsOnlyWhenItsPreferenceIsOn) {
  CGLCanvas& uv = MakeCanvas(300, 200, false);
  auto whiteInTextArea = [&](const char* name) {
    const wxImage image = ReadFramePixels(name);
    int white = 0;
    // The text stands at (10, h - 20) from the bottom-left: its glyphs rise
    // into the top 20 rows.
    for (int y = 2; y < 22; ++y) {
      for (int x = 8; x < 90; ++x) white += image.GetRed(x, y) > 200 ? 1 : 0;
    }
    return white;
  };
  uv.Render();
  EXPECT_EQ(whiteInTextArea("canvas-no-fps"), 0);
  SetPref("Prefs.Viewport.DisplayFPS", true);
  uv.Render();
  uv.Render();
  EXPECT_GT(uv.frameRate, 0.0);
  EXPECT_GT(whiteInTextArea("canvas-fps"), 20);
}

// Counts repaints: a parallel test's window passing over ours would add some.
TEST_F(CGLCanvasScreenExclusiveTest, RedrawFlagsQueueRepaintOrPickAtOnce) {
  CGLCanvas& uv = MakeCanvas(200, 200, false);
  CCountingWidget& widget = AddCountingWidget();
  Yield();
  struct SCase {
    unsigned flags;
    int rendersAtOnce, picksAtOnce, rendersAfterYield;
  };
  // 4 wins over 1 and 2, and 1 over 2; 0 does nothing.
  const SCase cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 1, 0, 1},
                         {3, 0, 0, 1}, {4, 0, 1, 0}, {5, 0, 1, 0}};
  for (const SCase& c : cases) {
    Yield();
    const int renders = widget.renders, picks = widget.picks;
    uv.Redraw(c.flags);
    EXPECT_EQ(widget.renders - renders, c.rendersAtOnce) << "flags " << c.flags;
    EXPECT_EQ(widget.picks - picks, c.picksAtOnce) << "flags " << c.flags;
    EXPECT_FALSE(uv.pickRenderPending) << "flags " << c.flags;
    Yield();
    EXPECT_EQ(widget.renders - renders, c.rendersAfterYield) << "flags " << c.flags;
  }
}

TEST_F(CGLCanvasWindowTest, CanvasDrawsWithTheFrameContextOnceTheApplicationHasAFrame) {
  CGLCanvas& uv = MakeCanvas(200, 200, false);
  uv.MakeCurrent();
  const GLXContext own = glXGetCurrentContext();
  ASSERT_NE(own, nullptr);

  auto* appFrame = new CFrame(**app);
  uv.MakeCurrent();
  const GLXContext shared = glXGetCurrentContext();
  EXPECT_NE(shared, own);
  appFrame->GetGLContext(&uv)->SetCurrent(uv);
  EXPECT_EQ(glXGetCurrentContext(), shared) << "the frame's context";
  // The canvas goes before the frame's context does.
  canvas->Destroy();
  canvas = nullptr;
  appFrame->Destroy();
  Yield();
}

TEST_F(CGLCanvasWindowTest, FirstFrameSelectsTheCheckerAndSelectionFollowsLighting) {
  // Set before the canvas: its first paint may come while it is shown.
  (*app)->GetVarsRef().GetIntRefByPath("Viewport.TextureID") = 1;
  CGLCanvas& uv = MakeCanvas(200, 200, false);
  uv.Render();
  GLint bound = -1, width = 0, mode = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(width, 512) << "the checker was uploaded";
  EXPECT_EQ(uv.GetTextureId(), 0);
  EXPECT_EQ((*app)->GetIntByPath("Vars.Viewport.TextureID"), 0);

  // No user image yet: the name is bound with nothing defined.
  uv.lighting = true;
  uv.SelectTexture(2);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(bound, 2);
  EXPECT_EQ(mode, GL_REPLACE);
  EXPECT_EQ(uv.GetTextureId(), 2);

  uv.BuildTexture(0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(uv.GetTextureId(), 2) << "building is no selection";
  EXPECT_THROW(uv.SelectTexture(3), CAppException);
}

TEST_F(CGLCanvasWindowTest, HiddenCanvasDrawsNothing) {
  CGLCanvas& uv = MakeCanvas(200, 200, false);
  CCountingWidget& widget = AddCountingWidget();
  Yield();
  const int renders = widget.renders;
  uv.Hide();
  uv.Redraw(2);
  uv.Redraw(4);
  Yield();
  EXPECT_EQ(widget.renders, renders);
  EXPECT_EQ(widget.picks, 0);
  uv.Show();
  panel->Hide();
  uv.Render();
  EXPECT_EQ(widget.renders, renders);
}

TEST_F(CGLCanvasScreenExclusiveTest, PickImageStartsWhiteAndStaysOffScreen) {
  CGLCanvas& uv = MakeCanvas(200, 200, false);
  CCountingWidget& widget = AddCountingWidget();
  uv.Render();
  uv.Redraw(CGLCanvas::REDRAW_PICK);
  EXPECT_EQ(widget.picks, 1);
  uv.MakeCurrent();
  unsigned char pixel[3] = {0, 0, 0};
  glReadBuffer(GL_BACK);
  glReadPixels(100, 100, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0] + 256 * pixel[1] + 65536 * pixel[2], 0xFFFFFF);
  // The screen keeps the picture.
  EXPECT_EQ(NTZRAppTest::CaptureWindow(uv).GetRed(100, 100), 40);
}

TEST_F(CGLCanvasWindowTest, HeavyDisplaysDrawWithoutSmoothingInAntialiasMode2) {
  CGLCanvas& uv = MakeCanvas(200, 200, false);
  CCountingWidget& widget = AddCountingWidget();
  bool blending = false;
  widget.action = [&] { blending = glIsEnabled(GL_BLEND); };
  struct SCase {
    int mode;
    std::size_t triangles;
    bool blending;
  };
  const SCase cases[] = {{2, 100000, true}, {2, 100001, false}, {0, 10, false}, {1, 100001, true}};
  for (const SCase& c : cases) {
    (*app)->GetIntRefByPath("Prefs.Viewport.AntialiasMode") = c.mode;
    uv.displayedTriangleCount = [&c] { return c.triangles; };
    uv.Render();
    EXPECT_EQ(blending, c.blending) << "mode " << c.mode << ", " << c.triangles << " triangles";
  }
}

// A failure that repeats at every repaint must not open a box per repaint
// (each box would itself cause repaints).
TEST_F(CGLCanvasWindowTest, ErrorRepeatedEveryFrameShowsOneBoxThenLogsOnly) {
  CGLCanvas& uv = MakeCanvas(200, 200, false);
  CCountingWidget& widget = AddCountingWidget();
  widget.action = [] { throw CAppException("CCountingWidget::Render", "test", 1); };
  for (int repaint = 0; repaint < 4; ++repaint) uv.Render();
  ASSERT_EQ((*app)->boxes.size(), 1u);
  EXPECT_EQ((*app)->boxes[0].second, "Exception");
  // Another error is news: it gets its own box.
  widget.action = [] { throw std::runtime_error("disc buffer lost"); };
  uv.Render();
  uv.Render();
  ASSERT_EQ((*app)->boxes.size(), 2u);
  EXPECT_EQ((*app)->boxes[1].first, "disc buffer lost");
}

// ---- Camera -----------------------------------------------------------------------------------

// The window pixels of the box's eight corners.
std::vector<NTZR::CVector3> ProjectCorners(CGLCanvas& view, const NTZR::CBox3D& box) {
  view.SetProjection();
  std::vector<NTZR::CVector3> corners;
  for (int k = 0; k < 8; ++k) {
    corners.push_back(view.Project(NTZR::CVector3(k & 1 ? box.GetXMax() : box.GetXMin(),
                                                  k & 2 ? box.GetYMax() : box.GetYMin(),
                                                  k & 4 ? box.GetZMax() : box.GetZMin())));
  }
  return corners;
}

// Whether every corner lies inside the window, a few pixels in.
void ExpectInsideWindow(CGLCanvas& view, const NTZR::CBox3D& box, const std::string& what) {
  const wxSize size = view.GetClientSize();
  for (const NTZR::CVector3& p : ProjectCorners(view, box)) {
    EXPECT_TRUE(p[0] >= 2 && p[0] <= size.GetWidth() - 2 && p[1] >= 2 &&
                p[1] <= size.GetHeight() - 2)
        << what << ": corner at " << p[0] << ", " << p[1];
  }
}

// Framed, a box lies wholly in the window, tall or wide, the 3D view turned
// any way; the flat UV view fills the window's width or height with a margin.
TEST_F(CGLCanvasWindowTest, CenteringFramesTheWholeBoxWithAMarginInAnyWindowShape) {
  struct SCase {
    int width, height;
    bool is3D;
  };
  for (const SCase& c : {SCase{400, 800, true}, SCase{800, 400, true}, SCase{400, 800, false},
                         SCase{800, 400, false}}) {
    const std::string what =
        std::to_string(c.width) + " x " + std::to_string(c.height) + (c.is3D ? " 3D" : " UV");
    CGLCanvas& view = MakeCanvas(c.width, c.height, c.is3D);
    // The UV box stands out of the plane W = 0, as UVs that are not flat do.
    const NTZR::CBox3D box =
        c.is3D ? NTZR::CBox3D(2, 5, -1, 0, 3, 3.5) : NTZR::CBox3D(2, 5, -1, 0, -0.5, 1.5);
    for (const double turn : {0.0, 0.7, 2.0}) {
      view.turntableAngles[0] = turn;
      view.turntableAngles[1] = 2 * turn;
      view.CenterViewOnBox(box, false);
      EXPECT_DOUBLE_EQ(view.target[0], 3.5) << what;
      EXPECT_EQ(view.savedTarget, view.target) << what;
      ExpectInsideWindow(view, box, what + " turned " + std::to_string(turn));
    }
    view.CenterViewOnBox(box, true);
    EXPECT_EQ(view.turntableAngles[0], 0.0) << what;
  }
  // The flat layout fills the window's width up to the margin.
  CGLCanvas& uv = MakeCanvas(400, 400, false);
  uv.CenterViewOnBox(NTZR::CBox3D(2, 5, -1, 0, 0, 0), false);
  double left = 1e300, right = -1e300;
  for (const NTZR::CVector3& p : ProjectCorners(uv, NTZR::CBox3D(2, 5, -1, 0, 0, 0))) {
    left = std::min(left, p[0]);
    right = std::max(right, p[0]);
  }
  EXPECT_GT(right - left, 0.85 * 400);
  // Nothing to frame: the view stays.
  const NTZR::CVector3 before = uv.cameraOffset;
  uv.CenterViewOnBox(NTZR::CBox3D(), false);
  EXPECT_EQ(uv.cameraOffset, before);
}

TEST_F(CGLCanvasWindowTest, CenteringOnAllFramesTheVerticesOfTheLoadedMesh) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ASSERT_TRUE(ImportMesh("spot_quadrangulated.obj"));
  const NTZR::CMultiMeshUV& mesh = (*app)->GetLib().GetMesh();
  ASSERT_GT(mesh.GetVertsNB(), 0u);
  NTZR::CVector3 low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) {
    const NTZR::CVector3& p = mesh.GetVert(i).GetCoord(true);
    for (unsigned axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], p[axis]);
      high[axis] = std::max(high[axis], p[axis]);
    }
  }
  CGLCanvas& view = MakeCanvas(300, 200, true);
  view.turntableAngles[1] = 1.0;
  view.CenterViewOnAll(false);
  for (unsigned axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(view.target[axis], (low[axis] + high[axis]) / 2, 1e-9) << axis;
  }
  EXPECT_EQ(view.savedTarget, view.target);
  ExpectInsideWindow(view, NTZR::CBox3D(low.x, high.x, low.y, high.y, low.z, high.z), "spot");
  EXPECT_EQ(view.turntableAngles[1], 1.0);
}

TEST_F(CGLCanvasWindowTest, DefaultClipPlanesFollowTheCameraDistance) {
  CGLCanvas& view = MakeCanvas(200, 200, true);
  EXPECT_NEAR(view.GetClipDistance(true), 0.015, 1e-12);
  EXPECT_NEAR(view.GetClipDistance(false), 15.0, 1e-12);
}

TEST_F(CGLCanvasWindowTest, ZoomKeepsThePointUnderThePixelAndStopsNearTheTarget) {
  CGLCanvas& uv = MakeCanvas(300, 200, false);
  const int x = 70, y = 150;
  uv.SetProjection();
  const double depth = uv.Project({0, 0, 0})[2];
  const NTZR::CVector3 before = uv.Unproject(x, y, depth);
  uv.ZoomAt(x, y, 40.0);
  EXPECT_GT(uv.cameraOffset[2], -1.5);
  uv.SetProjection();
  const NTZR::CVector3 after = uv.Unproject(x, y, uv.Project({0, 0, 0})[2]);
  EXPECT_NEAR(after[0], before[0], 1e-4);
  EXPECT_NEAR(after[1], before[1], 1e-4);

  // With the near-plane factor 0.01 the camera never passes z = -0.00001.
  uv.cameraOffset[2] = -0.00002;
  uv.ZoomAt(x, y, 1e6);
  EXPECT_EQ(uv.cameraOffset[2], -0.00002);
  uv.ZoomAt(x, y, -10.0);
  EXPECT_LT(uv.cameraOffset[2], -0.00002);
}

// The UV canvas looks straight down: panning and zooming stay in the plane.
TEST_F(CGLCanvasWindowTest, UVProjectionIgnoresTargetDepthAndRotation) {
  CGLCanvas& uv = MakeCanvas(300, 200, false);
  const NTZR::CVector3 point(0.3, 0.2, 0.0);
  uv.SetProjection();
  const NTZR::CVector3 before = uv.Project(point);
  uv.target[2] = 5.0;
  uv.turntableAngles[0] = 0.7;
  uv.SetProjection();
  const NTZR::CVector3 after = uv.Project(point);
  for (unsigned axis = 0; axis < 3; ++axis) EXPECT_DOUBLE_EQ(after[axis], before[axis]) << axis;
}

TEST_F(CGLCanvasWindowTest, UVPixelConversionsAgree) {
  CGLCanvas& uv = MakeCanvas(300, 200, false);
  const double size = uv.GetPixelWorldSize({0, 0, 0});
  // 45 degrees over 200 rows at distance 1.5.
  EXPECT_NEAR(size, 2 * 1.5 * std::tan(M_PI / 8) / 200, 1e-6);
  const NTZR::CVector3 step = uv.PixelsToWorld(10, -4);
  EXPECT_NEAR(step[0], 10 * size, 1e-6);
  EXPECT_NEAR(step[1], -4 * size, 1e-6);
  EXPECT_NEAR(uv.WorldSpaceToScreenSpaceSizeFactor({0, 0, 0}), 1 / size, 1e-3);
}

TEST_F(CGLCanvasWindowTest, RotationFollowsTheTrackballPreference) {
  CGLCanvas& view = MakeCanvas(200, 200, true);
  view.turntableAngles[1] = M_PI / 2;             // about y: x goes to -z
  view.trackball[0] = float(std::sin(M_PI / 4));  // about x: y goes to z
  view.trackball[3] = float(std::cos(M_PI / 4));
  const NTZR::CMatrix3 turntable = view.GetRotationMatrix(true);
  EXPECT_NEAR((turntable * NTZR::CVector3(1, 0, 0))[2], -1.0, 1e-12);
  SetPref("Prefs.Viewport.TrackBallMode", true);
  const NTZR::CMatrix3 trackball = view.GetRotationMatrix(true);
  EXPECT_NEAR((trackball * NTZR::CVector3(0, 1, 0))[2], 1.0, 1e-6);
  NTZR::CMatrix3 identity;
  identity.SetIdentity();
  EXPECT_EQ(view.GetRotationMatrix(false), identity);
  double gl[16];
  view.GetGLRotationMatrix(gl);
  EXPECT_DOUBLE_EQ(gl[1], trackball(0, 1));
  EXPECT_DOUBLE_EQ(gl[4], trackball(1, 0));
  EXPECT_EQ(gl[15], 1.0);
}

}  // namespace
