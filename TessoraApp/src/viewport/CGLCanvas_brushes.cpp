// The brush strokes of CGLCanvas: optimise, unfold, paint and deform, each one
// task on the worker from the press to the release.
#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>

#include "edit/ctaskdeform.h"
#include "edit/ctaskpaint.h"
#include "engine/deformpaintparams.h"
#include "engine/unfoldparams.h"
#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/ctaskunfold.h"
#include "value/cbrush.h"
#include "value/cmatrix4.h"
#include "value/ctaskparams.h"
#include "value/primtypes.h"
#include "viewport/CGLCanvas.h"
#include "viewport/GestureTasks.h"

namespace {

using NTZR::CRef;
using NTZR::NewVal;

constexpr char kPinMapEnabled[] = "__PinMapEnabled";

const NTZR::CVal& AppTree() { return GetAppHost().GetAppFeature(); }

// The brush settings at the path ("Vars.Brushes.Optimize"); a missing entry
// is the value tree's path error.
const NTZR::CVal& BrushSettings(const std::string& path) { return *AppTree().Get(path); }

// A working brush built from the settings; the settings stay as they are.
NTZR::CBrush BrushFromSettings(const NTZR::CVal& settings, bool keepPinMapFlag) {
  NTZR::CBrush brush(settings);
  // The working brush goes into parameters, updates and the recorded stroke, so the flag is
  // dropped here; IsPinMapEnabled reads it from the settings, which still hold it.
  if (!keepPinMapFlag) brush.Remove(kPinMapEnabled);
  return brush;
}

// A settings table without the flag counts as disabled, because the existence test runs before the
// typed getter.
bool IsPinMapEnabled(const NTZR::CVal& settings) {
  return settings.Exists(kPinMapEnabled) && settings.GetBoolByPath(kPinMapEnabled);
}

std::string EditPrimTypeName() {
  return NTZR::PrimTypeName(GetHostApp().GetEditMode().GetPrimType());
}

// The parameters of a local optimise or unfold under the brushes, for the
// edit mode's elements; firstBrush, when given, as the first stroke entry.
template <class TParams>
CRef BuildLocalSolveParams(const NTZR::CVal& settings, const NTZR::CBrush* firstBrush,
                           int iterations) {
  // The unique_ptr owns the table until release() hands it to the CRef, so an exception from one
  // of the Add calls does not leak it.
  auto parameters = std::make_unique<TParams>(NTZR::CVal::FLAG_ADD_DEFAULT);
  parameters->Add("ProcessUsingBrushes", NewVal(true));
  if (IsPinMapEnabled(settings)) parameters->Add("PinMapName", NewVal(std::string("Pin")));
  parameters->Add("PrimType", NewVal(EditPrimTypeName()));
  parameters->Add("Iterations", NewVal(iterations));
  // The brush pressure becomes the mix of the solve; it comes from the settings and therefore
  // stays the same over a stroke.
  parameters->Add("Mix", NewVal(settings.GetDoubleByPath("Pressure")));
  if (firstBrush != nullptr) parameters->AddBrushStroke(*firstBrush);
  return CRef(parameters.release());
}

}  // namespace

// One kind of the stroke protocol: where its settings are, which command
// replays it, how its parameters and its task are made and how its brush is
// placed.
struct CGLCanvas::SBrushStrokeKind {
  std::string settingsPath;
  int commandId;
  // Selects PlacePaintBrush instead of PlaceBrush when the stroke's brushes are positioned.
  bool paint;
  // The parameters; firstBrush, when given, as the first stroke entry.
  std::function<CRef(const NTZR::CVal& settings, const NTZR::CBrush* firstBrush)> buildParameters;
  // Called on the press alone; moves reach the running task as posted updates.
  std::function<CRef(const CRef& parameters)> makeTask;
};

// Projects the world origin to learn its window depth, then unprojects the pixel at that depth.
// The result lies on the plane through the origin parallel to the screen. SetProjection has to
// come first because Project and Unproject work from whatever matrices GL currently holds. The y
// argument counts down from the top of the canvas.
NTZR::CVector3 CGLCanvas::UnprojectAtOriginDepth(double x, double y) {
  SetProjection();
  const double depth = Project({0.0, 0.0, 0.0})[2];
  return Unproject(x, y, depth);
}

