#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "select/csegstep.h"
#include "select/csegstepunfold.h"
#include "value/cref.h"

namespace NTZR {

// The seam steps that cut an island into nearly developable charts with the
// quasi-developable segmentation (CQuasiDevelopable). Both run on the
// library worker, one island at a time.

// "Mosaic": the segmentation with the "Auto.QuasiDevelopable" settings
// (Developability 0.8, IslandPolyNBMin -1, AreaMinRatio -1, FitCones false,
// IslandsNB -1, Straighten true when absent; -1 means no limit) and
// "ProtectMapName", 30 iterations at most.
class CSegStepMosaic : public CSegStep {
 public:
  CSegStepMosaic();
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
};

// "SplitInTwo": on islands whose quality is pending, the segmentation with
// fixed settings that yields at most two charts, each of at least a third of
// the polygons, 50 iterations at most.
class CSegStepSplit : public CSegStep {
 public:
  CSegStepSplit();
  bool IsApplicable(CSubMesh& island) override;
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
};

// "Unfold" of the mosaic's check: lays each pending island out as the unfold
// task does at its defaults with the flip guard (the optimiser included), and
// fails it when its L2 stretch is above l2Limit, so that SplitInTwo halves it.
// An island of several frontier loops must also pass as the document will
// unfold it, with all its loops but the longest filled and numbered as the
// document numbers it (the fillers follow that order): a band around a tube
// then becomes a cup, far past the limit, while a plate with holes stays
// flat. Neither layout alone foretells the document's on every island. A
// piece of a chart stretched past any curvature (L2 above 3) that halving
// left about as stretched passes as it is, so that a chart spoilt by a few
// broken triangles is not cut to pieces. A chart that fails only with its
// holes filled and that halvings have not mended in some passes is cut from
// each hole to its outline, then checked again as the document lays it out
// (an overlap failing it) and halved if it still fails.
class CSegStepMosaicCheck : public CSegStepUnfold {
 public:
  CSegStepMosaicCheck(int mode, double l2Limit);
  void Begin(CMultiMeshUV& mesh, CVal& params,
             std::unordered_set<std::uint32_t>& cutEdges) override;
  bool IsApplicable(CSubMesh& island) override;
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;

 private:
  // The largest L2 of a failing island that island's polygons belonged to,
  // 0 when none did.
  double FailedParentL2(const CSubMesh& island) const;
  // A failing piece of a broken chart that halving left about as stretched
  // passes as it is; otherwise its polygons remember its L2.
  void KeepUnlessHalvingPays(const CSubMesh& island, double l2);

  double m_l2Limit;
  CRef m_unfoldParams;
  // Per polygon id: the L2 of the failing island it last belonged to, 0
  // when none.
  std::vector<double> m_failedL2;
  // Per polygon id: the document polygon it comes from (empty when the
  // working mesh does not say), so that an island is rebuilt in the
  // document's order.
  std::vector<int> m_documentPolyIDs;
};

}  // namespace NTZR
