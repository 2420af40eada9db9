#include "select/autoseampipeline.h"

#include <memory>
#include <unordered_set>

#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/ngeomtools_groups.h"
#include "select/autoseamparams.h"
#include "select/csegsteprewelder.h"
#include "select/csegstepunfold.h"
#include "select/cserialsegment.h"
#include "select/segstepscutters.h"
#include "select/segstepsflow.h"
#include "select/segstepsgeometric.h"
#include "select/segstepsmosaic.h"
#include "select/segstepsskeleton.h"
#include "value/cval.h"

namespace NTZR {

namespace {

constexpr const char* kPolyIDToParent = "CreationInfo.PolyIDToParentPolyIDs";
constexpr std::uint32_t kNotASide = 0xFFFFFFFFu;
// The mosaic's charts are meant to flatten almost without stretch; its
// developability test looks at normals only, so the layout itself decides.
constexpr double kMosaicL2Limit = 1.15;

}  // namespace

// The jump offsets are relative, so the blocks work whatever precedes them.
void AddAutoSeamSteps(CSerialSegment& runner, const CVal& params,
                      std::vector<CVector3>& positions) {
  const auto add = [&runner](auto step) { runner.AddStep(std::move(step)); };
  const bool smooth = params.IsEnabled("Auto.Smooth");
  if (smooth) add(std::make_unique<CSegStepSmooth>(CSegStepSmooth::kRecord, &positions));
  if (params.IsEnabled("Auto.SharpEdges.AngleMin")) add(std::make_unique<CSegStepSimpleAngle>());
  if (params.IsEnabled("Auto.Skeleton")) add(std::make_unique<CSegStepSkeleton>());
  if (params.IsEnabled("Auto.Box")) add(std::make_unique<CSegStepBox>());
  if (params.IsEnabled("Auto.QuasiDevelopable")) add(std::make_unique<CSegStepMosaic>());
  if (smooth) add(std::make_unique<CSegStepSmooth>(CSegStepSmooth::kRestore, &positions));
  if (params.IsEnabled("Auto.HandleCutter")) add(std::make_unique<CSegStepHandleCutter>());
  if (params.IsEnabled("Auto.PipesCutter")) add(std::make_unique<CSegStepPipeCutter>());
  const bool gusset = params.IsEnabled("Auto.GussetCutter");
  const bool stretchBlock = params.IsEnabled("Auto.StretchLimiter");
  const bool overlapBlock = params.IsEnabled("Auto.SkeletonUnoverlap");
  const bool reWeldBlock = params.IsEnabled("Auto.ReWeld.Threshold");
  // The unfolding steps below need disks, whatever the cutters above left.
  // A request that asks for no seam step (smoothing alone) selects nothing.
  const bool seamStepAbove = runner.GetSteps().size() > (smooth ? 2u : 0u);
  const bool anyStep = seamStepAbove || gusset || stretchBlock || overlapBlock || reWeldBlock;
  if (anyStep) add(std::make_unique<CSegStepDiskCutter>());
  if (gusset) add(std::make_unique<CSegStepGusset>());

  const int mode = ReadParamOr(params, "Auto.FlatteningMode", 0);
  const double l2Limit = params.IsEnabled("Auto.QuasiDevelopable") ? kMosaicL2Limit : 0.0;
  if (stretchBlock) {
    // Split and slit the islands that flatten badly until all pass.
    add(std::make_unique<CSegStepPipeCutter>());
    add(std::make_unique<CSegStepUnfold>(mode, false, l2Limit));
    add(std::make_unique<CSegStepSplit>());
    add(std::make_unique<CSegStepPipeCutter>());
    add(std::make_unique<CSegStepUnfold>(mode, false, l2Limit));
    add(std::make_unique<CSegStepGusset>());
    add(std::make_unique<CSegStepJump>(-6, 20, false));
  } else if (l2Limit > 0.0) {
    // Halve the mosaic's charts that still flatten past the limit.
    add(std::make_unique<CSegStepMosaicCheck>(mode, l2Limit));
    add(std::make_unique<CSegStepSplit>());
    add(std::make_unique<CSegStepJump>(-2, 20, false));
  }
  if (overlapBlock) {
    // Cut the overlapping parts off until no island overlaps itself.
    add(std::make_unique<CSegStepPipeCutter>());
    add(std::make_unique<CSegStepUnfold>(mode, true));
    add(std::make_unique<CSegStepOverlapState>());
    add(std::make_unique<CSegStepSkeletonUnoverlap>(0));
    add(std::make_unique<CSegStepJump>(-4, 10, true));
  }
  if (reWeldBlock) {
    add(std::make_unique<CSegStepUnfold>(mode, false));
    add(std::make_unique<CSegStepReWelder>(20));
  }
  // What is handed over must unfold: the re-welder may have closed a handle.
  if (anyStep) add(std::make_unique<CSegStepDiskCutter>());
}

std::vector<std::uint32_t> ToDocumentEdgeIDs(const CMultiMeshUV& work,
                                             const std::unordered_set<std::uint32_t>& cut) {
  const std::vector<int> parentPoly = work.GetIntsByPath(kPolyIDToParent);
  const CMultiMeshUV& document = work.GetParentOwner<CMultiMeshUV>();
  const std::vector<std::uint32_t> sides = NGeomTools::EdgesToPolyCorners(work, cut);
  std::vector<std::uint32_t> edges;
  std::unordered_set<std::uint32_t> seen;
  for (std::size_t i = 0; i + 1 < sides.size(); i += 2) {
    // A polygon diagonal is never cut, so it is no seam of the document.
    if (sides[i + 1] == kNotASide) continue;
    const CPolyUV& poly = document.GetPoly(static_cast<std::uint32_t>(parentPoly[sides[i]]));
    const std::uint32_t edge = poly.GetEdgeID(sides[i + 1]);
    if (seen.insert(edge).second) edges.push_back(edge);
  }
  return edges;
}

}  // namespace NTZR
