// The camera of CGLCanvas: matrices, pixel/world conversions, zoom and
// centring.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <limits>
#include <optional>

#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/CFeature.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "shell/CAppViewport.h"
#include "shell/CFrame.h"
#include "viewport/CGLCanvas.h"
#include "viewport/NAppTools.h"
#include "viewport/TextureTiling.h"
#include "viewport/UVTileBox.h"

namespace {

const NTZR::CVal& AppTree() { return GetAppHost().GetAppFeature(); }

// The rotation about y by b applied after the rotation about x by a.
NTZR::CMatrix3 TurntableMatrix(double a, double b) {
  // The product Ry(b) * Rx(a), written out. With a at 90 degrees and b at 0, the vector (0, 1, 0)
  // becomes (0, 0, 1).
  const double cA = std::cos(a), sA = std::sin(a), cB = std::cos(b), sB = std::sin(b);
  NTZR::CMatrix3 r;
  r(0, 0) = cB;
  r(0, 1) = sA * sB;
  r(0, 2) = cA * sB;
  r(1, 0) = 0.0;
  r(1, 1) = cA;
  r(1, 2) = -sA;
  r(2, 0) = -sB;
  r(2, 1) = sA * cB;
  r(2, 2) = cA * cB;
  return r;
}

// The matrices and viewport that gluProject and gluUnProject work through.
struct SCurrentTransform {
  GLint viewport[4];
  GLdouble modelView[16];
  GLdouble projection[16];
};

// Reads from the current GL context, so callers make the canvas current first, and the matrices
// are those of the latest SetProjection or other GL setup.
SCurrentTransform ReadCurrentTransform() {
  SCurrentTransform current;
  glGetIntegerv(GL_VIEWPORT, current.viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, current.modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, current.projection);
  return current;
}

// About 2^-126. Pixel sizes below it are treated as zero by the size functions.
constexpr double kSmallestNormalFloat = std::numeric_limits<float>::min();

}  // namespace

// Loads the matrices that drawing, Project and Unproject rely on. GL applies the last factor
// first: a point is moved by minus the target, then rotated, then pushed away by the camera
// offset, so the view orbits around the target. The matrix mode is left at modelview.
void CGLCanvas::SetProjection() {
  MakeCurrent();
  SetTextureMatrix();
  const wxSize size = GetClientSize();
  glViewport(0, 0, size.GetWidth(), size.GetHeight());

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(float(cameraOffset[0]), float(cameraOffset[1]), float(cameraOffset[2]));
  if (rotationEnabled) {
    double rotation[16];
    GetGLRotationMatrix(rotation);
    glMultMatrixd(rotation);
  }
  // The UV canvas looks straight down: its target's depth takes no part.
  glTranslatef(float(-target[0]), float(-target[1]), rotationEnabled ? float(-target[2]) : 0.0f);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  SetPerspective();
  glMatrixMode(GL_MODELVIEW);
}

void CGLCanvas::SetPerspective() {
  const wxSize size = GetClientSize();
  // A canvas of zero height gets aspect 1, avoiding a division by zero.
  const double aspect = size.GetHeight() > 0 ? double(size.GetWidth()) / size.GetHeight() : 1.0;
  gluPerspective(float(fieldOfView), float(aspect), float(GetClipDistance(true)),
                 float(GetClipDistance(false)));
}

// Maps a texture coordinate to (value - box minimum) * tiling / box size. For a box from 1 to 3
// and a tiling of 4, the value 2 becomes (2 - 1) * 4 / 2 = 2. Without a box or a tiling the matrix
// stays identity.
void CGLCanvas::SetTextureMatrix() {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  const std::optional<NTZR::CBox3D> box = ReadUVTileBox(AppTree());
  const std::optional<NTZR::CVector3> found = ReadTextureTiling(GetAppHost().GetAppFeature(), true);
  if (found && box) {
    const NTZR::CVector3& tiling = *found;
    NTZR::CVector3 size = box->GetSize();
    for (int axis = 0; axis < 3; ++axis) {
      // A box that is flat along an axis would divide by zero in the scale.
      if (size[axis] == 0.0) size[axis] = 1.0;
    }
    glScalef(float(tiling[0] / size[0]), float(tiling[1] / size[1]), float(tiling[2] / size[2]));
    glTranslatef(float(-box->GetXMin()), float(-box->GetYMin()), float(-box->GetZMin()));
  }
  glMatrixMode(GL_MODELVIEW);
}

