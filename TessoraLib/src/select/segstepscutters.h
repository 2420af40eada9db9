#pragma once

#include <cstdint>
#include <vector>

#include "select/csegstep.h"

namespace NTZR {

// The seam steps that open an island's topology: the handle cutter cuts the
// tunnels of a closed or open island, the pipe cutter joins several border
// loops into one, the disk cutter cuts what they left. All run on the
// library worker, one island at a time, and set the action's progress to 0
// before and 1 after.

// "Handle cutter": the edges CAutoTools::CHandleCutter finds on every island
// (its optional "__IteDisp" and "__IteMax" are read from the parameters).
class CSegStepHandleCutter : public CSegStep {
 public:
  CSegStepHandleCutter();
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
};

// "Pipe cutter": on islands with two or more border loops, or with an edge on
// the symmetry plane (CEdgeUV::PROPERTY_SYM_ON_PLANE). The plane edges fall
// into chains; the longest stays open and the others are forced cuts. The
// result is the forced cuts followed by CAutoTools::CutPipes (loop 0.3, sharp
// 0.9 and symmetry-plane 0.9 factors, the map "ProtectMapName", the forced
// cuts as extra seeds, frontier and filled-hole borders as seeds), which
// joins the border chains by a tree of seams.
class CSegStepPipeCutter : public CSegStep {
 public:
  CSegStepPipeCutter();
  bool IsApplicable(CSubMesh& island) override;
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
};

// "Disk cutter": on the islands that are no disk (a handle left, or closed)
// or have a small opening (CAutoTools::MeasureTopology, IsOpenDisk), the cut
// of CAutoTools::FindDiskCut, which
// also checks what the cutters before it did (the map "ProtectMapName"
// making protected sides dearer). One pass leaves disks; as a
// guard against a mesh whose count misleads it (a vertex where the surface
// pinches), the pass repeats while it cuts something, kMaxPasses times at
// most.
class CSegStepDiskCutter : public CSegStep {
 public:
  static constexpr int kMaxPasses = 4;

  CSegStepDiskCutter();
  bool IsApplicable(CSubMesh& island) override;
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
  int NextStep(int current) override;
};

}  // namespace NTZR
