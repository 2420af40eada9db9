#pragma once

#include <cstdint>
#include <vector>

#include "select/csegstep.h"

// The seam steps that cut islands along the parts of their curve skeleton.
// Both contract the island (meshcontraction.h), extract its skeleton
// (skeletonextraction.h), take the segment borders of chosen skeleton levels
// (cskeleton.h), split the island's polygons into the groups those borders
// enclose, smooth the groups' outlines and return the seams between the groups
// (cpolygroupsmoother.h).
//
// A failed contraction or skeleton extraction (a cancel among them) gives no
// seams for that island; exceptions of the algorithms and parameters of the
// wrong type (the value tree's bad-type error) leave the step. With
// "Auto.LogLevel" above 1 the group counts are logged.
//
// Threads: run on the library worker; the contraction may solve with BLAS
// threads of its own.
namespace NTZR {

// "Ske": cuts every island into limbs and body at the skeleton levels
// "Auto.Skeleton.SegLevels" (counted from the ends, or from the root with
// "Auto.Skeleton.FromRoot"; selection type "Auto.Skeleton.InternalType",
// "Auto.Skeleton.Smooth" smoothing passes), and with "Auto.Open" adds a seam
// network joining the island's extremities that crosses none of those seams.
// Progress: 0.3 after the contraction, 0.6 after the skeleton, then the
// network, 1.
class CSegStepSkeleton : public CSegStep {
 public:
  CSegStepSkeleton();
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
};

// "SkeletonGroup": in the overlap-removing block, cuts out of each island still
// overlapping in UV the skeleton segment groups that hold an overlapping
// polygon (overlap flag 2). The level is the step's own, or
// "Auto.SkeletonUnoverlap.SegLevel" when that is 0; level 0 cuts nothing. From
// its ninth pass on the step cuts at three times the level, with selection type
// 1 unless "Auto.SkeletonUnoverlap.InternalType" gives one.
class CSegStepSkeletonUnoverlap : public CSegStep {
 public:
  explicit CSegStepSkeletonUnoverlap(int level);
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
  // Islands with a polygon whose overlap flag is not 1.
  bool IsApplicable(CSubMesh& island) override;

 private:
  int m_level = 0;
};

}  // namespace NTZR