// Sets up one unit per pixel with the origin at the bottom left. It replaces both projection and
// modelview, so SetProjection has to run again before world coordinates are used.
void CGLCanvas::SetOrthoProjection() {
  MakeCurrent();
  const wxSize size = GetClientSize();
  glViewport(0, 0, size.GetWidth(), size.GetHeight());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, size.GetWidth(), 0, size.GetHeight(), -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The planes scale with the camera's distance, which keeps their ratio constant while zooming. A
// factor of 0.01 at an offset of -5 puts the plane at 0.05.
double CGLCanvas::GetClipDistance(bool nearPlane) const {
  const double factor =
      AppTree().GetDoubleByPath(nearPlane ? "Prefs.Viewport.NearPlane" : "Prefs.Viewport.FarPlane");
  return factor * std::abs(cameraOffset[2]);
}

NTZR::CMatrix3 CGLCanvas::GetRotationMatrix(bool enabled) const {
  NTZR::CMatrix3 r;
  r.SetIdentity();
  if (!enabled) return r;
  if (!AppTree().GetBoolByPath("Prefs.Viewport.TrackBallMode")) {
    return TurntableMatrix(turntableAngles[0], turntableAngles[1]);
  }
  float rows[9];
  AppTools::QuaternionToMatrix(rows, trackball);
  for (unsigned k = 0; k < 9; ++k) r[k] = rows[k];
  return r;
}

// Writes the rows where GL expects columns, so GL applies the transpose, which for a rotation is
// the inverse. GetRotationMatrix therefore turns view directions into world directions, as
// MoveCameraTowards relies on.
void CGLCanvas::GetGLRotationMatrix(double matrix[16]) const {
  const NTZR::CMatrix3 r = GetRotationMatrix(true);
  for (unsigned row = 0; row < 3; ++row) {
    for (unsigned column = 0; column < 3; ++column) matrix[4 * row + column] = r(row, column);
    matrix[4 * row + 3] = 0.0;
  }
  matrix[12] = matrix[13] = matrix[14] = 0.0;
  matrix[15] = 1.0;
}

// The returned y counts up from the bottom, as GL has it, whereas Unproject takes y counted down
// from the top.
NTZR::CVector3 CGLCanvas::Project(const NTZR::CVector3& world) {
  MakeCurrent();
  const SCurrentTransform current = ReadCurrentTransform();
  GLdouble x = 0, y = 0, z = 0;
  gluProject(world[0], world[1], world[2], current.modelView, current.projection, current.viewport,
             &x, &y, &z);
  return {x, y, z};
}

NTZR::CVector3 CGLCanvas::Unproject(double x, double y, double depth) {
  MakeCurrent();
  const SCurrentTransform current = ReadCurrentTransform();
  const double glY = current.viewport[3] - y;
  // The largest float serves as a marker for "use the depth buffer": the depth is then read at the
  // pixel itself, so the result depends on what was last drawn there.
  if (depth == std::numeric_limits<float>::max()) {
    GLfloat read = 0.0f;
    glReadPixels(int(x), int(glY), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &read);
    depth = read;
  }
  GLdouble wx = 0, wy = 0, wz = 0;
  gluUnProject(x, glY, depth, current.modelView, current.projection, current.viewport, &wx, &wy,
               &wz);
  return {wx, wy, wz};
}

// Measures the distance between two points one pixel apart at the depth of the given point. It
// loads the projection itself, so callers need no setup.
double CGLCanvas::GetPixelWorldSize(const NTZR::CVector3& world) {
  SetProjection();
  const NTZR::CVector3 window = Project(world);
  NTZR::CVector3 p0 = Unproject(window[0], window[1], window[2]);
  NTZR::CVector3 p1 = Unproject(window[0] + 1.0, window[1], window[2]);
  // If the horizontal step collapses to nothing, a vertical one is tried.
  if ((p1 - p0).Length() < kSmallestNormalFloat) {
    p0 = Unproject(window[0], window[1], window[2]);
    p1 = Unproject(window[0], window[1] + 1.0, window[2]);
  }
  return (p1 - p0).Length();
}

// Gives pixels per world unit: a pixel size of 0.005 yields 200.
double CGLCanvas::WorldSpaceToScreenSpaceSizeFactor(const NTZR::CVector3& world) {
  const double size = GetPixelWorldSize(world);
  if (size < kSmallestNormalFloat) {
    if (auto* app = dynamic_cast<CApp*>(&GetAppHost())) {
      app->LogDebug("Reached limit in WorldSpaceToScreenSpaceSizeFactor");
    }
    // The reciprocal of the smallest normal float, so the result is capped where the division
    // would start to run away.
    return std::ldexp(1.0, 126);
  }
  return 1.0 / size;
}

// The factor counts pixels, measured in world size at the target; a positive one moves the camera
// closer.
void CGLCanvas::ZoomAt(int x, int y, double factor) {
  MoveCameraTowards(x, y, GetPixelWorldSize(target) * factor);
}

// Divides the camera distance by the ratio. At distance 10, ratio 2 gives a step of 5 and leaves
// 5; ratio 0.5 gives a step of -10 and leaves 20.
void CGLCanvas::ZoomByRatioAt(int x, int y, double ratio) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative ratios.
  if (!(ratio > 0.0) || !std::isfinite(ratio)) return;
  MoveCameraTowards(x, y, -cameraOffset[2] * (1.0 - 1.0 / ratio));
}

