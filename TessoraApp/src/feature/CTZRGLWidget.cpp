/*
 * Turns simple shapes into two lists of drawables, one seen by the user and one for picking, and
 * draws them in a given pass. The Add methods build a shape with its placement and primitives,
 * then copy it into one or both lists. Render and Pick walk their list through the same Draw,
 * which filters, places, sets the GL state, displays and restores. Picking differs in its
 * BeginDraw, which writes the pick id as the colour.
 */
#include "feature/CTZRGLWidget.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cmath>

#include "feature/CTZRGLWidgetCompositor.h"
#include "value/ctransform2.h"
#include "value/cval.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Height in pixels of GLUT_BITMAP_HELVETICA_10.
constexpr int kLabelFontHeight = 10;

constexpr int kTriangles = 1;
constexpr int kLines = 2;
constexpr int kPoints = 3;

// A point of the circle of radius r, computed in float.
NTZR::CVector3 CirclePoint(float radius, float angle) {
  return {radius * std::cos(angle), radius * std::sin(angle), 0.0f};
}

// Screen-space, from the anchor point's projection, through the transform.
CTZRGLWidget::SPlacement AnchoredPlacement(const NTZR::CVector3& anchor,
                                           const NTZR::CTransform2& transform) {
  CTZRGLWidget::SPlacement placement;
  placement.m_screenSpace = true;
  placement.m_anchor = NTZR::NewVal<NTZR::CVector3>(anchor, 2);
  transform.GetGLMatrix(placement.m_matrix);
  return placement;
}

CTZRGLWidget::SDrawStyle ColourStyle(const CTZRGLWidget::RGBA& colour) {
  CTZRGLWidget::SDrawStyle style;
  style.m_colour = colour;
  return style;
}

}  // namespace

// ---- Placement ---------------------------------------------------------------------

void CTZRGLWidget::SPlacement::Apply(CTZRGLWidgetCompositor& canvas) {
  // Without an anchor the origin stays zero and no translation is applied.
  NTZR::CVector3 origin(0.0, 0.0, 0.0);
  if (m_anchor) {
    // The anchor is a point of the canvas's own view.
    canvas.SetProjection();
    origin = canvas.Project(m_anchor->GetVector3d());
  }
  // Chosen after the anchor is projected, because projecting needs the view's own projection even
  // when the shape itself is drawn in screen space.
  if (m_screenSpace)
    canvas.SetOrthoProjection();
  else
    canvas.SetProjection();
  // GL applies the last multiplied matrix to the points first, so the shape is transformed about
  // its own origin and then moved to the anchor. A point (5, 0) turned by 90 degrees becomes (0,
  // 5), and with the anchor at (100, 40) it lands at (100, 45).
  if (m_anchor) glTranslated(origin.x, origin.y, origin.z);
  // The NO_MATRIX marker in the first element is tested only without a callback. With one,
  // m_matrix must hold a usable matrix when the callback returns.
  if (m_transform)
    m_transform(canvas, m_matrix);
  else if (m_matrix[0] == NO_MATRIX)
    return;
  glMultMatrixd(m_matrix);
}

// ---- Drawables ---------------------------------------------------------------------

unsigned CTZRGLWidget::CGLDrawableBase::BeginDraw(CTZRGLWidgetCompositor&) { return 1; }

void CTZRGLWidget::CGLDrawableBase::EndDraw(CTZRGLWidgetCompositor&) {}

// The tests come before any placement, so a skipped drawable leaves the GL state alone. A pass of
// 0 means that the drawable takes part in each pass.
void CTZRGLWidget::CGLDrawableBase::Draw(CTZRGLWidgetCompositor& canvas, unsigned pass) {
  if (m_uvOnly && canvas.Is3D()) return;
  if (m_pass != 0 && m_pass != pass) return;
  if (m_drawGuard && !m_drawGuard(canvas, pass)) return;
  m_placement.Apply(canvas);
  // BeginDraw sets the state for an override too, but its mode bits reach only the primitive set.
  // EndDraw follows in both cases.
  const unsigned modes = BeginDraw(canvas);
  if (m_drawOverride)
    m_drawOverride(canvas, pass);
  else
    m_primSet.Display(modes | canvas.GetPrimDisplayMode(), 0, 0);
  EndDraw(canvas);
}

