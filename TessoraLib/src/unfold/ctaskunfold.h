#pragma once

#include "engine/ctask.h"
#include "engine/unfoldparams.h"
#include "unfold/cfvector.h"
#include "value/cref.h"

namespace NTZR {

class CBrush;
class CProgress;
class CSubMesh;
class CTessora;
class CVal;

// The library task "Unfold": islands, or patches of them chosen by the
// selection or by brush strokes, flattened by angle-based flattening (CABF),
// laid out from their angles (ComputePositions) and, unless switched off,
// handed to the optimiser (CTaskOptimize). Undo captures the islands' UVs and
// the element flag words.
//
// Results (GetResult): "BijectionFailedIslandIDs" (ints: the listed islands
// left with a triangle of negative signed UV area and, with
// "BorderIntersections", those whose UV triangles overlap one another by
// more than a touch; each once, in island order), "ClosedIslandIDs" (ints:
// the islands it left out as closed, UnfoldIsland's "IslandClosed", each
// once, in island order, with a "Warning" naming them), "OptimizerPasses" (int:
// the optimiser passes run over the pass's islands, when any was optimised)
// and, with brushes and "ExportVertIDs", "ProcessedVertIDs" (ints). An island whose layout could
// not be solved keeps its UVs and adds a "Warning" entry; so do the islands
// of "BijectionFailedIslandIDs", named in it, after any island's warning.
//
// The region of a pass and its report are CWorkRegion's: vertices outside
// the worked region get CVertexUV::PROPERTY_PINNED for the pass, so the
// layout holds them; the pass clears exactly the marks it set when it ends,
// by return or by exception, and marks that were there before (the user's
// pins) stay. "ProcessedVertIDs" grows by every stroke
// (CWorkRegion::ExportVertIDs).
//
// Threads: built on the posting thread, run on the library worker.
class CTaskUnfold : public CTask {
 public:
  // The task with params merged over the unfold declarations (throws as
  // CTaskUnfoldParams does for unknown keys or mistyped values).
  explicit CTaskUnfold(const CVal& params);
  CTaskUnfold(const CTaskUnfold& other);
  ~CTaskUnfold() override;

  CVal* Clone() const override;

  // The base capture, a new result table, then one pass per entry of
  // "BrushStroke" with "ProcessUsingBrushes", else one pass with the default
  // brush; then the after capture.
  void Do(CTessora& lib) override;
  // Further brush strokes of an interactive unfold: one pass per entry of
  // input (a table of brush values), or one pass with the default brush
  // without brushes; then the after capture. The result table is kept.
  void Update(CTessora& lib, CRef input) override;

  // One pass on the document: with "ProcessUsingBrushes" the triangles
  // around the vertices inside brush; with "ProcessSelection" and a
  // "PrimType" other than "Island" the triangles around the selected
  // vertices (only wholly selected ones with "FreeSelectionBorders"); each
  // connected patch of them goes through UnfoldIsland, the ring around it
  // held. Otherwise whole islands: those of "IDs", else the visible ones
  // (the selected ones with "ProcessSelection"), each unfolded when listed
  // by "IDs" or selected, or not flat in W ("ProcessNonFlats"), or just cut
  // ("ProcessJustCut"). A brush stroke that reaches no vertex changes
  // nothing. "IDs" naming no island throws CVal::CExBadArrayIndex.
  void Task(CTessora& lib, const CBrush& brush);

  // Flattens, lays out and optimises one island or patch; the entry point
  // for callers outside the task. params: unfold parameters (a
  // CTaskUnfoldParams table). Returns a table with "MixAcheived",
  // "OptimizerPasses" when the optimiser ran (the passes it ran), and one of:
  // "IslandClosed" true (no opening: nothing done), "OutOfPreIterations"
  // true ("StopIfOutOFDomain" and every flattening step out of domain:
  // nothing done), or the entries of ComputePositions. A flattening or
  // layout solve that fails leaves the island's UVs, skips the optimiser
  // and adds a "Warning" entry. "PreIterations" below 1 counts as 1 (a
  // layout needs one angle per corner). With "Iterations" above 0, an island
  // whose L2 stretch is still above 3 (1.15 with "BorderIntersections")
  // after the optimiser's passes gets further rounds of them while each
  // takes a tenth of it off (at most 12): the flattening of a broken surface
  // can start it hundreds of times its settled stretch, and under the
  // outline guard an island that overlapped itself starts from the disk
  // layout.
  static CRef UnfoldIsland(CProgress& progress, CTessora& lib, CSubMesh& subMesh,
                           const CVal& params, const CBrush& brush);

