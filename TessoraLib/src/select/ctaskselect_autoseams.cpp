// The select task's automatic seams: the step list built from "Auto", run
// over a working copy of the selection, and the cut edges translated back to
// the document.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "engine/selectparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ndatamap.h"
#include "select/autoseampipeline.h"
#include "select/autoseamutilities.h"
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

// The islands that the stretch control's cuts left overlapping themselves
// (the Overlap State step's verdict, 2 on a polygon): a warning names how
// many, so that a layout that may still fold does not pass for a sound one.
// They are islands of the working copy, without ids the user can find, and
// the guarded unfold of the document may yet lay them out without overlap;
// so the warning points to the unfold, which names those that still fold.
void WarnOfIslandsStillOverlapping(const CSerialSegment& runner, CMultiMeshUV& work,
                                   const CVal& params) {
  if (!params.IsEnabled("Auto.StretchLimiter")) return;
  const std::vector<int>& flags = runner.OverlapFlags;
  std::uint32_t overlapping = 0;
  for (std::uint32_t i = 0; i < work.GetIslandsNB(); ++i) {
    const CSubMesh& island = work.GetIsland(i);
    for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
      const std::uint32_t id = island.GetPoly(p).GetID();
      if (id < flags.size() && flags[id] == 2) {
        ++overlapping;
        break;
      }
    }
  }
  if (overlapping == 0) return;
  if (CTessora* lib = CAutoTools::FindLibrary(work.GetIsland(0))) {
    const bool one = overlapping == 1;
    lib->SendMessage(
        "Stretch Control: " + std::to_string(overlapping) +
            (one ? " island still overlaps itself" : " islands still overlap themselves") +
            " after its cuts; the unfold names any island it cannot lay out without overlap.",
        CTessora::MESSAGE_WARNING);
  }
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
  WarnOfIslandsStillOverlapping(runner, work, params);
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