unsigned CTZRGLWidget::CGLDrawable::BeginDraw(CTZRGLWidgetCompositor& canvas) {
  glPointSize(m_style.m_size);
  glLineWidth(m_style.m_size);
  // The highlight replaces the whole colour, alpha included. An id of -1 is excluded, so a
  // drawable without an id does not light up.
  if (m_style.m_highlightId != -1 && m_style.m_highlightId == canvas.GetHoveredId())
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  else
    glColor4fv(m_style.m_colour.data());
  if (m_style.m_labelOnly) return CDispPrimSet::DISPLAY_LABELS_ONLY;
  if (!m_style.m_textured) return 1;
  glEnable(GL_TEXTURE_2D);
  return CDispPrimSet::DISPLAY_TEXTURED;
}

void CTZRGLWidget::CGLDrawable::EndDraw(CTZRGLWidgetCompositor&) {
  // GL state outlasts the drawable, so texturing left on would affect whatever is drawn next.
  if (m_style.m_textured) glDisable(GL_TEXTURE_2D);
}

unsigned CTZRGLWidget::CGLIndexedDrawable::BeginDraw(CTZRGLWidgetCompositor&) {
  glPointSize(m_size);
  glLineWidth(m_size);
  // The id is split into bytes with the lowest in red: 66051 (0x010203) gives red 3, green 2, blue
  // 1. Only 24 bits fit, so ids that differ only above them get the same colour.
  glColor3ub(static_cast<GLubyte>(m_pickId & 0xFF), static_cast<GLubyte>((m_pickId >> 8) & 0xFF),
             static_cast<GLubyte>((m_pickId >> 16) & 0xFF));
  return 1;
}

// ---- Widget ------------------------------------------------------------------------

CTZRGLWidget::CTZRGLWidget(unsigned pass1, unsigned pass2, unsigned pass3)
    : CTZRGLWidgetBase(pass1, pass2, pass3, NO_PASS) {}

void CTZRGLWidget::Render(CTZRGLWidgetCompositor& canvas, unsigned pass) {
  for (CGLDrawable& drawable : m_drawables) drawable.Draw(canvas, pass);
}

void CTZRGLWidget::Pick(CTZRGLWidgetCompositor& canvas, unsigned pass) {
  for (CGLIndexedDrawable& drawable : m_pickDrawables) drawable.Draw(canvas, pass);
}

// The reference holds only until the list next grows, since growth can move the drawables.
CTZRGLWidget::CGLDrawable& CTZRGLWidget::AddDrawable() { return m_drawables.emplace_back(); }

void CTZRGLWidget::ResizeDrawables(std::size_t count) {
  // A drawable's copy copies its arrays: make the room first, so that the
  // kept ones are not moved while the list grows.
  m_drawables.reserve(count);
  m_drawables.resize(count);
}

void CTZRGLWidget::AddPickDrawable(const CGLDrawableBase& shape, int pickId, unsigned pickPass) {
  CGLIndexedDrawable& pick = m_pickDrawables.emplace_back();
  // Assigns only the shared base part; the pick drawable's own fields, such as its size, keep
  // their defaults until set afterwards.
  static_cast<CGLDrawableBase&>(pick) = shape;
  pick.m_pass = pickPass;
  // -1 becomes white, the colour that reads as no id.
  pick.m_pickId = static_cast<std::uint32_t>(pickId);
  if (pickId != -1) m_handledIds.insert(pickId);
}

void CTZRGLWidget::AddShape(const CGLDrawableBase& shape, const SDrawStyle& style, int pickId,
                            float pickSize, unsigned renderPass, unsigned pickPass) {
  // The pick copy is made before the alpha test below, so a fully transparent shape still works as
  // an unseen hit area.
  if (pickId != -1) {
    AddPickDrawable(shape, pickId, pickPass);
    m_pickDrawables.back().m_size = pickSize;
  }
  if (style.m_colour[3] == 0.0f) return;
  CGLDrawable& visible = m_drawables.emplace_back();
  static_cast<CGLDrawableBase&>(visible) = shape;
  visible.m_pass = renderPass;
  visible.m_style = style;
  // A style without its own highlight id lights up with the shape's pick id; an id already set is
  // kept, so several shapes can light up together.
  if (visible.m_style.m_highlightId == -1) visible.m_style.m_highlightId = pickId;
}