  // The parameters.
  const CTaskUnfoldParams& GetParams() const;

  // ---- Positions from angles (ctaskunfold_positions.cpp) ---------------------

  // Lays the sub-mesh out from its planar angles and writes the new UVs into
  // its vertices.
  //
  // The law-of-sines equations of every triangle (CABF::BuildPositionSystem)
  // are solved in the least-squares sense, held by the pins and anchors of
  // the optimiser's constraint set (CUVConstraints) as Lagrange rows. When
  // the island may not fold ("TriangleFlips" or "BorderIntersections") and
  // nothing pins it, the solved positions' flips are first mended where
  // they are (MendFlipsLocally); a flip-free layout whose outline meets
  // itself under "BorderIntersections" has its outline vertices drawn into
  // the island (half the way to their triangles' centroids, up to four
  // times), or, where that flips a triangle, those of the meeting edges
  // alone, which parts the sides of cuts that lie on each other; only when
  // that leaves a flip or an outline crossing is a flip-free disk layout
  // (ComputeDiskPositions) blended
  // toward them as far as the flip-free line search allows, after Tutte's
  // theorem that the disk layout itself is an embedding; where that start
  // keeps a triangle below a millionth of its 3D area even after its
  // squeezed triangles are spread, the disk layout with weights lowered by
  // stretch (openSqueezed) is blended and spread instead. The same mend and
  // blend, with the flip test alone, are taken without either guard when
  // the optimiser follows ("Iterations" 0 or more) and the solved positions
  // flip a triangle (hole fillers included): the optimiser can never turn
  // such a triangle back.
  //
  // angles: 3T entries (CABF angle order). params: the unfold parameters;
  // read are "PinMapName", "TriangleFlips", "BorderIntersections",
  // "Iterations", "MinAngle", "RoomSpace", "ProcessUsingBrushes" and "Mix". brush: its
  // "Pressure" weighs the blend with "ProcessUsingBrushes".
  //
  // Every vertex without CVertexUV::PROPERTY_UV_NOT_WRITTEN gets W = 0 and
  // its UV blended toward the new position by the weight. Returns a new
  // table: "ABFPositions" (doubles: 2V positions, then one multiplier per
  // constraint row) and "MixAcheived" (double: the fraction of the way from
  // the disk layout to the solved positions, 1 without the disk layout).
  //
  // A solve that fails, or a solution holding NaN, moves no UV (W is still
  // set to 0), gives "MixAcheived" 0 and adds a "Warning" entry ("Msg",
  // "Code": the solver's code) to the table. Throws CCodeEx for angles of
  // the wrong size and what the constraint set throws.
  static CRef ComputePositions(CSubMesh& subMesh, const CFastVector<double>& angles,
                               const CVal& params, const CBrush& brush);

  // A flip-free disk layout of a whole island (Tutte's barycentric mapping,
  // W. T. Tutte, "How to draw a graph", 1963, with the weights of Floater's
  // convex combinations, 1997, taken as inverse 3D edge lengths): its
  // outline on the unit circle from (0, 1), spaced by the 3D lengths of the
  // outline segments and starting, on a self-symmetric island, at the first
  // outline vertex on the symmetry plane; every other vertex at the weighted
  // mean of its neighbours. The vertices of further frontier loops (holes)
  // are tied to one extra free point per loop, which closes the hole for the
  // solve. Mirrored in u when the layout has a flipped triangle.
  //
  // openSqueezed: where the layout leaves a triangle below 2e-4 of its
  // share of the 3D area, up to eight rounds of Yoshizawa, Belyaev and
  // Seidel's stretch-minimizing reweighting ("A fast and simple
  // stretch-minimizing mesh parameterization", 2004) follow, each
  // neighbour's weight divided by its stretch; the least squeezed flip-free
  // round is returned.
  //
  // out: 2V entries (u, v per vertex sub-id). Returns false and leaves out
  // empty when the island has no outline of three vertices or the solve
  // fails.
  static bool ComputeDiskPositions(const CSubMesh& island, CFVector& out,
                                   bool openSqueezed = false);
};

// Sander's L2 stretch of the island's own triangles ("Texture mapping
// progressive meshes", SIGGRAPH 2001), its UVs scaled to its 3D area: 1 when
// isometric. Hole fillers are not drawn and do not count; a triangle without
// UV area makes it infinite.
double MeasureL2Stretch(const CSubMesh& island);

}  // namespace NTZR
