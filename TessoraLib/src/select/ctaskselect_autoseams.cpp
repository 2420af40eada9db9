// The select task's automatic seams: the step list built from "Auto", run
// over a working copy of the selection, and the cut edges translated back to
// the document.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/selectparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/ndatamap.h"
#include "select/autoseampipeline.h"
#include "select/csegstep.h"
#include "select/cserialsegment.h"
#include "select/ctaskselect.h"
#include "value/cprogress.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR {

namespace {

constexpr const char* kLogLevel = "Auto.LogLevel";

// At "Auto.LogLevel" 2 or more the time each step took goes to the log as
// one text, a line per step, after the run.
void SendStepTimings(const CSerialSegment& runner, CMultiMeshUV& work, const CVal& params) {
  if (!params.Exists(kLogLevel) || params.GetIntByPath(kLogLevel) < 2) return;
  std::string text;
  for (const std::unique_ptr<CSegStep>& step : runner.GetSteps()) {
    text += step->PrintTiming();
    // A summary ends without a line break; the next step starts its own line.
    if (text.back() != '\n') text += '\n';
  }
  if (!text.empty()) SendSeamLog(work, text);
}

}  // namespace

std::vector<std::uint32_t> CTaskSelect::AutoSeams(CMultiMeshUV& work, CProgress& progress,
                                                  CVal& params) {
  CSerialSegment runner;
  NDataMap::MoveAllToIslands(work);
  std::vector<CVector3> positions;
  AddAutoSeamSteps(runner, params, positions);
  std::unordered_set<std::uint32_t> cut;
  runner.Run(cut, work, progress, params);
  SendStepTimings(runner, work, params);
  return ToDocumentEdgeIDs(work, cut);
}

std::vector<std::uint32_t> CTaskSelect::SelectAutoSeams(CProgress& progress, CMultiMeshUV& mesh,
                                                        CTaskSelectParams& params) {
  progress.SetValue(0.0);
  std::vector<std::string> maps;
  if (params.Exists("ProtectMapName")) maps.push_back(params.GetStringByPath("ProtectMapName"));
  const CRef work = mesh.ExtractMultiMesh(progress.SubProgress(0.1), params.GetWorkingSetPrimType(),
                                          params.IsEnabled("FilterIslandSelected"),
                                          params.IsEnabled("FilterIslandVisible"),
                                          CMultiMeshUV::CREATE_SYM_HALF, maps);
  progress.SetValue(0.1);
  std::vector<std::uint32_t> edges =
      AutoSeams(static_cast<CMultiMeshUV&>(*work), progress.SubProgress(0.9), params);
  progress.SetValue(1.0);
  return edges;
}

}  // namespace NTZR