// Adds one triangle with its base centred on the anchor and its tip along x. A half height of 4
// and a length of 10 give (0, -4), (10, 0) and (0, 4) before the transform.
void CTZRGLWidget::AddTriangles(const NTZR::CVector3& anchor, const NTZR::CTransform2& transform,
                                const RGBA& colour, int pickId, double halfHeight, double length,
                                unsigned renderPass, unsigned pickPass) {
  CGLDrawableBase shape;
  shape.m_placement = AnchoredPlacement(anchor, transform);
  // Draw skips such a shape on a 3D canvas, so filling the UV positions is enough.
  shape.m_uvOnly = true;
  CVBO<float>& uv = shape.m_primSet.GetPositionsUV();
  uv.AddPoint2D(0.0, -halfHeight);
  uv.AddPoint2D(length, 0.0);
  uv.AddPoint2D(0.0, halfHeight);
  shape.m_primSet.SetPrimitives(kTriangles, 0, 1);
  AddShape(shape, ColourStyle(colour), pickId, 1.0f, renderPass, pickPass);
}

// Draws only the outline, as separate lines. Both position sets are filled, so the circle shows on
// 3D and UV canvases alike.
void CTZRGLWidget::AddDisc(const SPlacement& placement, const SDrawStyle& style, int pickId,
                           float radius, unsigned segments, unsigned renderPass,
                           unsigned pickPass) {
  CGLDrawableBase shape;
  shape.m_placement = placement;
  CVBO<float>& xyz = shape.m_primSet.GetPositions3D();
  CVBO<float>& uv = shape.m_primSet.GetPositionsUV();
  const auto angle = [segments](unsigned i) {
    return static_cast<float>(kTwoPi * (static_cast<float>(i) / static_cast<float>(segments)));
  };
  // Each segment stores both its ends, so neighbours repeat a point: 4 segments give 8 points and
  // 4 lines. Zero segments give no points and no lines.
  for (unsigned i = 0; i < segments; ++i) {
    for (const float a : {angle(i), angle(i + 1)}) {
      const NTZR::CVector3 point = CirclePoint(radius, a);
      xyz.AddVertex(point);
      uv.AddVertex(point);
    }
  }
  shape.m_primSet.SetPrimitives(kLines, 0, static_cast<int>(segments));
  AddShape(shape, style, pickId, style.m_size, renderPass, pickPass);
}

void CTZRGLWidget::AddArc(const SPlacement& placement, const NTZR::CTransform2& transform,
                          const RGBA& colour, int pickId, float innerRadius, float outerRadius,
                          float startAngle, float endAngle, unsigned stepsPerTurn,
                          unsigned renderPass, unsigned pickPass) {
  CGLDrawableBase shape;
  shape.m_placement = placement;
  // Replaces only the matrix of the copied placement; its anchor, its projection choice and any
  // callback stay in force.
  transform.GetGLMatrix(shape.m_placement.m_matrix);
  shape.m_uvOnly = true;
  const float sweep = endAngle - startAngle;
  // The added one guarantees at least one step, so the division in angle() is never by zero. A
  // sweep of 1 radian at 36 steps per turn gives 5.73, truncated to 5, plus 1: 6 steps. The count
  // ignores the sweep's sign, while angle() keeps it, so a negative sweep runs backwards.
  const auto steps =
      static_cast<unsigned>(std::trunc(std::fabs(sweep) / kTwoPi * stepsPerTurn)) + 1;
  const auto angle = [&](unsigned i) {
    return startAngle + (static_cast<float>(i) / static_cast<float>(steps)) * sweep;
  };
  CVBO<float>& uv = shape.m_primSet.GetPositionsUV();
  for (unsigned i = 0; i < steps; ++i) {
    const float a = angle(i);
    const float b = angle(i + 1);
    // Two triangles fill the piece of ring between angles a and b, hence 2 * steps primitives
    // below. With an inner radius of 0 the first one collapses and the second forms a pie slice.
    for (const auto& [radius, theta] : {std::pair{innerRadius, a},
                                        {innerRadius, b},
                                        {outerRadius, b},
                                        {innerRadius, a},
                                        {outerRadius, b},
                                        {outerRadius, a}})
      uv.AddVertex(CirclePoint(radius, theta));
  }
  shape.m_primSet.SetPrimitives(kTriangles, 0, static_cast<int>(2 * steps));
  AddShape(shape, ColourStyle(colour), pickId, 1.0f, renderPass, pickPass);
}

