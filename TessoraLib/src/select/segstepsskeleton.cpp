#include "select/segstepsskeleton.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ngeomtools_groups.h"
#include "platform/textformat.h"
#include "select/autoseamparams.h"
#include "select/cpolygroupsmoother.h"
#include "select/cserialsegment.h"
#include "select/cskeleton.h"
#include "select/extremityfinder.h"
#include "select/meshcontraction.h"
#include "select/seamnetwork.h"
#include "select/skeletonextraction.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace NTZR {

namespace {

using NGeomTools::IdGroups;

// The step's progress once the island is contracted, and once its skeleton is
// cut into groups; the seam network fills the rest.
constexpr double kContracted = 0.3;
constexpr double kSegmented = 0.6;
constexpr double kNetworkSpan = 0.4;
// The deficit window of the extremities that the seam network joins.
constexpr double kTipDeficitMin = 0.5;
constexpr double kTipDeficitMax = 1.0;
// The network's costs: loops through the tips, creases and the symmetry line
// made cheaper.
constexpr double kNetworkLoopFactor = 0.3;
constexpr double kNetworkSharpFactor = 0.9;
constexpr double kNetworkSymPlaneFactor = 0.9;
// From this many finished passes on, SkeletonGroup cuts at coarser levels.
constexpr int kPassesBeforeCoarser = 7;
constexpr int kCoarserLevelFactor = 3;

// The smoothing passes asked for, or nothing when smoothing is off.
std::optional<int> ReadSmoothPasses(const CVal& params, std::string_view path) {
  if (!params.IsEnabled(path)) return std::nullopt;
  return params.GetIntByPath(path);
}

// The group counts are the pipeline's second log level.
void LogGroupCount(CSubMesh& island, const CVal& params, std::string_view format,
                   std::size_t count) {
  if (ReadParamOr(params, "Auto.LogLevel", 0) <= 1) return;
  SendSeamLog(island.GetMultiMesh(), FormatText(format, {static_cast<int>(count)}));
}

// Which skeleton segments a step cuts apart, and how their outlines are
// smoothed.
struct SSegmentCut {
  std::vector<int> Levels;
  int Type = 0;
  bool FromRoot = false;
  std::optional<int> SmoothPasses;
};

// Contracts the island into contraction (progress 0 to kContracted); false when
// the contraction failed or was cancelled.
bool ContractIsland(const CSubMesh& island, CProgress& progress,
                    CAutoTools::SContraction& contraction) {
  contraction.Tolerance = 1e-6;
  if (!CAutoTools::ContractMesh(contraction, island, progress.SubProgress(kContracted), -1)) {
    return false;
  }
  progress.SetValue(kContracted);
  return true;
}

// The island's skeleton from its contraction (progress up to kSegmented);
// false on a cancel during the collapses.
bool ExtractIslandSkeleton(const CSubMesh& island, CProgress& progress,
                           const CAutoTools::SContraction& contraction,
                           CAutoTools::CSkeleton& skeleton) {
  CMultiMeshUV skeletonMesh(nullptr);
  std::vector<std::vector<std::uint32_t>> borders;
  if (!CAutoTools::ExtractSkeleton(island, progress.SubProgress(kSegmented - kContracted),
                                   contraction, skeletonMesh, borders)) {
    return false;
  }
  skeleton.Mesh.Assign(skeletonMesh);
  skeleton.NodeBorders = std::move(borders);
  return true;
}

// The island's polygons in the groups that the segment borders of every level
// of the cut enclose, smoothed when the cut asks; the counts are logged.
IdGroups CutIntoSegmentGroups(CSubMesh& island, const CAutoTools::CSkeleton& skeleton,
                              const SSegmentCut& cut, const CVal& params) {
  std::unordered_set<std::uint32_t> borders;
  for (const int level : cut.Levels) {
    const std::vector<std::uint32_t> edges = cut.FromRoot
                                                 ? skeleton.CutByLevelFromRoot(level, cut.Type)
                                                 : skeleton.CutByLevelFromEnds(level, cut.Type);
    for (const std::uint32_t e : edges) borders.insert(island.GetEdge(e).GetID());
  }
  std::unordered_set<std::uint32_t> polys;
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) polys.insert(island.GetPoly(p).GetID());
  IdGroups groups;
  NGeomTools::GetPolyGroupsWithin(island.GetMultiMesh(), std::move(polys), borders, groups);
  LogGroupCount(island, params, "groups          : %d", groups.size());

  if (cut.SmoothPasses) {
    CPolyGroupSmoother smoother;
    for (int pass = 0; pass < *cut.SmoothPasses; ++pass) {
      if (smoother.SmoothPass(island, groups) == 0) break;
    }
    LogGroupCount(island, params, "groups smoothed : %d", groups.size());
  }
  return groups;
}

