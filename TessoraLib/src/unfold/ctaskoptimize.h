#pragma once

#include <vector>

#include "engine/ctask.h"
#include "unfold/cisomap.h"
#include "value/cref.h"

namespace NTZR {

class CBrush;
class CProgress;
class CSubMesh;
class CTaskOptimizeParams;
class CTessora;

// The library task "Optimize": lowers the distortion of flattened islands
// without flipping triangles. Each island (or patch of a selection or brush
// region) runs a local/global iteration (Liu et al., "A Local/Global Approach
// to Mesh Parameterization", SGP 2008): per-triangle target maps blended
// between angle and length preservation, one sparse solve with pins, anchors,
// straightening and glue rows, optionally under a constraint on the total UV
// area, and a flip-free line search toward each solution.
//
// Parameters: CTaskOptimizeParams. Undo: UV coordinates (flags 2). Result: a
// table, with "ProcessedVertIDs" when "ExportVertIDs" is given, grown by
// every stroke (CWorkRegion::ExportVertIDs).
//
// The selection or brush region of a run is a CWorkRegion: vertex flag 0x40
// marks the frozen ring around it for the duration of the run; the run
// clears exactly the marks it set, on every exit path, and never touches
// marks that were set before it.
//
// Threads: built on the posting thread, run on the worker; the numeric loops
// inside go parallel on large islands.
class CTaskOptimize : public CTask {
 public:
  // Builds "Params" from given (the optimise declarations merged with it);
  // a null handle gives the defaults. Throws the schema's errors for unknown
  // or mistyped parameters.
  explicit CTaskOptimize(CRef given);
  CTaskOptimize(const CTaskOptimize& other);
  ~CTaskOptimize() override;

  CVal* Clone() const override;
  // One Task run per "BrushStroke" entry with "ProcessUsingBrushes", else one
  // with the default brush; undo captured around them.
  void Do(CTessora& lib) override;
  // More brush strokes (a table of them) for a running brush task; the undo
  // capture ends after them.
  void Update(CTessora& lib, CRef input) override;

  // One run: the brush or selection region split into patches, or whole
  // islands, each optimised (Optimize).
  void Task(CTessora& lib, const CBrush& brush);

  // The per-island driver the unfold task calls: OptimizeIsland with a copy
  // of params and reference triangles computed from the island's 3D
  // positions and density.
  static void Optimize(CProgress& progress, CTessora& lib, CSubMesh& island, const CVal& params);

  // Optimises island (an island or a patch) in place: its UVs are blended
  // toward the optimised positions by "Mix" (vertices flagged 0x2000 never
  // move), then its frame is restored and its symmetry applied.
  //
  // geoTris: the reference triangles (CIsomap::ComputeGeoTris); when empty
  // it is filled here from the 3D positions and the island's "Density".
  // Nothing happens for a wanted UV area of 0 or less. A failed or NaN solve
  // ends the iteration, keeping the last accepted position. Throws CCodeEx
  // "Vertex not owned by subMesh" for a damaged island.
  static void OptimizeIsland(CProgress& progress, CTessora& lib, CSubMesh& island,
                             const CTaskOptimizeParams& params,
                             std::vector<CIsomap::CGeoTri2>& geoTris);

 private:
  const CTaskOptimizeParams& GetParams() const;
  // Task for every stroke of strokes (the count read again before each).
  void RunStrokes(CTessora& lib, const CVal& strokes);
};

}  // namespace NTZR