void CTZRGLWidget::AddBox(const NTZR::CVector3& anchor, const NTZR::CTransform2& transform,
                          const RGBA& colour, int pickId, const NTZR::CBox2D& box,
                          unsigned renderPass, unsigned pickPass) {
  CGLDrawableBase shape;
  shape.m_placement = AnchoredPlacement(anchor, transform);
  shape.m_uvOnly = true;
  shape.m_primSet.SetBox2D(kTriangles, box);
  AddShape(shape, ColourStyle(colour), pickId, 1.0f, renderPass, pickPass);
}

// Returns the box width, margins included, so that a caller can allow for the label's extent.
int CTZRGLWidget::AddTextLabel(const std::string& text, const RGBA& textColour,
                               const RGBA& boxColour, int pickId, const NTZR::CVector3& offset,
                               const NTZR::CRef& anchor, double margin, int corner,
                               unsigned renderPass, unsigned pickPass) {
  // The cast drops the fraction: a text 41 wide with a margin of 2.3 gives 45.6, so 45, and the
  // height 14.6 becomes 14.
  const int width =
      static_cast<int>(GetBitmapTextWidth(GLUT_BITMAP_HELVETICA_10, text) + 2.0 * margin);
  const int height = static_cast<int>(kLabelFontHeight + 2.0 * margin);
  const double x = offset.x;
  const double y = offset.y;
  NTZR::CBox2D box;
  // The corner number says which corner of the box sits at the offset. With offset (20, 30), width
  // 46 and height 15, corner 0 spans x 20 to 66 and y 30 to 45, while corner 2 spans x -26 to 20
  // and y 15 to 30.
  switch (corner) {
    case 0:
      box.Set(x, x + width, y, y + height);
      break;
    case 1:
      box.Set(x - width, x, y, y + height);
      break;
    case 2:
      box.Set(x - width, x, y - height, y);
      break;
    case 3:
      box.Set(x, x + width, y - height, y);
      break;
    default:
      break;  // an empty box at the origin
  }

  CGLDrawableBase boxShape;
  boxShape.m_placement.m_screenSpace = true;
  boxShape.m_placement.m_anchor = anchor;
  boxShape.m_uvOnly = true;
  boxShape.m_primSet.SetBox2D(kTriangles, box);

  // Added directly and not through AddShape, so the box is kept even with zero alpha, and the pick
  // id is not made its highlight id.
  CGLDrawable& background = m_drawables.emplace_back();
  static_cast<CGLDrawableBase&>(background) = boxShape;
  background.m_pass = renderPass;
  background.m_style.m_colour = boxColour;

  // The text follows its box in the list, and Render keeps that order. Adding it may move the
  // list, so the background reference must not be used from here on.
  CGLDrawable& label = m_drawables.emplace_back();
  label.m_placement = boxShape.m_placement;
  label.m_uvOnly = true;
  label.m_pass = renderPass;
  label.m_style.m_colour = textColour;
  label.m_style.m_labelOnly = true;
  // One point carries the text; the label-only style makes BeginDraw ask for the label alone. For
  // a box starting at (20, 30) and a margin of 2, the text starts at (22, 33).
  label.m_primSet.GetPositionsUV().AddVertex(
      {margin + box.GetXMin(), margin + box.GetYMin() + 1.0, offset.z});
  label.m_primSet.GetLabelRows().push_back({text});
  label.m_primSet.SetPrimitives(kPoints, 0, 1);

  // Unlike AddShape this does not test for -1: a label without an id still adds a pick box, in the
  // colour that means no id.
  AddPickDrawable(boxShape, pickId, pickPass);
  return width;
}
