// What CGLCanvas draws over the passes: axis gizmo, UV snap guides and
// rulers, border, frame rate; and the 3D background.
#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "feature/CAppHost.h"
#include "viewport/CGLCanvas.h"

namespace {

// Marks an axis without a guide. CGLCanvas_transform.cpp writes this same largest double into
// snapGuide, and DrawSnapGuides compares for exact equality, so both constants must stay
// identical.
constexpr double kNoGuide = std::numeric_limits<double>::max();
// Lower bound for the ruler scale s in DrawRulers, which ends its search when the visible width is
// infinite.
constexpr double kSmallestNormalFloat = std::numeric_limits<float>::min();

// An arrow along x: shaft of length a, a cone of five triangles of length b
// and radius r.
void DrawArrow(double a, double b, double r, bool withShaft) {
  if (withShaft) {
    glBegin(GL_LINES);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(a, 0.0, 0.0);
    glEnd();
  }
  // The cone has five sides of 72 degrees each and no base. Its tip lies at a + b, so the gizmo's
  // arrows end at 29, short of the label at 35.
  for (int i = 0; i < 5; ++i) {
    const double t0 = 2.0 * i * M_PI / 5.0, t1 = 2.0 * (i + 1) * M_PI / 5.0;
    glBegin(GL_TRIANGLES);
    glVertex3d(a, r * std::cos(t0), r * std::sin(t0));
    glVertex3d(a + b, 0.0, 0.0);
    glVertex3d(a, r * std::cos(t1), r * std::sin(t1));
    glEnd();
  }
}

// Five significant digits; values too small to read as anything but noise
// show as 0.
std::string RulerLabel(double value) {
  std::ostringstream text;
  // The classic locale keeps the decimal separator a point, whatever the user's language.
  text.imbue(std::locale::classic());
  text.precision(5);
  // Without a fixed format, precision counts significant digits: 1234.56 becomes 1234.6 and 123456
  // becomes 1.2346e+05. The replacement by 0.0 also removes a minus sign from a tiny negative
  // value.
  text << (std::abs(value) < 0.00001 ? 0.0 : value);
  return text.str();
}

// The tick length in tick units for the c-th tick.
double TickLength(int c) {
  // Multiples of ten must be tested first, because they are multiples of five as well.
  if (c % 10 == 0) return 10.0;
  if (c % 5 == 0) return 5.0;
  return 2.5;
}

std::int64_t MicrosecondsSinceEpoch() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void CGLCanvas::DrawBackground() {
  SetOrthoProjection();
  const double w = GetWidth(), h = GetHeight();
  const double z = 0.99;
  // Both quads meet at a quarter of the height with the same grey 40, so no seam shows. For a
  // height of 800 the gradient runs from 80 at y = 0 to 40 at y = 200.
  glBegin(GL_QUADS);
  glColor4ub(40, 40, 40, 255);
  glVertex3d(0.0, 0.25 * h, z);
  glVertex3d(w, 0.25 * h, z);
  glVertex3d(w, h, z);
  glVertex3d(0.0, h, z);
  // Smooth shading turns the lower quarter into a vertical gradient.
  glColor4ub(80, 80, 80, 255);
  glVertex3d(0.0, 0.0, z);
  glVertex3d(w, 0.0, z);
  glColor4ub(40, 40, 40, 255);
  glVertex3d(w, 0.25 * h, z);
  glVertex3d(0.0, 0.25 * h, z);
  glEnd();
}

void CGLCanvas::DrawAxisGizmo() {
  SetOrthoProjection();
  glTranslatef(30.0f, 30.0f, 0.0f);
  // Multiplied after the translation, so the gizmo turns about its own origin in the corner and
  // not about the window's.
  if (rotationEnabled) {
    double rotation[16];
    GetGLRotationMatrix(rotation);
    glMultMatrixd(rotation);
  }
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(2.5f);
  const char* labels = is3D ? "xyz" : "uvw";
  // The text call takes a terminated string, so each letter gets its own two-character array.
  const char text[3][2] = {{labels[0], 0}, {labels[1], 0}, {labels[2], 0}};
  auto drawAxis = [&](const char* label) {
    DrawBitmapText3D(35.0, 0.0, 0.0, GlutFonts::Helvetica12(), label);
    DrawArrow(20.0, 9.0, 3.0, true);
  };
  glColor3f(1.0f, 0.37f, 0.37f);
  drawAxis(text[0]);
  glColor3f(0.37f, 1.0f, 0.37f);
  // The rotations accumulate. The first turns the x arrow onto y; the second turns about the
  // already rotated negative y axis and brings the arrow onto z. Reordering the axes would need
  // other angles.
  glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
  drawAxis(text[1]);
  glColor3f(0.2f, 0.2f, 1.0f);
  glRotatef(90.0f, 0.0f, -1.0f, 0.0f);
  drawAxis(text[2]);
  glDisable(GL_LINE_SMOOTH);
}

// Window y grows downwards, so window position (0, 0) is the top left and topLeft has the larger
// world y. The callers rely on this when they take a[1] - b[1] as the height.
void CGLCanvas::GetVisibleCorners(NTZR::CVector3& topLeft, NTZR::CVector3& bottomRight) {
  topLeft = UnprojectAtOriginDepth(0.0, 0.0);
  bottomRight = UnprojectAtOriginDepth(GetWidth(), GetHeight());
}

void CGLCanvas::DrawSnapGuides() {
  NTZR::CVector3 a, b;
  GetVisibleCorners(a, b);
  glColor4f(1.0f, 1.0f, 1.0f, 0.35f);
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  // Each axis snaps on its own, so one, both or neither of the lines may be drawn. A guide holds
  // one UV coordinate and spans the whole visible range of the other.
  if (snapGuide[0] != kNoGuide) {
    glVertex2d(snapGuide[0], a[1]);
    glVertex2d(snapGuide[0], b[1]);
  }
  if (snapGuide[1] != kNoGuide) {
    glVertex2d(a[0], snapGuide[1]);
    glVertex2d(b[0], snapGuide[1]);
  }
  glEnd();
}

void CGLCanvas::DrawRulers() {
  NTZR::CVector3 a, b;
  GetVisibleCorners(a, b);
  const double width = b[0] - a[0], height = a[1] - b[1];
  // The largest power of ten that puts at most 15 major ticks across.
  double s = 100000.0;
  double nx = 0.0, ny = 0.0;
  do {
    // The first scale tried is 10000. For a visible width of 1.2, s falls to 10, where 12 major
    // ticks fit, 0.1 apart. Only the width decides, so a tall, narrow view may get more than 15
    // ticks along its height.
    s /= 10.0;
    nx = std::trunc(width * s);
    ny = std::trunc(height * s);
  } while (nx > 15 && s >= kSmallestNormalFloat);
  // The loop ran out of scales, as with an infinite width: no usable step exists, so nothing is
  // drawn.
  if (s < kSmallestNormalFloat) return;
  // Two pixels in world units, so that ticks and label offsets keep their screen size at any zoom:
  // a major tick of 10 units is 20 pixels long.
  const double p = 2.0 * GetPixelWorldSize({0.0, 0.0, 0.0});
  const double firstX = std::floor(a[0] * s) / s, firstY = std::floor(a[1] * s) / s;

  glColor4f(0.43f, 0.43f, 0.43f, 0.5f);
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  int c = 0;
  // Starts one major step before the first line and runs past the last, so that partly visible
  // steps at both edges get their ticks. Ten minor steps make one major step, and c = 0 falls on a
  // major tick, which TickLength depends on.
  for (double t = -1.0; t < nx + 2; t += 0.1, ++c) {
    const double x = firstX + t / s;
    glVertex2d(x, b[1] + TickLength(c) * p);
    glVertex2d(x, b[1]);
  }
  c = 0;
  for (double t = -1.0; t < ny + 2; t += 0.1, ++c) {
    // firstY comes from the top edge, so the ticks are laid out downwards.
    const double y = firstY - t / s;
    glVertex2d(a[0], y);
    glVertex2d(a[0] + TickLength(c) * p, y);
  }
  glEnd();

  glColor4f(0.5f, 0.5f, 0.5f, 0.6f);
  for (int i = -1; i < nx + 2; ++i) {
    const double x = firstX + i / s;
    DrawBitmapText3D(x + p, b[1] + 5.0 * p, 0.0, GlutFonts::Helvetica10(), RulerLabel(x).c_str());
  }
  for (int i = -1; i < ny + 2; ++i) {
    const double y = firstY - i / s;
    DrawBitmapText3D(a[0] + 5.0 * p, y + p, 0.0, GlutFonts::Helvetica10(), RulerLabel(y).c_str());
  }
}

void CGLCanvas::DrawBorder() {
  SetOrthoProjection();
  const double w = GetWidth(), h = GetHeight();
  glLineWidth(1.0f);
  const float grey = IsActive() ? 0.3f : 0.2f;
  glColor4f(grey, grey, grey, 1.0f);
  glBegin(GL_LINE_LOOP);
  // The insets of 0.5 and 0.75 put the lines inside the outermost pixels, where the window edge
  // does not cut them off.
  glVertex2d(0.5, 0.5);
  glVertex2d(0.5, h - 0.75);
  glVertex2d(w - 0.75, h - 0.75);
  glVertex2d(w - 0.75, 0.5);
  glEnd();
}

void CGLCanvas::DrawFrameRate() {
  SetOrthoProjection();
  const std::int64_t now = MicrosecondsSinceEpoch();
  std::int64_t frameTime = now - lastFrameTime;
  // Two frames within one microsecond: count one, never divide by zero.
  if (frameTime == 0) frameTime = 1;
  lastFrameTime = now;
  // A running average that steadies the number: at 60 frames per second, one frame of 50 ms counts
  // as 20 and moves the display to 56. The interval runs from the previous call, so a pause in
  // drawing lowers the rate too.
  frameRate = 0.9 * frameRate + 0.1 * (1000000.0 / double(frameTime));
  char text[64];
  std::snprintf(text, sizeof text, "%.0f FPS", frameRate);
  glColor3f(1.0f, 1.0f, 1.0f);
  DrawBitmapText3D(10.0, GetHeight() - 20.0, 0.0, GlutFonts::Helvetica12(), text);
}
