/*
 * Draws a clickable net of six view cells over the 3D viewport and turns a click into a pair of
 * turntable angles. The kCells table drives it all: entry i has pick id kFirstCellId + i, and the
 * drawing, picking and click code all rely on that match. Pick paints each cell in a colour that
 * encodes its id, and OnLeftDown takes the id from the event back to the table entry. Reordering
 * the table therefore changes which id stands for which side.
 */
#include "layoutpanels/CFeatureViewOrientationSelector.h"

#include <GL/gl.h>

#include <numbers>

#include "viewport/CGLCanvas.h"
#include "viewport/GestureTasks.h"
#include "viewport/GlutFonts.h"

namespace {

using Selector = CFeatureViewOrientationSelector;

constexpr double kPi = std::numbers::pi;
// The net's origin cell lies three cells from the right and the top edges.
constexpr int kNetInset = 3 * Selector::kCellSize;
constexpr float kIdleAlpha = 0.25f;
constexpr GLubyte kLabelGrey = 40;
constexpr int kLabelOffsetX = 5;
constexpr int kLabelOffsetY = 4;

// In pick id order.
constexpr Selector::SCell kCells[Selector::kCellCount] = {
    {1, 0, "R", "View Right", 0.0, kPi / 2}, {-1, 0, "L", "View Left", 0.0, -kPi / 2},
    {-2, 0, "B", "View Rear", -kPi, 0.0},    {0, -1, "B", "View Bottom", kPi / 2, 0.0},
    {0, 0, "F", "View Face", 0.0, 0.0},      {0, 1, "T", "View Top", -kPi / 2, 0.0},
};

// Corners are window pixels, which holds only under the projection that FindOrbitingCanvas sets
// up.
void DrawQuad(int x0, int y0, int x1, int y1) {
  glBegin(GL_QUADS);
  glVertex2i(x0, y0);
  glVertex2i(x1, y0);
  glVertex2i(x1, y1);
  glVertex2i(x0, y1);
  glEnd();
}

}  // namespace

const Selector::SCell* CFeatureViewOrientationSelector::FindCell(int id) {
  // For example, id 4194300 gives index 2, the rear view.
  const int index = id - kFirstCellId;
  return index >= 0 && index < kCellCount ? &kCells[index] : nullptr;
}

wxPoint CFeatureViewOrientationSelector::GetCellCorner(const SCell& cell, int width, int height) {
  // On an 800 by 600 canvas the face cell starts at (752, 552) and the right cell at (768, 552).
  // The latter ends at x = 784, one cell short of the edge.
  return {width - kNetInset + kCellSize * cell.column, height - kNetInset + kCellSize * cell.row};
}

CFeatureViewOrientationSelector::CFeatureViewOrientationSelector() {
  m_longName = "Viewport Orientation Selector";
  m_help = "";
  m_glWidgets.emplace_back(new CGLWidget());
}

CFeatureViewOrientationSelector::CGLWidget::CGLWidget() : CTZRGLWidgetBase(kPass) {
  AddPickPass(kPass);
  for (int i = 0; i < kCellCount; ++i) m_handledIds.insert(kFirstCellId + i);
  Bind(wxEVT_LEFT_DOWN, &CGLWidget::OnLeftDown, this);
}

// Besides finding the canvas, this switches it to pixel coordinates, so both passes must call it
// before drawing. When it returns null, no GL state has been changed.
CGLCanvas* CFeatureViewOrientationSelector::CGLWidget::FindOrbitingCanvas(
    CTZRGLWidgetCompositor& compositor) {
  auto* canvas = dynamic_cast<CGLCanvas*>(&compositor);
  if (canvas == nullptr || !canvas->rotationEnabled) return nullptr;
  canvas->SetOrthoProjection();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLineWidth(1.0f);
  return canvas;
}

void CFeatureViewOrientationSelector::CGLWidget::Render(CTZRGLWidgetCompositor& compositor,
                                                        unsigned) {
  CGLCanvas* canvas = FindOrbitingCanvas(compositor);
  if (canvas == nullptr) return;
  const int width = canvas->GetWidth(), height = canvas->GetHeight();
  for (int i = 0; i < kCellCount; ++i) {
    const SCell& cell = kCells[i];
    const wxPoint corner = GetCellCorner(cell, width, height);
    const bool hovered = canvas->GetHoveredId() == kFirstCellId + i;
    glColor4f(1.0f, 1.0f, 1.0f, hovered ? 1.0f : kIdleAlpha);
    // Drawn one pixel smaller on each side, which leaves a visible gap between cells. Pick uses
    // the full cell, so the gap still responds to the pointer.
    DrawQuad(corner.x + 1, corner.y + 1, corner.x + kCellSize - 1, corner.y + kCellSize - 1);
    glColor3ub(kLabelGrey, kLabelGrey, kLabelGrey);
    canvas->DrawBitmapText3D(corner.x + kLabelOffsetX, corner.y + kLabelOffsetY, 0.0,
                             GlutFonts::Helvetica10(), cell.label);
  }
}

void CFeatureViewOrientationSelector::CGLWidget::Pick(CTZRGLWidgetCompositor& compositor,
                                                      unsigned) {
  CGLCanvas* canvas = FindOrbitingCanvas(compositor);
  if (canvas == nullptr) return;
  const int width = canvas->GetWidth(), height = canvas->GetHeight();
  for (int i = 0; i < kCellCount; ++i) {
    const unsigned id = kFirstCellId + i;
    const wxPoint corner = GetCellCorner(kCells[i], width, height);
    // The id goes low byte first into red, green and blue: 4194298 is 0x3FFFFA, drawn as (250,
    // 255, 63).
    glColor3ub(id & 0xFF, (id >> 8) & 0xFF, (id >> 16) & 0xFF);
    DrawQuad(corner.x, corner.y, corner.x + kCellSize, corner.y + kCellSize);
  }
}

void CFeatureViewOrientationSelector::CGLWidget::OnLeftDown(wxMouseEvent& event) {
  const SCell* cell = FindCell(event.GetId());
  auto* canvas = dynamic_cast<CGLCanvas*>(GetCurrentCanvas());
  if (cell == nullptr || canvas == nullptr) return;
  GestureTasks::ShowStatus(cell->status);
  // The angles are absolute, so the resulting view does not depend on the previous one.
  canvas->turntableAngles[0] = cell->firstAngle;
  canvas->turntableAngles[1] = cell->secondAngle;
  canvas->Redraw(CGLCanvas::REDRAW_QUEUE);
}
