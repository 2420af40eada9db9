/*
 * Checks the shapes a widget builds, first as data and then as pixels. The geometry tests read the
 * vertex arrays, passes and ids of the drawables and need no GL context. The GL tests register a
 * widget with a small canvas that is also the compositor, draw it as a frame or as a pick image,
 * and read colours from the back buffer, which is never swapped. A context needs a canvas that is
 * already on screen, so the fixture lays the canvas out before it makes the context current.
 */
#include "feature/CTZRGLWidget.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <wx/glcanvas.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "feature/CTZRGLWidgetCompositor.h"
#include "support/windowtest.h"
#include "value/ctransform2.h"
#include "value/cval.h"

namespace {

using RGBA = CTZRGLWidget::RGBA;
// Passed for both bounds, so that no pick pass is left out.
constexpr unsigned kOpen = CTZRGLWidgetCompositor::OPEN_BOUND;
// Alpha 0 is what hides the shape; its red would stand out if it were drawn after all.
constexpr RGBA kInvisible = {1.0f, 0.0f, 0.0f, 0.0f};
constexpr RGBA kRed = {1.0f, 0.0f, 0.0f, 1.0f};

// ---- Geometry, no GL ---------------------------------------------------------------

TEST(CTZRGLWidget, AShapeIsPickableOnlyWithAnIdAndVisibleOnlyWithAlpha) {
  CTZRGLWidget widget(7);
  // The last two arguments are the render pass, 7, and the pick pass, 14. With alpha 0 and an id,
  // only a pick drawable is made.
  widget.AddBox({0, 0, 0}, NTZR::CTransform2(), kInvisible, 12, NTZR::CBox2D(0, 1, 0, 1), 7, 14);
  EXPECT_TRUE(widget.GetDrawables().empty());
  ASSERT_EQ(widget.GetPickDrawables().size(), 1u);
  EXPECT_EQ(widget.GetPickDrawables()[0].m_pickId, 12u);
  EXPECT_EQ(widget.GetPickDrawables()[0].m_pass, 14u);
  EXPECT_TRUE(widget.HandlesId(12));

  // The opposite case: visible but with id -1, so the pick list keeps its single entry. The sizes
  // 3 and 9 give one triangle with a base from (0, -3) to (0, 3) and its tip at (9, 0).
  widget.AddTriangles({0, 0, 0}, NTZR::CTransform2(), kRed, -1, 3.0, 9.0, 7, 14);
  ASSERT_EQ(widget.GetDrawables().size(), 1u);
  EXPECT_EQ(widget.GetPickDrawables().size(), 1u);
  EXPECT_FALSE(widget.HandlesId(-1));
  const CTZRGLWidget::CGLDrawable& arrow = widget.GetDrawables()[0];
  EXPECT_EQ(arrow.m_pass, 7u);
  EXPECT_TRUE(arrow.m_uvOnly);
  EXPECT_TRUE(arrow.m_placement.m_screenSpace);
  EXPECT_EQ(arrow.m_style.m_highlightId, -1);
  EXPECT_EQ(arrow.m_primSet.GetKind(), 1);
  EXPECT_EQ(arrow.m_primSet.GetCount(), 1u);
  const CVBO<float>& uv = arrow.m_primSet.GetPositionsUV();
  EXPECT_EQ(std::vector<float>(uv.Data(), uv.Data() + uv.GetSize()),
            (std::vector<float>{0, -3, 0, 9, 0, 0, 0, 3, 0}));
}

// The step count is the swept share of a turn times the steps per turn, plus one: a full turn at
// 20 gives 21, and half a turn at 8 gives 5, whichever way it runs. An empty sweep or 0 steps per
// turn still leaves one step.
TEST(CTZRGLWidget, ArcStepsFollowTheSweep) {
  struct SCase {
    float a0, a1;
    unsigned stepsPerTurn;
    unsigned steps;
  };
  const float pi = static_cast<float>(M_PI);
  for (const SCase& arc :
       {SCase{0, 2 * pi, 20, 21}, SCase{1, 1, 20, 1}, SCase{pi, 0, 8, 5}, SCase{0, 2 * pi, 0, 1}}) {
    CTZRGLWidget widget;
    widget.AddArc(CTZRGLWidget::SPlacement(), NTZR::CTransform2(), kRed, 3, 0.0f, 1.0f, arc.a0,
                  arc.a1, arc.stepsPerTurn, 7, 14);
    const CDispPrimSet& band = widget.GetDrawables().at(0).m_primSet;
    EXPECT_EQ(band.GetKind(), 1);
    // Each step is two triangles of nine floats, so 21 steps make 42 triangles and 378 floats.
    EXPECT_EQ(band.GetCount(), 2 * arc.steps) << arc.a0 << " " << arc.a1;
    EXPECT_EQ(band.GetPositionsUV().GetSize(), 2 * arc.steps * 9);
    // The matrix is the transform's.
    EXPECT_EQ(widget.GetDrawables()[0].m_placement.m_matrix[0], 1.0);
    // A pickable shape lights up white while the pointer is over it.
    EXPECT_EQ(widget.GetDrawables()[0].m_style.m_highlightId, 3);
  }
}

TEST(CTZRGLWidget, DiscSegmentsGoToBothArraysAndTheStyleIsKeptWhole) {
  CTZRGLWidget::SDrawStyle style;
  style.m_colour = kRed;
  style.m_size = 4.0f;
  style.m_highlightId = 5;
  CTZRGLWidget widget;
  widget.AddDisc(CTZRGLWidget::SPlacement(), style, 5, 2.0f, 4, 7, 14);
  // Zero segments still add a drawable, with a count of 0.
  widget.AddDisc(CTZRGLWidget::SPlacement(), style, 6, 2.0f, 0, 7, 14);
  const CTZRGLWidget::CGLDrawable& disc = widget.GetDrawables().at(0);
  EXPECT_FALSE(disc.m_uvOnly);
  EXPECT_EQ(disc.m_style.m_highlightId, 5);
  EXPECT_EQ(disc.m_primSet.GetKind(), 2);
  EXPECT_EQ(disc.m_primSet.GetCount(), 4u);
  const CVBO<float>& xyz = disc.m_primSet.GetPositions3D();
  const CVBO<float>& uv = disc.m_primSet.GetPositionsUV();
  // Each segment stores both of its end points with three floats each, so four segments take 24.
  // The plain and the UV array hold the same numbers, which lets a disc be drawn on either kind of
  // canvas.
  ASSERT_EQ(xyz.GetSize(), 4u * 2 * 3);
  EXPECT_EQ(std::vector<float>(xyz.Data(), xyz.Data() + xyz.GetSize()),
            std::vector<float>(uv.Data(), uv.Data() + uv.GetSize()));
  // The cosine of a quarter turn is not exactly 0 in floating point, hence the tolerance.
  EXPECT_NEAR(xyz.Data()[3], 0.0f, 1e-6f);  // second point of segment 0: angle pi/2
  EXPECT_NEAR(xyz.Data()[4], 2.0f, 1e-6f);
  // The style's size reaches the pick drawable as well, so the line is picked at the size it is
  // drawn.
  EXPECT_EQ(widget.GetPickDrawables().at(0).m_size, 4.0f);
  EXPECT_EQ(widget.GetDrawables().at(1).m_primSet.GetCount(), 0u);
}

TEST(CTZRGLWidget, PlacementCopiesShareTheAnchor) {
  CTZRGLWidget::SPlacement placement;
  // The first matrix element doubles as the mark for "no matrix set".
  EXPECT_EQ(placement.m_matrix[0], CTZRGLWidget::SPlacement::NO_MATRIX);
  placement.m_anchor = NTZR::NewVal<NTZR::CVector3>(NTZR::CVector3(1, 2, 3), 2);
  CTZRGLWidget::SPlacement copy = placement;
  EXPECT_EQ(copy.m_anchor.Get(), placement.m_anchor.Get());
  // Copying a placement copies the reference, not the point, so moving the anchor moves every
  // shape that was given it.
  placement.m_anchor->GetVector3dRef().x = 5;
  EXPECT_EQ(copy.m_anchor->GetVector3d().x, 5);
}

// ---- In real GL ----------------------------------------------------------------------

// A shown 64 x 64 canvas that is a compositor, as a viewport canvas is: its
// normal projection maps the world square [0, 1] x [0, 1] onto the window.
class CTestGLCanvas : public CTZRGLWidgetCompositor, public wxGLCanvas {
 public:
  static constexpr int kSize = 64;
  // The list ends with 0, as wxGLCanvas expects.
  static constexpr int kAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

