/*
 * Two steps that return no edges but steer the pipeline through per-polygon flags.
 * CSegStepOverlapState writes the owner's OverlapFlags: 1 for a polygon free of overlap, 2 for an
 * overlapping one. CSegStepJump reads that array, or QualityFlags, and jumps by its offset while
 * an entry differs from 1 and the run limit allows.
 */
#include "select/segstepsflow.h"

#include <algorithm>
#include <cmath>

#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctrigrid.h"
#include "platform/textformat.h"
#include "select/cserialsegment.h"

namespace NTZR {

// ---- Overlap State ----------------------------------------------------------------

CSegStepOverlapState::CSegStepOverlapState() : CSegStep("Overlap State", false) {}

void CSegStepOverlapState::Begin(CMultiMeshUV& /*mesh*/, CVal& /*params*/,
                                 std::unordered_set<std::uint32_t>& /*cutEdges*/) {
  // Reset at the start of a pass, so the summary counts the islands of the latest pass only.
  m_count = 0;
}

bool CSegStepOverlapState::IsApplicable(CSubMesh& island) { return HasOverlapPending(island); }

std::vector<std::uint32_t> CSegStepOverlapState::Action(CSubMesh& island, CProgress& /*progress*/,
                                                        CVal& /*params*/) {
  // About two polygons per cell keeps the bins short on any island size.
  const auto cells = static_cast<std::uint32_t>(std::floor(std::sqrt(island.GetPolysNB() / 2))) + 1;
  // For 200 polygons cells is sqrt(100) + 1 = 11; the added 1 keeps it above zero on an island of
  // one polygon.
  const std::unordered_set<std::uint32_t> overlapping =
      NGeomTools::FindOverlappingPolys(island, false, cells);
  // Must come before the loop below, or it would overwrite the 2s.
  SetOverlapFlags(island, 1);
  std::vector<int>& flags = GetOwner()->OverlapFlags;
  for (const std::uint32_t p : overlapping) flags[p] = 2;
  if (!overlapping.empty()) ++m_count;
  return {};
}

std::string CSegStepOverlapState::GetSummary() {
  return FormatText("                               \\__ Processed %-4d Overlaped %-4d",
                    {GetProcessed(), m_count});
}

// ---- Jumper -------------------------------------------------------------------------

CSegStepJump::CSegStepJump(int offset, int maximum, bool overlap)
    : CSegStep("Jumper", false), m_offset(offset), m_maximum(maximum), m_overlap(overlap) {}

bool CSegStepJump::IsApplicable(CSubMesh& /*island*/) { return false; }

std::vector<std::uint32_t> CSegStepJump::Action(CSubMesh& /*island*/, CProgress& /*progress*/,
                                                CVal& /*params*/) {
  return {};
}

int CSegStepJump::NextStep(int current) {
  // With a maximum of 3, run counts 1 to 3 may jump and 4 goes on even if flags are still pending.
  if (GetRunCount() > m_maximum) return current + 1;
  const std::vector<int>& flags = m_overlap ? GetOwner()->OverlapFlags : GetOwner()->QualityFlags;
  const bool pending = std::any_of(flags.begin(), flags.end(), [](int f) { return f != 1; });
  return pending ? current + m_offset : current + 1;
}

}  // namespace NTZR
