#pragma once

#include "value/ctaskparams.h"

namespace NTZR {

// Parameters of the deform task: a transform, brush strokes, a grid, a
// proportional fall-off, and an optimisation that may follow ("Optimize",
// declared with the whole optimise schema but taken over as given). The
// deform task (edit/ctaskdeform.h) names it CTaskDeform::CParams; it lives
// here because panels and commands need it below the editing code.
class CTaskDeformParams : public CTaskParams<CTaskDeformParams> {
 public:
  using CTaskParams::CTaskParams;

  // The keys, shared by the builder, the deform task and the panels.
  static constexpr char kPrimType[] = "PrimType";
  static constexpr char kApplyOptimizeOnUpdate[] = "ApplyOptimizeOnUpdate";
  static constexpr char kElasticMode[] = "ElasticMode";
  static constexpr char kCenterMode[] = "CenterMode";
  static constexpr char kProportionalFallOffDistance[] = "Proportional.FallOffDistance";
  static constexpr char kProportionalFallOffProfileType[] = "Proportional.FallOffProfileType";
  static constexpr char kGeometrical[] = "Geometrical";
  static constexpr char kPinMapName[] = "PinMapName";
  static constexpr char kBrushStroke[] = "BrushStroke";
  static constexpr char kTransform[] = "Transform";
  static constexpr char kIDs[] = "IDs";
  static constexpr char kGridSize[] = "GridSize";
  static constexpr char kGridOffset[] = "GridOffset";
  static constexpr char kProcessSelection[] = "ProcessSelection";
  static constexpr char kAxisPosition[] = "AxisPosition";
  static constexpr char kOptimize[] = "Optimize";

  // The deform schema in its fixed order, newly built on every call.
  static CRef BuildDefaults();
};

// Parameters of the paint task: a paint mode, brush strokes, occlusion, the
// target map and the use of 3D positions, normals and ray casts.
class CTaskPaintParams : public CTaskParams<CTaskPaintParams> {
 public:
  using CTaskParams::CTaskParams;

  static constexpr char kPaintMode[] = "PaintMode";
  static constexpr char kBrushStroke[] = "BrushStroke";
  static constexpr char kOcclusion[] = "Occlusion";
  static constexpr char kMapName[] = "MapName";
  static constexpr char kUse3D[] = "Use3D";
  static constexpr char kUseNormal[] = "UseNormal";
  static constexpr char kUseRayCast[] = "UseRayCast";

  // The paint schema in its fixed order, newly built on every call.
  static CRef BuildDefaults();
};

}  // namespace NTZR