// Changes the distance and slides the target so that the point under the pointer, at the target's
// depth, stays under it. The camera offset is negative, so a positive step approaches. A refused
// step changes neither, though the move is still noted.
void CGLCanvas::MoveCameraTowards(int x, int y, double step) {
  NoteUserCameraMove();
  // The camera may not come closer than a thousandth of the near-plane
  // factor: the near plane would pass the target.
  if (cameraOffset[2] + step > -0.001 * AppTree().GetDoubleByPath("Prefs.Viewport.NearPlane")) {
    return;
  }
  cameraOffset[2] += step;
  const wxSize size = GetClientSize();
  const double w = size.GetWidth(), h = size.GetHeight();
  // The field of view is in degrees; dividing by 360 gives half of it in radians.
  const double t = std::tan(fieldOfView * M_PI / 360.0);
  // The visible half height at the target shrinks by t * step, and the pointer's share of that is
  // the shift. In a square canvas with t = 0.5 and step = 2, a pointer at the right edge gives 0.5
  // * 0.5 * 2 * 2 = 1 unit, and one at the centre gives none.
  const NTZR::CVector3 shift(-(x / w - 0.5) * t * step * 2.0 * w / h,
                             (y / h - 0.5) * t * step * 2.0, 0.0);
  // The shift is in screen axes and has to be turned into world axes before it can move the
  // target.
  const NTZR::CVector3 worldShift = GetRotationMatrix(rotationEnabled) * shift;
  target -= worldShift;
}

void CGLCanvas::CenterViewOnBox(const NTZR::CBox3D& box, bool reset) {
  // Done before the validity test, so a reset takes effect even when there is nothing to frame.
  if (reset) turntableAngles[0] = turntableAngles[1] = turntableAngles[2] = 0.0;
  // Nothing to frame (an empty selection): the view stays.
  if (!box.IsValid()) return;
  const wxSize size = GetClientSize();
  const double aspect = size.GetWidth() > 0 && size.GetHeight() > 0
                            ? double(size.GetWidth()) / size.GetHeight()
                            : 1.0;
  const double tanHalfHeight = std::tan(fieldOfView * M_PI / 360.0);
  const double tanHalfWidth = tanHalfHeight * aspect;
  target = box.GetCenter();
  savedTarget = target;
  const NTZR::CVector3 half = box.GetSize() * 0.5;
  // A margin around the framed box; a point (one vertex) gets a unit view.
  constexpr double kFrameMargin = 1.1;
  double distance = 0.0;
  if (rotationEnabled) {
    // Any turn of the model stays inside its bounding sphere, so the view
    // never crops it whatever the orbit.
    const double radius = half.Length();
    // Distance at which the sphere touches the sides of the narrower half angle. A radius of 1
    // with a half angle of 30 degrees gives 1.1 * 1 / 0.5 = 2.2.
    distance = kFrameMargin * radius / std::sin(std::atan(std::min(tanHalfHeight, tanHalfWidth)));
  } else {
    // Looking straight down on the plane W = 0: fit the width and the
    // height at the box's nearest depth (UVs that are not flat stand out
    // towards the camera).
    distance = kFrameMargin * std::max(half.y / tanHalfHeight, half.x / tanHalfWidth) +
               std::max(0.0, box.GetZMax());
  }
  // Catches a zero distance from a single point as well as NaN and infinity; the negated test is
  // what rejects NaN.
  if (!(distance > 0.0) || !std::isfinite(distance)) distance = 1.5;
  cameraOffset = NTZR::CVector3(0.0, 0.0, -distance);
}

