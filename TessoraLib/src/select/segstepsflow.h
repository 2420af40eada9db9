#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "select/csegstep.h"

namespace NTZR {

// The seam steps that cut nothing but steer the pipeline: the overlap judge
// and the jump that repeats a block. Both run on the library worker.

// "Overlap State": on islands whose overlap is pending, sets the overlap
// flag of every polygon to 1, then to 2 for the polygons with a triangle
// overlapping a triangle of another polygon in UV; counts the islands found
// overlapping in the pass. Proposes no edge.
class CSegStepOverlapState : public CSegStep {
 public:
  CSegStepOverlapState();
  void Begin(CMultiMeshUV& mesh, CVal& params,
             std::unordered_set<std::uint32_t>& cutEdges) override;
  bool IsApplicable(CSubMesh& island) override;
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
  std::string GetSummary() override;

  int GetOverlappedCount() const { return m_count; }

 private:
  int m_count = 0;
};

// "Jumper": visits no island. After its pass (run count already counted) it
// goes to i + offset while some entry of the chosen flag array (overlap when
// overlap is true, else quality) is not 1, at most maximum times; then on.
// A block ending with it therefore runs at most maximum + 1 times.
class CSegStepJump : public CSegStep {
 public:
  CSegStepJump(int offset, int maximum, bool overlap);
  bool IsApplicable(CSubMesh& island) override;
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
  int NextStep(int current) override;

 private:
  int m_offset;
  int m_maximum;
  bool m_overlap;
};

}  // namespace NTZR
