/*
 * Three pipeline steps that propose edges to cut in order to simplify an island's topology.
 * IsApplicable picks the islands, Action returns the edges found, and NextStep, overridden by the
 * disk cutter alone, chooses the step that follows. The searches themselves are in CHandleCutter,
 * CutPipes and FindDiskCut; this code prepares their settings and, for pipes, the symmetry-plane
 * chains that have to be cut.
 */
#include "select/segstepscutters.h"

#include <string>

#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ngeomtools_groups.h"
#include "select/autoseamparams.h"
#include "select/chandlecutter.h"
#include "select/diskcutter.h"
#include "select/pipecutter.h"
#include "value/cprogress.h"
#include "value/cval.h"
#include "value/primtypes.h"

namespace NTZR {

namespace {

// The plane edges of island split into chains, all but the longest (most
// edges, the first of equal ones) laid end to end, chain by chain.
std::vector<std::uint32_t> CollectForcedPlaneCuts(const CSubMesh& island) {
  std::vector<std::uint32_t> planeEdges;
  island.CollectEdgeSubIDsWithProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE, planeEdges, true);
  NGeomTools::IdGroups chains;
  NGeomTools::GetEdgeChains(island, planeEdges, chains);
  // Chains of 3, 5 and 5 edges keep chain 1 whole and return chain 0 followed by chain 2. With no
  // chain or a single one the result is empty.
  std::size_t longest = 0;
  for (std::size_t k = 1; k < chains.size(); ++k) {
    if (chains[k].size() > chains[longest].size()) longest = k;
  }
  std::vector<std::uint32_t> forced;
  for (std::size_t k = 0; k < chains.size(); ++k) {
    if (k != longest) forced.insert(forced.end(), chains[k].begin(), chains[k].end());
  }
  return forced;
}

}  // namespace

CSegStepHandleCutter::CSegStepHandleCutter() : CSegStep("Handle cutter", true) {}

std::vector<std::uint32_t> CSegStepHandleCutter::Action(CSubMesh& island, CProgress& progress,
                                                        CVal& params) {
  progress.SetValue(0.0);
  CAutoTools::CHandleCutter cutter;
  std::vector<std::uint32_t> cut = cutter.Run(island, params);
  progress.SetValue(1.0);
  return cut;
}

CSegStepPipeCutter::CSegStepPipeCutter() : CSegStep("Pipe cutter", true) {}

bool CSegStepPipeCutter::IsApplicable(CSubMesh& island) {
  // The second test also lets in an island with fewer than two openings, as long as it has an edge
  // on the symmetry plane.
  return island.GetOpeningEdgeSubIDs().size() >= 2 ||
         island.CountWithProperty(PRIMTYPE_EDGE, CEdgeUV::PROPERTY_SYM_ON_PLANE) > 0;
}

std::vector<std::uint32_t> CSegStepPipeCutter::Action(CSubMesh& island, CProgress& progress,
                                                      CVal& params) {
  progress.SetValue(0.0);
  const std::string protectMap = ReadParamOr(params, "ProtectMapName", std::string());
  std::vector<std::uint32_t> cut = CollectForcedPlaneCuts(island);
  CAutoTools::SNetworkParams network;
  network.LoopFactor = 0.3;
  network.SharpFactor = 0.9;
  network.SymPlaneFactor = 0.9;
  // The forced cuts go in as extra seeds, so they are collected before this call and the joins
  // appended only after it.
  const std::vector<std::uint32_t> joins =
      CAutoTools::CutPipes(island, network, protectMap, cut, false, true, true);
  cut.insert(cut.end(), joins.begin(), joins.end());
  progress.SetValue(1.0);
  return cut;
}

CSegStepDiskCutter::CSegStepDiskCutter() : CSegStep("Disk cutter", true) {}

bool CSegStepDiskCutter::IsApplicable(CSubMesh& island) {
  return !CAutoTools::MeasureTopology(island).IsOpenDisk();
}

std::vector<std::uint32_t> CSegStepDiskCutter::Action(CSubMesh& island, CProgress& progress,
                                                      CVal& params) {
  progress.SetValue(0.0);
  std::vector<std::uint32_t> cut =
      CAutoTools::FindDiskCut(island, ReadParamOr(params, "ProtectMapName", std::string()));
  progress.SetValue(1.0);
  return cut;
}

int CSegStepDiskCutter::NextStep(int current) {
  // The run count includes the pass just made: while edges are cut, counts 1 to 3 stay on this
  // step and count 4 moves on. A pass that cuts nothing moves on at once.
  return GetEdges() > 0 && GetRunCount() < kMaxPasses ? current : current + 1;
}

}  // namespace NTZR