  explicit CTestGLCanvas(wxWindow* parent)
      : wxGLCanvas(parent, wxID_ANY, kAttributes, wxDefaultPosition, wxSize(kSize, kSize)) {}

  // Needs the context to exist; the fixture creates it before the first call.
  void MakeCurrent() override { SetCurrent(*context); }
  // One world unit spans the 64 pixels, so 0.25 lands on pixel 16; the ortho projection below has
  // one unit per pixel.
  void SetProjection() override { SetMatrices(0, 1); }
  void SetOrthoProjection() override { SetMatrices(0, kSize); }
  // Works with whatever matrices are set at the moment, so the result is in window pixels only
  // while the intended projection is in force.
  NTZR::CVector3 Project(const NTZR::CVector3& point) override {
    GLdouble modelView[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    NTZR::CVector3 window;
    gluProject(point.x, point.y, point.z, modelView, projection, viewport, &window.x, &window.y,
               &window.z);
    return window;
  }
  bool Is3D() const override { return is3D; }
  // Gives 9 for a 3D canvas and 10 for a UV canvas.
  unsigned GetPrimDisplayMode() const override { return (is3D ? 1u : 2u) + 8u; }
  int GetHoveredId() const override { return hoveredId; }

  // Draws the registered widgets as a frame or as the pick image (white
  // background, no blending, flat colours), into the back buffer.
  void DrawFrame(bool pick) {
    // In the pick image the colour is the id, so blending, smoothing or shading would produce ids
    // that belong to no shape.
    MakeCurrent();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    glShadeModel(GL_FLAT);
    // The pick background is white because DecodePickId reads white as no id.
    pick ? glClearColor(1, 1, 1, 0) : glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (pick)
      Pick(*this, kOpen, kOpen);
    else
      Render(*this);
    glFinish();
  }
  // The origin is the bottom left corner, as GL counts rows upwards.
  std::array<unsigned char, 3> ReadPixel(int x, int y) {
    std::array<unsigned char, 3> pixel{};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
  }
  // Pixels of exactly this colour.
  int CountPixels(const std::array<unsigned char, 3>& colour) {
    std::vector<unsigned char> pixels(kSize * kSize * 3);
    glReadBuffer(GL_BACK);
    // Packs the rows without padding, so the buffer of kSize * kSize * 3 bytes is right for any
    // size.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    int count = 0;
    for (size_t i = 0; i < pixels.size(); i += 3)
      count += pixels[i] == colour[0] && pixels[i + 1] == colour[1] && pixels[i + 2] == colour[2];
    return count;
  }

  // Filled in after construction, and released by the fixture while the canvas still exists.
  std::unique_ptr<wxGLContext> context;
  bool is3D = false;
  int hoveredId = -1;

 private:
  // Both axes get the same bounds, which keeps the square window undistorted. The model-view
  // matrix is left selected, so later matrix calls do not alter the projection.
  void SetMatrices(double left, double right) {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, left, right, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

// The pick id a pixel of the pick image names; white is none.
int DecodePickId(const std::array<unsigned char, 3>& pixel) {
  // Red is the lowest byte: id 0x0A0B0C is painted as red 12, green 11, blue 10, and 12 + 2816 +
  // 655360 gives 658188 again.
  const int id = pixel[0] + 256 * pixel[1] + 65536 * pixel[2];
  return id == 0xFFFFFF ? -1 : id;
}

class CTZRGLWidgetGLTest : public NTZRAppTest::CWindowTest {
 protected:
  void SetUp() override {
    CWindowTest::SetUp();
    // A skip in the base class returns only from its own SetUp, so it has to be checked here. The
    // canvas then stays null, which TearDown allows for.
    if (IsSkipped()) return;
    canvas = new CTestGLCanvas(panel);
    Layout();
    // A context can be made current only on a canvas shown on screen.
    ASSERT_TRUE(canvas->IsShownOnScreen());
    canvas->context = std::make_unique<wxGLContext>(canvas);
    canvas->MakeCurrent();
  }
  void TearDown() override {
    if (canvas != nullptr) {
      // Both maps, render and pick, are emptied before the context goes.
      canvas->ClearWidgets(false);
      canvas->ClearWidgets(true);
      canvas->context.reset();
    }
    CWindowTest::TearDown();
  }
  void Register(CTZRGLWidgetBase& widget) {
    // Tests that loop over several widgets register each in turn; clearing first drops the entries
    // of one that no longer exists.
    canvas->ClearWidgets(false);
    canvas->ClearWidgets(true);
    canvas->AddWidget(widget, false);
    canvas->AddWidget(widget, true);
  }

  static constexpr std::array<unsigned char, 3> kBlack = {0, 0, 0};
  static constexpr std::array<unsigned char, 3> kWhite = {255, 255, 255};
  CTestGLCanvas* canvas = nullptr;
};

TEST_F(CTZRGLWidgetGLTest, AnInvisibleShapeWithAnIdIsPickedByItsColour) {
  CTZRGLWidget widget(7);
  widget.AddPickPass(14);
  // Anchored at the middle of the window, 16 pixels square.
  const int id = 0x0A0B0C;
  // The anchor is a world point but the box is measured in pixels around it: it covers 24 to 40 on
  // both axes. Pixel 20 is therefore outside, and the colour fills 16 * 16 pixels.
  widget.AddBox({0.5, 0.5, 0}, NTZR::CTransform2(), kInvisible, id, NTZR::CBox2D(-8, 8, -8, 8), 7,
                14);
  Register(widget);

  canvas->DrawFrame(false);
  EXPECT_EQ(canvas->CountPixels(kBlack), CTestGLCanvas::kSize * CTestGLCanvas::kSize);

  canvas->DrawFrame(true);
  const std::array<unsigned char, 3> middle = canvas->ReadPixel(32, 32);
  EXPECT_EQ(middle[0], id & 0xFF);
  EXPECT_EQ(DecodePickId(middle), id);
  EXPECT_EQ(DecodePickId(canvas->ReadPixel(20, 32)), -1);
  EXPECT_EQ(canvas->CountPixels(middle), 16 * 16);
}

TEST_F(CTZRGLWidgetGLTest, ADiscWithoutSegmentsDrawsAndPicksNothing) {
  CTZRGLWidget widget(7);
  widget.AddPickPass(14);
  CTZRGLWidget::SDrawStyle style;
  style.m_colour = kRed;
  style.m_size = 3.0f;
  widget.AddDisc(CTZRGLWidget::SPlacement(), style, 9, 0.3f, 0, 7, 14);
  Register(widget);
  canvas->DrawFrame(false);
  EXPECT_EQ(canvas->CountPixels(kBlack), CTestGLCanvas::kSize * CTestGLCanvas::kSize);
  canvas->DrawFrame(true);
  EXPECT_EQ(canvas->CountPixels(kWhite), CTestGLCanvas::kSize * CTestGLCanvas::kSize);
}

TEST_F(CTZRGLWidgetGLTest, AHoveredHighlightIdDrawsOpaqueWhite) {
  CTZRGLWidget widget(7);
  CTZRGLWidget::SDrawStyle style;
  style.m_colour = {1.0f, 0.0f, 0.0f, 0.5f};
  style.m_size = 3.0f;
  style.m_highlightId = 5;
  CTZRGLWidget::SPlacement centred;
  // Elements 0, 5, 10 and 15 form the diagonal, so this is the identity; elements 12 and 13 hold
  // the shift, here to the middle of the window.
  for (int i = 0; i < 16; ++i) centred.m_matrix[i] = i % 5 == 0 ? 1.0 : 0.0;
  centred.m_matrix[12] = centred.m_matrix[13] = 0.5;
  widget.AddDisc(centred, style, -1, 0.3f, 16, 7, 14);
  Register(widget);

  canvas->DrawFrame(false);
  // Half-transparent red over black may come out as 127 or 128 depending on rounding, or as 255
  // where it is not blended, so all three are counted.
  const int red = canvas->CountPixels({255, 0, 0}) + canvas->CountPixels({127, 0, 0}) +
                  canvas->CountPixels({128, 0, 0});
  EXPECT_GT(red, 0);
  EXPECT_EQ(canvas->CountPixels(kWhite), 0);

  // The highlight id alone decides this: the disc has pick id -1 and still lights up. An equal
  // pixel count shows that only the colour changes, not the shape, and that white is drawn without
  // transparency.
  canvas->hoveredId = 5;
  canvas->DrawFrame(false);
  EXPECT_EQ(canvas->CountPixels(kWhite), red);
}

TEST_F(CTZRGLWidgetGLTest, UVOnlyShapesStayOutOfThe3DCanvasAndDiscsDrawInBoth) {
  CTZRGLWidget widget(7);
  widget.AddBox({0.25, 0.5, 0}, NTZR::CTransform2(), kRed, -1, NTZR::CBox2D(-4, 4, -4, 4), 7, 14);
  CTZRGLWidget::SDrawStyle style;
  style.m_colour = {0.0f, 1.0f, 0.0f, 1.0f};
  style.m_size = 2.0f;
  CTZRGLWidget::SPlacement centred;
  for (int i = 0; i < 16; ++i) centred.m_matrix[i] = i % 5 == 0 ? 1.0 : 0.0;
  centred.m_matrix[12] = 0.75;
  centred.m_matrix[13] = 0.5;
  widget.AddDisc(centred, style, -1, 0.1f, 12, 7, 14);
  Register(widget);

  for (const bool is3D : {false, true}) {
    canvas->is3D = is3D;
    canvas->DrawFrame(false);
    // The box is 8 by 8 pixels, hence 64 on the UV canvas; in 3D it must leave nothing behind.
    EXPECT_EQ(canvas->CountPixels({255, 0, 0}), is3D ? 0 : 64) << is3D;
    EXPECT_GT(canvas->CountPixels({0, 255, 0}), 0) << is3D;
  }
}

TEST_F(CTZRGLWidgetGLTest, ATransformFunctionWritesTheMatrixAtEveryDraw) {
  CTZRGLWidget widget(7);
  CTZRGLWidget::CGLDrawable& box = widget.AddDrawable();
  box.m_style.m_colour = kRed;
  // A half width of 0.0625 is 4 of the 64 pixels, so the box covers 8 by 8.
  box.m_primSet.SetBox2D(1, NTZR::CBox2D(-0.0625, 0.0625, -0.0625, 0.0625));
  double shift = 0.25;
  // The function captures the shift by reference, so a new value takes effect at the next draw
  // without registering the widget again: 0.25 centres the box on pixel 16 and 0.75 on pixel 48.
  box.m_placement.m_transform = [&](CTZRGLWidgetCompositor& drawnOn, double* matrix) {
    EXPECT_EQ(&drawnOn, canvas);
    for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0 : 0.0;
    matrix[12] = matrix[13] = shift;
  };
  Register(widget);
  for (const int centre : {16, 48}) {
    canvas->DrawFrame(false);
    EXPECT_EQ(canvas->ReadPixel(centre, centre), (std::array<unsigned char, 3>{255, 0, 0}));
    EXPECT_EQ(canvas->CountPixels({255, 0, 0}), 64);
    shift = 0.75;
  }
}

TEST_F(CTZRGLWidgetGLTest, DrawablesFollowTheirPassGuardAndOverride) {
  CTZRGLWidget widget(3, 7, 13);
  std::vector<unsigned> everyPass, passSeven;
  // Without a pass of its own a drawable is drawn in each of the widget's passes, 3, 7 and 13.
  // Each reference is used up before the next AddDrawable call, so nothing depends on an earlier
  // one staying valid.
  CTZRGLWidget::CGLDrawable& every = widget.AddDrawable();
  every.m_drawOverride = [&](CTZRGLWidgetCompositor&, unsigned pass) { everyPass.push_back(pass); };
  CTZRGLWidget::CGLDrawable& seven = widget.AddDrawable();
  seven.m_pass = 7;
  seven.m_drawOverride = [&](CTZRGLWidgetCompositor&, unsigned pass) { passSeven.push_back(pass); };
  CTZRGLWidget::CGLDrawable& refused = widget.AddDrawable();
  refused.m_drawGuard = [](CTZRGLWidgetCompositor&, unsigned) { return false; };
  // Kind 0 would throw if it were displayed.
  Register(widget);
  // The refused drawable has neither primitives nor an override, so a frame that does not throw
  // shows that the guard is asked first.
  canvas->DrawFrame(false);
  EXPECT_EQ(everyPass, (std::vector<unsigned>{3, 7, 13}));
  EXPECT_EQ(passSeven, (std::vector<unsigned>{7}));
}

TEST_F(CTZRGLWidgetGLTest, ATextLabelWithAnUnknownCornerHasAnEmptyBoxAndTextAtTheMargin) {
  CTZRGLWidget widget(7);
  widget.AddPickPass(14);
  const NTZR::CRef anchor = NTZR::NewVal<NTZR::CVector3>(NTZR::CVector3(0.25, 0.25, 0), 2);
  const int width =
      widget.AddTextLabel("Go", {1, 1, 1, 1}, {0, 0, 1, 1}, -1, {20, 30, 0}, anchor, 3.0, 4, 7, 14);
  // 6 is the margin of 3 on both sides, so a larger width means that the text itself was measured.
  EXPECT_GT(width, 6);
  ASSERT_EQ(widget.GetDrawables().size(), 2u);
  // Unlike the other shapes, a label with id -1 still gets a pick drawable, holding -1 as an
  // unsigned number. Its box has no area, so the pick image checked at the end stays white.
  ASSERT_EQ(widget.GetPickDrawables().size(), 1u);
  EXPECT_TRUE(widget.m_handledIds.empty());
  EXPECT_EQ(widget.GetPickDrawables()[0].m_pickId, 0xFFFFFFFFu);
  const CVBO<float>& box = widget.GetDrawables()[0].m_primSet.GetPositionsUV();
  for (unsigned i = 0; i < box.GetSize(); ++i) EXPECT_EQ(box.Data()[i], 0.0f) << i;
  const CTZRGLWidget::CGLDrawable& text = widget.GetDrawables()[1];
  EXPECT_TRUE(text.m_style.m_labelOnly);
  EXPECT_EQ(text.m_placement.m_anchor.Get(), anchor.Get());
  const CVBO<float>& at = text.m_primSet.GetPositionsUV();
  EXPECT_EQ(std::vector<float>(at.Data(), at.Data() + at.GetSize()),
            (std::vector<float>{3.0f, 4.0f, 0.0f}));

  // The text is drawn from the anchor (pixel 16, 16) plus the margin.
  Register(widget);
  canvas->DrawFrame(false);
  EXPECT_GT(CTestGLCanvas::kSize * CTestGLCanvas::kSize - canvas->CountPixels(kBlack), 0);
  canvas->DrawFrame(true);
  EXPECT_EQ(canvas->CountPixels(kWhite), CTestGLCanvas::kSize * CTestGLCanvas::kSize);
}

TEST_F(CTZRGLWidgetGLTest, ATextLabelBoxGrowsTowardsItsCornerAndPicks) {
  struct SCase {
    int corner;
    int insideX, insideY;  // pixels, anchor at (16, 16), offset (16, 16)
  };
  // Anchor plus offset is pixel (32, 32), where the box has its corner. Corner 0 grows right and
  // up, 1 left and up, 2 left and down, 3 right and down.
  for (const SCase& label :
       {SCase{0, 36, 36}, SCase{1, 28, 36}, SCase{2, 28, 28}, SCase{3, 36, 28}}) {
    CTZRGLWidget widget(7);
    widget.AddPickPass(14);
    const NTZR::CRef anchor = NTZR::NewVal<NTZR::CVector3>(NTZR::CVector3(0.25, 0.25, 0), 2);
    widget.AddTextLabel("Go", {1, 1, 1, 1}, {0, 0, 1, 1}, 77, {16, 16, 0}, anchor, 2.0,
                        label.corner, 7, 14);
    Register(widget);
    canvas->DrawFrame(true);
    EXPECT_EQ(DecodePickId(canvas->ReadPixel(label.insideX, label.insideY)), 77) << label.corner;
    // The same point mirrored through (32, 32), for example (28, 28) for (36, 36), lies in the
    // direction the box must not grow.
    EXPECT_EQ(DecodePickId(canvas->ReadPixel(64 - label.insideX, 64 - label.insideY)), -1)
        << label.corner;
  }
}

}  // namespace
