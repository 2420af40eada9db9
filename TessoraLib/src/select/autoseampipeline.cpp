#include "select/autoseampipeline.h"

#include <memory>

#include "select/cserialsegment.h"
#include "select/segstepsflow.h"
#include "select/segstepsgeometric.h"
#include "select/segstepsmosaic.h"
#include "value/cval.h"

namespace NTZR {

// The steps in pipeline order, each only when its key is on. The jump
// offsets are relative, so the blocks work whatever precedes them.
void AddAutoSeamSteps(CSerialSegment& runner, const CVal& params,
                      std::vector<CVector3>& positions) {
  const bool smooth = params.IsEnabled("Auto.Smooth");
  if (smooth) runner.AddStep(std::make_unique<CSegStepSmooth>(CSegStepSmooth::kRecord, &positions));
  if (params.IsEnabled("Auto.SharpEdges.AngleMin"))
    runner.AddStep(std::make_unique<CSegStepSimpleAngle>());
  if (params.IsEnabled("Auto.Box")) runner.AddStep(std::make_unique<CSegStepBox>());
  if (params.IsEnabled("Auto.QuasiDevelopable")) runner.AddStep(std::make_unique<CSegStepMosaic>());
  if (smooth)
    runner.AddStep(std::make_unique<CSegStepSmooth>(CSegStepSmooth::kRestore, &positions));
  if (params.IsEnabled("Auto.GussetCutter")) runner.AddStep(std::make_unique<CSegStepGusset>());
}

}  // namespace NTZR
