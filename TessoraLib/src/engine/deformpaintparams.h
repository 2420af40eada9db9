#pragma once

#include "engine/ctask.h"
#include "engine/ctaskparams.h"

namespace NTZR {

// The deform task belongs to the editing code; its parameter class is needed
// earlier (by panels and commands), so this scope only carries the nested
// parameter class until the task class takes it over.
struct CTaskDeform {
  class CParams;
};

// The PostScript layout export: draws the UV layout of the document as an
// EPS file. Not undoable; the document is left as it is. Defined with the
// layout writer (io/postscriptexport.cpp).
class CTaskPSExport : public CTask {
 public:
  class CParams;

  // "Params" is the given table over the defaults; a null handle gives the
  // defaults. Throws the schema's errors for unknown or mistyped entries.
  explicit CTaskPSExport(CRef given);
  CTaskPSExport(const CTaskPSExport& other);
  ~CTaskPSExport() override;

  CVal* Clone() const override;
  // Writes the layout; failures become the result's "Error" entry.
  void Do(CTessora& lib) override;

  const CVal& GetParams() const;
};

// Parameters of the deform task: a transform, brush strokes, a grid, a
// proportional fall-off, and an optimisation that may follow ("Optimize",
// declared with the whole optimise schema but taken over as given).
class CTaskDeform::CParams : public CTaskParams<CTaskDeform::CParams> {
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

// Parameters of the PostScript layout export; every entry has a default.
class CTaskPSExport::CParams : public CTaskParams<CTaskPSExport::CParams> {
 public:
  using CTaskParams::CTaskParams;

  static constexpr char kFilePath[] = "FilePath";
  static constexpr char kFlags[] = "Flags";
  static constexpr char kCropBox[] = "CropBox";
  static constexpr char kSizeX[] = "SizeX";
  static constexpr char kSizeY[] = "SizeY";
  static constexpr char kOffset[] = "Offset";
  static constexpr char kWidthInside[] = "WidthInside";
  static constexpr char kColFrontier[] = "ColFrontier";

  // The PostScript export schema in its fixed order, newly built on every call.
  static CRef BuildDefaults();
};

}  // namespace NTZR
