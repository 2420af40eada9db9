#include "select/autoseampipeline.h"

#include <memory>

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
  if (params.IsEnabled("Auto.GussetCutter")) add(std::make_unique<CSegStepGusset>());

  const int mode =
      params.Exists("Auto.FlatteningMode") ? params.GetIntByPath("Auto.FlatteningMode") : 0;
  if (params.IsEnabled("Auto.StretchLimiter")) {
    // Split and slit the islands that flatten badly until all pass.
    add(std::make_unique<CSegStepPipeCutter>());
    add(std::make_unique<CSegStepUnfold>(mode, false));
    add(std::make_unique<CSegStepSplit>());
    add(std::make_unique<CSegStepPipeCutter>());
    add(std::make_unique<CSegStepUnfold>(mode, false));
    add(std::make_unique<CSegStepGusset>());
    add(std::make_unique<CSegStepJump>(-6, 20, false));
  }
  if (params.IsEnabled("Auto.SkeletonUnoverlap")) {
    // Cut the overlapping parts off until no island overlaps itself.
    add(std::make_unique<CSegStepPipeCutter>());
    add(std::make_unique<CSegStepUnfold>(mode, true));
    add(std::make_unique<CSegStepOverlapState>());
    add(std::make_unique<CSegStepSkeletonUnoverlap>(0));
    add(std::make_unique<CSegStepJump>(-4, 10, true));
  }
  if (params.IsEnabled("Auto.ReWeld.Threshold")) {
    add(std::make_unique<CSegStepUnfold>(mode, false));
    add(std::make_unique<CSegStepReWelder>(20));
  }
}

}  // namespace NTZR
