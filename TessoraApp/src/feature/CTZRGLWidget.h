#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "feature/CDispPrimSet.h"
#include "feature/CTZRGLWidgetBase.h"
#include "value/cbox2d.h"
#include "value/cref.h"
#include "value/cvector3.h"

namespace NTZR {
class CTransform2;
}

// The in-viewport widget that features build: a list of visible drawables,
// drawn in every render pass the widget is called for, and a list of pick
// drawables, drawn in its pick colours in every pick pass. The shape builders
// add a visible drawable and its pick twin in one call: a shape may be
// invisible yet pickable (alpha 0) or visible and not pickable (pick id -1).
// Geometry is built once, into the drawables' primitive sets; only the
// placement is evaluated per draw.
//
// GUI thread only, with the canvas's GL context current while drawing.
class CTZRGLWidget : public CTZRGLWidgetBase {
 public:
  using RGBA = std::array<float, 4>;
  // Called with the canvas and the pass.
  using DrawFunction = std::function<void(CTZRGLWidgetCompositor& canvas, unsigned pass)>;
  using DrawGuard = std::function<bool(CTZRGLWidgetCompositor& canvas, unsigned pass)>;
  // Writes the 16 column-major doubles of the placement's matrix for the
  // canvas.
  using TransformFunction = std::function<void(CTZRGLWidgetCompositor& canvas, double* matrix)>;

  // Where a drawable is drawn: in the canvas's model space, or in window
  // pixels (screen space), optionally from an anchor point's projection and
  // through a matrix.
  struct SPlacement {
    // A first element equal to this means there is no matrix.
    static constexpr double NO_MATRIX = std::numeric_limits<double>::max();

    // Sets the projection, moves to the anchor's window position and
    // multiplies the matrix in (see the .cpp for the order).
    void Apply(CTZRGLWidgetCompositor& canvas);

    // OpenGL column-major order.
    double m_matrix[16] = {NO_MATRIX};
    bool m_screenSpace = false;
    // A vector3d value, shared; null for none. Another kind of value makes
    // the value tree throw while drawing.
    NTZR::CRef m_anchor;
    TransformFunction m_transform;
  };

  // How a visible drawable looks.
  struct SDrawStyle {
    // Drawn opaque white while the canvas's hovered id equals it; -1 never
    // matches.
    int m_highlightId = -1;
    RGBA m_colour = {0.0f, 0.0f, 0.0f, 1.0f};
    // Point size and line width.
    float m_size = 1.0f;
    // Draws with the texture the canvas has bound, the UV positions as
    // texture coordinates.
    bool m_textured = false;
    bool m_labelOnly = false;
  };

  // A primitive set placed by a placement; copied whole.
  class CGLDrawableBase {
   public:
    virtual ~CGLDrawableBase() = default;

    // Returns the display-mode bits of this drawable; 1 here.
    virtual unsigned BeginDraw(CTZRGLWidgetCompositor& canvas);
    virtual void EndDraw(CTZRGLWidgetCompositor& canvas);
    // Draws the drawable unless it is UV-only on a 3D canvas, belongs to
    // another pass (pass 0 is every pass) or its draw guard refuses.
    virtual void Draw(CTZRGLWidgetCompositor& canvas, unsigned pass);

    CDispPrimSet m_primSet;
    SPlacement m_placement;
    // 0: every pass the widget is called for.
    unsigned m_pass = 0;
    // When set, called instead of displaying the primitive set.
    DrawFunction m_drawOverride;
    DrawGuard m_drawGuard;
    // Never drawn in a 3D canvas.
    bool m_uvOnly = false;
  };

  class CGLDrawable : public CGLDrawableBase {
   public:
    unsigned BeginDraw(CTZRGLWidgetCompositor& canvas) override;
    void EndDraw(CTZRGLWidgetCompositor& canvas) override;

    SDrawStyle m_style;
  };

  // Drawn in the colour of its pick id: red the lowest byte, then green,
  // then blue.
  class CGLIndexedDrawable : public CGLDrawableBase {
   public:
    unsigned BeginDraw(CTZRGLWidgetCompositor& canvas) override;