// Appends to seams a seam network joining the island's extremities on its
// contracted shape, crossing none of the seams already there. Fewer than two
// extremities give nothing to join.
void AppendExtremityNetwork(const CSubMesh& island, CProgress& progress,
                            const CAutoTools::SContraction& contraction,
                            const std::string& protectMapName, std::vector<std::uint32_t>& seams) {
  std::vector<std::uint32_t> tips;
  CAutoTools::FindExtremitySubIDs(contraction, island, kTipDeficitMin, kTipDeficitMax, tips, true);
  if (tips.size() < 2) return;
  const CAutoTools::SNetworkParams network{.LoopFactor = kNetworkLoopFactor,
                                           .SharpFactor = kNetworkSharpFactor,
                                           .SymPlaneFactor = kNetworkSymPlaneFactor,
                                           .ForbiddenEdges = seams,
                                           .PreferredEdges = {}};
  std::vector<std::uint32_t> edges;
  CAutoTools::FindNetwork(island, progress.SubProgress(kNetworkSpan), tips, edges, network,
                          protectMapName);
  seams.insert(seams.end(), edges.begin(), edges.end());
}

bool IsOverlapping(const std::vector<int>& overlapFlags, std::uint32_t poly) {
  return poly < overlapFlags.size() && overlapFlags[poly] == 2;
}

}  // namespace

// ---- Ske ----------------------------------------------------------------------

CSegStepSkeleton::CSegStepSkeleton() : CSegStep("Ske", true) {}

std::vector<std::uint32_t> CSegStepSkeleton::Action(CSubMesh& island, CProgress& progress,
                                                    CVal& params) {
  progress.SetValue(0.0);
  // Every parameter is read before the long work, so that one of the wrong
  // type fails at once.
  const std::string protectMapName = ReadParamOr(params, "ProtectMapName", std::string());
  SSegmentCut cut;
  if (params.Exists("Auto.Skeleton.SegLevels")) {
    cut.Levels = params.GetIntsByPath("Auto.Skeleton.SegLevels");
  }
  cut.Type = ReadParamOr(params, "Auto.Skeleton.InternalType", 0);
  cut.FromRoot = params.IsEnabled("Auto.Skeleton.FromRoot");
  cut.SmoothPasses = ReadSmoothPasses(params, "Auto.Skeleton.Smooth");
  const bool open = params.IsEnabled("Auto.Open");
  // Neither levels nor extremities: the contraction would serve nothing.
  if (cut.Levels.empty() && !open) return {};

  CAutoTools::SContraction contraction;
  if (!ContractIsland(island, progress, contraction)) return {};
  std::vector<std::uint32_t> seams;
  if (!cut.Levels.empty()) {
    CAutoTools::CSkeleton skeleton;
    if (!ExtractIslandSkeleton(island, progress, contraction, skeleton)) return {};
    seams = GetSeamsBetweenGroups(island, CutIntoSegmentGroups(island, skeleton, cut, params));
  }
  progress.SetValue(kSegmented);
  if (open) AppendExtremityNetwork(island, progress, contraction, protectMapName, seams);
  progress.SetValue(1.0);
  return seams;
}

// ---- SkeletonGroup --------------------------------------------------------------

CSegStepSkeletonUnoverlap::CSegStepSkeletonUnoverlap(int level)
    : CSegStep("SkeletonGroup", true), m_level(level) {}

bool CSegStepSkeletonUnoverlap::IsApplicable(CSubMesh& island) { return HasOverlapPending(island); }

std::vector<std::uint32_t> CSegStepSkeletonUnoverlap::Action(CSubMesh& island, CProgress& progress,
                                                             CVal& params) {
  progress.SetValue(0.0);
  SSegmentCut cut;
  int level = m_level != 0 ? m_level : ReadParamOr(params, "Auto.SkeletonUnoverlap.SegLevel", 0);
  int defaultType = 0;
  // An island still overlapping after this many passes needs larger pieces.
  if (GetRunCount() > kPassesBeforeCoarser) {
    defaultType = 1;
    level *= kCoarserLevelFactor;
  }
  if (level == 0) return {};
  cut.Levels = {level};
  cut.Type = ReadParamOr(params, "Auto.SkeletonUnoverlap.InternalType", defaultType);
  cut.FromRoot = params.IsEnabled("Auto.SkeletonUnoverlap.FromRoot");
  cut.SmoothPasses = ReadSmoothPasses(params, "Auto.SkeletonUnoverlap.Smooth");
  const std::vector<int>& overlapFlags = Owner().OverlapFlags;
  // Only groups holding an overlapping polygon are cut out: without one there
  // is nothing to cut, and the contraction would serve nothing.
  bool overlaps = false;
  for (std::uint32_t p = 0; p < island.GetPolysNB() && !overlaps; ++p) {
    overlaps = IsOverlapping(overlapFlags, island.GetPoly(p).GetID());
  }
  if (!overlaps) return {};

  CAutoTools::SContraction contraction;
  if (!ContractIsland(island, progress, contraction)) return {};
  CAutoTools::CSkeleton skeleton;
  if (!ExtractIslandSkeleton(island, progress, contraction, skeleton)) return {};
  progress.SetValue(kSegmented);
  IdGroups overlapping;
  for (std::vector<std::uint32_t>& group : CutIntoSegmentGroups(island, skeleton, cut, params)) {
    if (std::ranges::any_of(group,
                            [&](std::uint32_t id) { return IsOverlapping(overlapFlags, id); })) {
      overlapping.push_back(std::move(group));
    }
  }
  LogGroupCount(island, params, "groups overlaps : %d", overlapping.size());
  progress.SetValue(1.0);
  return GetSeamsBetweenGroups(island, overlapping);
}

}  // namespace NTZR
