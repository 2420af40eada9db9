// The select task's automatic seams: the step list built from "Auto", run
// over a working copy of the selection, and the cut edges translated back to
// the document.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/selectparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/ndatamap.h"
#include "mesh/ngeomtools_groups.h"
#include "select/autoseampipeline.h"
#include "select/csegstep.h"
#include "select/cserialsegment.h"
#include "select/ctaskselect.h"
#include "value/cprogress.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR {

namespace {

constexpr const char* kPolyIDToParent = "CreationInfo.PolyIDToParentPolyIDs";
constexpr std::uint32_t kNotASide = 0xFFFFFFFFu;
constexpr const char* kLogLevel = "Auto.LogLevel";

// At "Auto.LogLevel" 2 or more the time each step took goes to the log as
// one text, a line per step, after the run.
void SendStepTimings(const CSerialSegment& runner, CMultiMeshUV& work, const CVal& params) {
  if (!params.Exists(kLogLevel) || params.GetIntByPath(kLogLevel) < 2) return;
  std::string text;
  for (const std::unique_ptr<CSegStep>& step : runner.GetSteps()) text += step->PrintTiming();
  if (!text.empty()) SendSeamLog(work, text);
}

// Working edges -> document edges through (polygon, side), which the
// extraction keeps; each document edge once, in first-met order.
std::vector<std::uint32_t> ToDocumentEdges(const CMultiMeshUV& work,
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
  return ToDocumentEdges(work, cut);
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