    std::uint32_t m_pickId = 0;
    float m_size = 1.0f;
  };

  explicit CTZRGLWidget(unsigned pass1 = NO_PASS, unsigned pass2 = NO_PASS,
                        unsigned pass3 = NO_PASS);

  void Render(CTZRGLWidgetCompositor& canvas, unsigned pass) override;
  void Pick(CTZRGLWidgetCompositor& canvas, unsigned pass) override;

  // A new default drawable at the end of the list, to fill in place; the
  // reference lasts until the next drawable is appended.
  CGLDrawable& AddDrawable();
  // The list holds count drawables: the first ones stay as they are, to be
  // filled again in place (their arrays keep their room), new ones are
  // default. References last until the next resize or append.
  void ResizeDrawables(std::size_t count);
  // Drawable index of the list, to fill in place; throws std::out_of_range
  // past the end.
  CGLDrawable& GetDrawable(std::size_t index) { return m_drawables.at(index); }

  // ---- Shape builders ------------------------------------------------------------
  // Each adds the visible drawable (render pass) unless the colour's alpha is
  // 0, and, unless the pick id is -1, a pick drawable (pick pass) with the
  // same geometry and placement, the id joining the handled ids.

  // An arrow head (0, -h), (l, 0), (0, h) in pixels at the anchor point's
  // window position, through the transform; UV viewport only.
  void AddTriangles(const NTZR::CVector3& anchor, const NTZR::CTransform2& transform,
                    const RGBA& colour, int pickId, double halfHeight, double length,
                    unsigned renderPass, unsigned pickPass);
  // A circle outline of n segments, in both viewports; the style is the
  // visible drawable's whole (its alpha decides), its size the pick
  // drawable's.
  void AddDisc(const SPlacement& placement, const SDrawStyle& style, int pickId, float radius,
               unsigned segments, unsigned renderPass, unsigned pickPass);
  // A band between two radii from angle a0 to a1 (radians), in
  // trunc(|a1 - a0| / 2 pi x stepsPerTurn) + 1 steps, through the
  // transform; UV viewport only.
  void AddArc(const SPlacement& placement, const NTZR::CTransform2& transform, const RGBA& colour,
              int pickId, float innerRadius, float outerRadius, float startAngle, float endAngle,
              unsigned stepsPerTurn, unsigned renderPass, unsigned pickPass);
  // The box as two triangles, placed as AddTriangles.
  void AddBox(const NTZR::CVector3& anchor, const NTZR::CTransform2& transform, const RGBA& colour,
              int pickId, const NTZR::CBox2D& box, unsigned renderPass, unsigned pickPass);
  // A filled box behind one line of text (GLUT Helvetica 10), offset in
  // pixels from the anchor's window position and grown from the offset
  // towards the corner's side: 0 right and up, 1 left and up, 2 left and
  // down, 3 right and down (any other corner: an empty box at the offset's
  // origin). Always adds the box, the text and the pick drawable (a -1 id
  // picks as no id). Returns the box width in pixels.
  int AddTextLabel(const std::string& text, const RGBA& textColour, const RGBA& boxColour,
                   int pickId, const NTZR::CVector3& offset, const NTZR::CRef& anchor,
                   double margin, int corner, unsigned renderPass, unsigned pickPass);

  // A pick drawable of the shape alone (a pickable area that is not drawn),
  // its id joining the handled ids (-1 picks as no id).
  void AddPickDrawable(const CGLDrawableBase& shape, int pickId, unsigned pickPass);

  const std::vector<CGLDrawable>& GetDrawables() const { return m_drawables; }
  const std::vector<CGLIndexedDrawable>& GetPickDrawables() const { return m_pickDrawables; }

 private:
  // Adds the visible and pick drawables of a builder's shape; a visible
  // drawable without a highlight id of its own lights up with its pick id.
  void AddShape(const CGLDrawableBase& shape, const SDrawStyle& style, int pickId, float pickSize,
                unsigned renderPass, unsigned pickPass);

  std::vector<CGLDrawable> m_drawables;
  std::vector<CGLIndexedDrawable> m_pickDrawables;
};