double CGLCanvas::GetOriginPixelWorldSize() { return GetPixelWorldSize({0.0, 0.0, 0.0}); }

// Turns a brush radius given as a fraction of the half width into world units. With a half width
// of 400 pixels and 0.005 world units per pixel the factor is 2, so a radius of 0.1 becomes 0.2.
double CGLCanvas::GetScreenToWorldFactor() { return GetHalfWidth() * GetOriginPixelWorldSize(); }

// Fills a column-major GL matrix that scales x and y and then moves the result to the pointer.
// Mouse y counts down while GL window y counts up, hence the flip: in a canvas 600 high, mouse y
// 150 gives 450. The translation fits a pixel space with its origin at the bottom left, such as
// SetOrthoProjection sets up.
void CGLCanvas::PointerOverlayMatrix(double scale, double clientHeight, double mouseX,
                                     double mouseY, double* matrix) {
  for (int i = 0; i < 16; ++i) matrix[i] = 0.0;
  matrix[0] = matrix[5] = scale;
  matrix[10] = 1.0;
  matrix[12] = mouseX;
  matrix[13] = clientHeight - mouseY;
  matrix[15] = 1.0;
}

// Takes a brush whose radius is still relative and leaves it in world units. Call it once per
// fresh copy of the settings, since a second call would scale the radius again.
void CGLCanvas::PlaceBrush(NTZR::CBrush& brush) {
  brush.RefCenter() = UnprojectAtOriginDepth(currentMouse[0], currentMouse[1]);
  brush.RefRadius() = brush.GetRadius() * GetScreenToWorldFactor();
}

// Describes the brush as a cone from the eye through the pointer: the centre and radius lie on the
// near plane (depth 0), the apex is the eye, and the height is the near-to-far length of the ray
// through the canvas corner. As in PlaceBrush, the incoming radius is relative, so 0.1 at a half
// width of 400 means 40 pixels.
void CGLCanvas::PlacePaintBrush(NTZR::CBrush& brush) {
  const double pixelRadius = brush.GetRadius() * GetHalfWidth();
  // Must precede the matrix read below, which would otherwise pick up the matrices of an earlier
  // draw.
  SetProjection();
  NTZR::CMatrix4 modelView;
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView.m);
  // GL's column-major array read row by row is the transpose; the inverse of
  // the transpose holds the eye's position at the same indices 12 to 14.
  bool singular = false;
  const NTZR::CMatrix4 inverse = modelView.Inverse(0.0, singular);
  const NTZR::CVector3 eye(inverse.m[12], inverse.m[13], inverse.m[14]);
  const NTZR::CVector3 nearOrigin = Unproject(0.0, 0.0, 0.0);
  brush.RefCenter() = Unproject(currentMouse[0], currentMouse[1], 0.0);
  // The world length of a one-pixel step on the near plane. That plane is parallel to the screen,
  // so the step measured at the corner holds for the pointer's pixel too.
  brush.RefRadius() = pixelRadius * (Unproject(1.0, 0.0, 0.0) - nearOrigin).Length();
  brush.Add("Height", NewVal((Unproject(0.0, 0.0, 1.0) - nearOrigin).Length()));
  brush.Add("Apex", NewVal(eye));
}

// Numbers the entries by the current table size, so the keys keep the order of the stroke: brush0,
// brush1 and so on, or 0, 1 with an empty prefix. The clone keeps the entry independent of the
// caller's brush.
void CGLCanvas::RecordBrush(const NTZR::CBrush& brush, const std::string& prefix) {
  const std::string key = prefix + std::to_string(brushStroke.GetTable().Size());
  brushStroke.Add(key, CRef(brush.Clone()));
}

