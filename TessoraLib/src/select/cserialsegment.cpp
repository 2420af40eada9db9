/*
 * Drives an ordered list of steps over a mesh's islands in passes. A pass gathers edge proposals
 * from the applicable islands and cuts them together, after which the step names the index to run
 * next. Two per-polygon flag arrays, zeroed when a run starts, are the shared state from which
 * progress is computed. Steps have to be added before Run, which otherwise only clears its
 * outputs.
 */
#include "select/cserialsegment.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "select/csegstep.h"
#include "select/cutweldcarryingmaps.h"
#include "value/cprogress.h"

namespace NTZR {

namespace {

// Entries of 0 and 2 count in the divisor alike: {1, 2, 0, 1} gives 0.5.
double ShareOfOnes(const std::vector<int>& flags) {
  if (flags.empty()) return 0.0;
  const auto ones = std::count(flags.begin(), flags.end(), 1);
  return static_cast<double>(ones) / static_cast<double>(flags.size());
}

}  // namespace

CSerialSegment::~CSerialSegment() = default;

void CSerialSegment::AddStep(std::unique_ptr<CSegStep> step) {
  // The owner must be set before the move, which leaves step null.
  step->SetOwner(this);
  m_steps.push_back(std::move(step));
}

double CSerialSegment::GetQualityRatio() const { return ShareOfOnes(QualityFlags); }

double CSerialSegment::GetOverlapRatio() const { return ShareOfOnes(OverlapFlags); }

std::unordered_set<std::uint32_t>& CSerialSegment::Run(std::unordered_set<std::uint32_t>& cutEdges,
                                                       CMultiMeshUV& mesh, CProgress& progress,
                                                       CVal& params) {
  progress.SetValue(0.0);
  QualityFlags.assign(mesh.GetPolysNB(), 0);
  OverlapFlags.assign(mesh.GetPolysNB(), 0);
  cutEdges.clear();
  if (!m_steps.empty()) {
    CTessora& lib = GetParentOfType<CTessora>(mesh);
    int i = 0;
    do {
      CSegStep& step = *m_steps[static_cast<std::size_t>(i)];
      lib.GetState().SetStatusText(step.GetName() + " " + std::to_string(mesh.GetIslandsNB()) +
                                   " isl");
      const std::vector<std::uint32_t> proposed = RunPass(step, mesh, params, cutEdges);
      i = step.NextStep(i);
      // Added after the pass, since BeginPass receives the same set and may renumber it; the
      // cancel check comes later still, so the last cut is recorded.
      cutEdges.insert(proposed.begin(), proposed.end());
      const double finished = (GetQualityRatio() + GetOverlapRatio()) * 0.5;
      if (finished > progress.GetValue()) progress.SetValue(finished);
      if (lib.IsCancelled()) break;
    } while (static_cast<std::uint32_t>(i) < m_steps.size());
  }
  progress.SetValue(1.0);
  return cutEdges;
}

std::vector<std::uint32_t> CSerialSegment::RunPass(CSegStep& step, CMultiMeshUV& mesh, CVal& params,
                                                   std::unordered_set<std::uint32_t>& cutEdges) {
  CTessora& lib = GetParentOfType<CTessora>(mesh);
  step.BeginPass(mesh, params, cutEdges);
  // An action may name an edge twice; the cut and the result take it once.
  std::vector<std::uint32_t> proposed;
  std::unordered_set<std::uint32_t> seen;
  // Proposals are only collected here; cutting inside the loop could change the islands and
  // sub-ids being walked.
  for (std::uint32_t g = 0; g < mesh.GetIslandsNB(); ++g) {
    CSubMesh& island = mesh.GetIsland(g);
    if (step.IsApplicable(island)) {
      step.CountProcessed();
      // A throwaway progress keeps one island's 0 to 1 from disturbing the run's value.
      CProgress detached;
      for (const std::uint32_t sub : step.TimedAction(island, detached, params)) {
        CEdgeUV& edge = island.GetEdge(sub);
        if (seen.insert(edge.GetID()).second) proposed.push_back(edge.GetID());
        edge.SetProperty(CEdgeUV::PROPERTY_SELECTED);
      }
    }
    if (lib.IsCancelled()) break;
  }
  // One cut for the whole pass, the data maps carried across it once.
  if (!proposed.empty()) CutOrWeldCarryingMaps(mesh, proposed, true, false);
  step.LogProcessed(mesh, params);
  return proposed;
}

}  // namespace NTZR