void CGLCanvas::NoteUserCameraMove() { lastUserCameraMove = SteadyClockSeconds(); }

void CGLCanvas::CenterViewOnAll(bool reset) {
  // The mesh is not read while the host is busy, and the view stays.
  if (GetAppHost().IsBusy()) return;
  NTZR::CBox3D box;
  GetHostApp().GetLib().GetMesh().GetIslandsBBox(box, is3D, false);
  NoteUserCameraMove();
  CenterViewOnBox(box, reset);
  AnnounceCentring("View centered on all visible islands, at world coordinates: ");
}

void CGLCanvas::CenterViewOnSelection() {
  if (GetAppHost().IsBusy()) return;
  try {
    NTZR::CBox3D box;
    // Another kind leaves the box as constructed, and CenterViewOnBox then decides whether it can
    // be framed.
    const int kind = GetAppHost().GetEditPrimType();
    // Elements of the mode's kind; islands filter by the island selection.
    if (kind == NTZR::PRIMTYPE_VERTEX || kind == NTZR::PRIMTYPE_EDGE ||
        kind == NTZR::PRIMTYPE_TRIANGLE || kind == NTZR::PRIMTYPE_ISLAND) {
      GetHostApp().GetLib().GetMesh().GetPrimsBBoxWithProperty(
          box, is3D, static_cast<NTZR::PRIMTYPES>(kind), 2, kind == NTZR::PRIMTYPE_ISLAND, true,
          true);
    }
    NoteUserCameraMove();
    CenterViewOnBox(box, false);
    AnnounceCentring("View centered on selection at world coordinates: ");
  } catch (...) {
    // A view command has nothing to report: the view simply stays.
  }
}

// Moves the target alone; distance and rotation stay. Faces take precedence when both faces and
// edges are shown, and with neither shown nothing happens.
void CGLCanvas::CenterViewOnHovered() {
  if (GetAppHost().IsBusy()) return;
  const NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  const auto position = [this, &mesh](std::uint32_t vertex) {
    return is3D ? mesh.GetVert(vertex).GetXYZ() : mesh.GetVert(vertex).GetUVW();
  };
  if (showFaces) {
    const int id = UnderMouse(CEditMode::ELEMENT_POLYGON, -1, -1);
    // The sign is tested before the cast, since a negative id would turn into a huge unsigned
    // index.
    if (id < 0 || static_cast<std::uint32_t>(id) >= mesh.GetTrisNB()) return;
    const NTZR::CTriUV& triangle = mesh.GetTri(static_cast<std::uint32_t>(id));
    target = (position(triangle.GetVertID(0)) + position(triangle.GetVertID(1)) +
              position(triangle.GetVertID(2))) /
             3.0;
  } else if (showEdges) {
    const int id = UnderMouse(CEditMode::ELEMENT_EDGE, -1, -1);
    if (id < 0 || static_cast<std::uint32_t>(id) >= mesh.GetEdgesNB()) return;
    const NTZR::CEdgeUV& edge = mesh.GetEdge(static_cast<std::uint32_t>(id));
    target = (position(edge.GetVertID(0)) + position(edge.GetVertID(1))) * 0.5;
  } else {
    return;
  }
  savedTarget = target;
  NoteUserCameraMove();
  AnnounceCentring("View centered on hovered element at world coordinates: ");
}

// Reports the current target, so callers set it first. The redraw is queued even when there is no
// frame or status bar to write to.
void CGLCanvas::AnnounceCentring(const std::string& message) {
  Redraw(REDRAW_QUEUE);
  CFrame* frame = GetHostApp().GetFrame();
  if (frame != nullptr && frame->GetStatusBar() != nullptr) {
    frame->SetStatusText(message + NTZR::CVal(target).ToString(), 0);
  }
}