// Phase 0 is the press, 2 the release, and other values are treated as a move. The press starts
// the task with its first brush, moves post further brushes to it, and the release ends it and
// echoes one command holding the whole stroke.
void CGLCanvas::RunBrushStroke(int phase, const SBrushStrokeKind& kind) {
  const NTZR::CVal& settings = BrushSettings(kind.settingsPath);
  if (phase == 2) {
    GestureTasks::PostEndDo();
    // No first brush is passed, because the recorded stroke added next already contains the
    // press's brush as brush0.
    CRef parameters = kind.buildParameters(settings, nullptr);
    parameters->Add("BrushStroke", CRef(brushStroke.Clone()));
    GestureTasks::EchoCommand(kind.commandId, *parameters);
    return;
  }
  NTZR::CBrush brush = BrushFromSettings(settings, false);
  if (kind.paint) {
    PlacePaintBrush(brush);
  } else {
    PlaceBrush(brush);
  }
  if (phase == 0) {
    // Cleared before RecordBrush runs below, so numbering restarts at brush0 and nothing of the
    // previous stroke is echoed.
    brushStroke = NTZR::CVal(NTZR::CVal::TYPE_TABLE);
    const CRef parameters = kind.buildParameters(settings, &brush);
    GestureTasks::PostGestureTask(kind.makeTask(parameters));
  } else {
    CRef data = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    data->Add("brush", CRef(brush.Clone()));
    GestureTasks::PostUpdate(data);
  }
  RecordBrush(brush, "brush");
}

void CGLCanvas::OptimizeBrushStroke(int phase) {
  const SBrushStrokeKind kind{"Vars.Brushes.Optimize", TZRID_CMD_OPTIMIZE, false,
                              [](const NTZR::CVal& settings, const NTZR::CBrush* firstBrush) {
                                CRef parameters = BuildLocalSolveParams<NTZR::CTaskOptimizeParams>(
                                    settings, firstBrush, 1);
                                parameters->Add("KeepMetric", NewVal(true));
                                parameters->Add("AngleDistanceMix", NewVal(1.0));
                                return parameters;
                              },
                              [](const CRef& parameters) {
                                // The task receives a clone, so it does not share the table built
                                // for the press.
                                return CRef(new NTZR::CTaskOptimize(CRef(parameters->Clone())));
                              }};
  RunBrushStroke(phase, kind);
}

void CGLCanvas::UnfoldBrushStroke(int phase) {
  const SBrushStrokeKind kind{"Vars.Brushes.Unfold", TZRID_CMD_UNFOLD, false,
                              [](const NTZR::CVal& settings, const NTZR::CBrush* firstBrush) {
                                // The iteration preference is read whenever parameters are built,
                                // so the press and the release each take its value at that moment.
                                return BuildLocalSolveParams<NTZR::CTaskUnfoldParams>(
                                    settings, firstBrush,
                                    AppTree().GetIntByPath("Prefs.UnfoldIte"));
                              },
                              [](const CRef& parameters) {
                                const std::unique_ptr<NTZR::CVal> copy(parameters->Clone());
                                return CRef(new NTZR::CTaskUnfold(*copy));
                              }};
  RunBrushStroke(phase, kind);
}

void CGLCanvas::PaintBrushStroke(int phase, std::string mapName) {
  // Copied to a local so that the lambda captures a plain value and not the canvas pointer.
  const bool in3D = is3D;
  const SBrushStrokeKind kind{
      "Vars.Brushes." + mapName, TZRID_CMD_PAINT_MAP, true,
      [in3D, mapName](const NTZR::CVal&, const NTZR::CBrush* firstBrush) {
        // The whole default table: the entries a stroke does not set are
        // echoed with their defaults too.
        CRef parameters = NTZR::CTaskPaintParams::BuildDefaults();
        parameters->Add(NTZR::CTaskPaintParams::kMapName, NewVal(mapName));
        parameters->Add(NTZR::CTaskPaintParams::kPaintMode, NewVal(1));
        if (firstBrush != nullptr) NTZR::NTaskParams::AddBrushStroke(*parameters, *firstBrush);
        // Added for the 3D canvas alone; on the UV canvas the entry keeps the value from
        // BuildDefaults.
        if (in3D) parameters->Add(NTZR::CTaskPaintParams::kUse3D, NewVal(true));
        parameters->Add(NTZR::CTaskPaintParams::kUseRayCast,
                        NewVal(AppTree().GetBoolByPath("Vars.Viewport.PaintRaycastEnabled")));
        parameters->Add(NTZR::CTaskPaintParams::kUseNormal,
                        NewVal(AppTree().GetBoolByPath("Vars.Viewport.PaintUseNormalEnabled")));
        return parameters;
      },
      [](const CRef& parameters) { return CRef(new NTZR::CTaskPaint(parameters)); }};
  RunBrushStroke(phase, kind);
}

