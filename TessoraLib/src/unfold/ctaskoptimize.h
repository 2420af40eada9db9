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
// to Mesh Parameterization", SGP 2008) reweighted as in SLIM (Rabinovich et
// al., "Scalable Locally Injective Mappings", 2017): per-triangle target maps
// blended between angle and length preservation, one sparse solve with pins,
// anchors, straightening and glue rows, and a line search toward each
// solution that never lets the distortion energy rise, a triangle flip or
// the outline cross itself anew (outline edges that already cross are held
// rigid; "BorderIntersection" also refuses contacts within "RoomSpace");
// an island whose outline is free is then scaled to its wanted UV area.
//
// Parameters: CTaskOptimizeParams. Undo: UV coordinates (flags 2). Result: a
// table with "OptimizerPasses" (int: the passes run over all islands, once
// an island was optimised) and, when "ExportVertIDs" is given,
// "ProcessedVertIDs", grown by every stroke (CWorkRegion::ExportVertIDs).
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
  // Returns the passes run (OptimizeIsland).
  static int Optimize(CProgress& progress, CTessora& lib, CSubMesh& island, const CVal& params);

  // Optimises island (an island or a patch) in place: its UVs are blended
  // toward the optimised positions by "Mix" (vertices flagged 0x2000 never
  // move), then its frame is restored and its symmetry applied.
  //
  // geoTris: the reference triangles (CIsomap::ComputeGeoTris); when empty
  // it is filled here from the 3D positions and the island's "Density".
  // Each pass is one step of a descent of the distortion energy
  // (CIsomap::ComputeEnergy): the energy never rises from one pass to the
  // next, and triangles that start counter-clockwise stay so whether or not
  // "TriangleFlips" asks for the check (which then also holds the hole
  // fillers that take no part in the energy). Returns the passes run: the
  // solves made, fewer than asked when a pass could not move the island.
  //
  // Nothing happens for a wanted UV area of 0 or less. A failed or NaN solve
  // ends the iteration, keeping the last accepted position. Throws CCodeEx
  // "Vertex not owned by subMesh" for a damaged island.
  static int OptimizeIsland(CProgress& progress, CTessora& lib, CSubMesh& island,
                            const CTaskOptimizeParams& params,
                            std::vector<CIsomap::CGeoTri2>& geoTris);

 private:
  const CTaskOptimizeParams& GetParams() const;
  // Adds passes to the result's "OptimizerPasses".
  void AddPasses(int passes);
  // Task for every stroke of strokes (the count read again before each).
  void RunStrokes(CTessora& lib, const CVal& strokes);
};

}  // namespace NTZR