// Differs from RunBrushStroke in that its brushes carry a transform matrix and the press has no
// brush of its own. A move is handled first and returns early; press and release share the
// parameter code below.
void CGLCanvas::DeformBrushStroke(const CEditMode& editMode, int phase) {
  const int toolMode = editMode.GetToolMode();
  const char* settingsName = toolMode == 10   ? "Spread"
                             : toolMode == 11 ? "Pinch"
                             : toolMode == 12 ? "Drag"
                                              : nullptr;
  // A tool without deform brush settings strokes with a plain brush.
  const NTZR::CBrush settings =
      settingsName != nullptr
          ? NTZR::CBrush(BrushSettings(std::string("Vars.Brushes.") + settingsName))
          : NTZR::CBrush(1.0, 1.0, NTZR::NewValOfType(NTZR::CVal::TYPE_NONE));

  if (phase == 1) {
    // The drag fields are reset on each move, so the matrix sent describes this step and not the
    // total since the press.
    dragScale = {1.0, 1.0};
    dragTranslation = {0.0, 0.0};
    dragRotation = 0.0;
    const NTZR::CVector3 under = UnprojectAtOriginDepth(currentMouse[0], currentMouse[1]);
    dragCenter = {under[0], under[1]};
    if (toolMode == 10) dragScale = {1.1, 1.1};
    if (toolMode == 11) dragScale = {0.9, 0.9};
    if (toolMode == 12) {
      // The y difference is taken the other way round because mouse y grows downwards: moving from
      // 200 to 190 is a step of +10 upwards.
      const NTZR::CVector2 step = GestureTasks::PixelStepInFrame(
          currentMouse[0] - previousMouse[0], previousMouse[1] - currentMouse[1], dragFrameAngle,
          editMode.GetAxisEnableMode());
      const NTZR::CVector3 world = PixelsToWorld(step.x, step.y);
      dragTranslation = {world[0], world[1]};
    }
    // A fresh copy per move, since PlaceBrush overwrites the relative radius with a world one.
    NTZR::CBrush brush(settings);
    PlaceBrush(brush);
    brush.Add("Value", NewVal(ComposeDragTransform().GetMatrix3()));
    CRef data = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    data->Add("Brush", CRef(brush.Clone()));
    GestureTasks::PostUpdate(data);
    RecordBrush(brush, "");
    return;
  }

  const std::string primTypeName = NTZR::PrimTypeName(editMode.GetPrimType());
  CRef parameters = GestureTasks::NewDeformParams(primTypeName);
  if (GetHostApp().HasSelection()) {
    parameters->Add(NTZR::CTaskDeformParams::kProcessSelection, NewVal(true));
  }
  // The last argument is true for the press, which starts the live task, and false for the
  // parameters echoed on release.
  GestureTasks::AddRealTimeOptimize(*parameters, primTypeName, phase == 0);
  if (IsPinMapEnabled(settings)) {
    parameters->Add(NTZR::CTaskDeformParams::kPinMapName, NewVal(std::string("Pin")));
  }
  if (phase == 0) {
    // The press records no brush: the stroke's brushes come with the moves.
    brushStroke = NTZR::CVal(NTZR::CVal::TYPE_TABLE);
    parameters->Add(NTZR::CTaskDeformParams::kBrushStroke, CRef(brushStroke.Clone()));
    GestureTasks::PostGestureTask(CRef(new NTZR::CTaskDeform(parameters)));
  } else if (phase == 2) {
    // By now the table holds the brushes of all recorded moves, so the echoed command carries the
    // complete stroke.
    parameters->Add(NTZR::CTaskDeformParams::kBrushStroke, CRef(brushStroke.Clone()));
    GestureTasks::EchoCommand(TZRID_CMD_DEFORM, *parameters);
    GestureTasks::PostEndDo();
  }
}
