#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ctask.h"
#include "pack/cvertexmoves.h"
#include "value/cref.h"
#include "value/cvertexio.h"

namespace NTZR {

class CDataRepport;
class CSubMesh;
class CTaskMoveParams;
class CTessora;

// The move task: moves UVW positions of vertices without changing the
// topology. Mode "Transform" applies one 2D affine transform to the selected
// elements (the interactive move, rotate and scale tools); every other Mode
// is a named geometrical move (GeometricalMoves). Either way the result is a
// list of vertex records that the task writes into the mesh and keeps twice:
// the positions before (for Undo and for the rollback of a failed Do) and
// after (for Redo). While it is the current task, Update inputs move vertices
// further and rewrite the after records, so that Redo returns to where the
// user let go.
//
// Undo capture: the records are all it keeps. The base captures nothing (no
// mesh snapshots, no UV table): Undo, Redo and the rollback write records,
// and the change report names the islands the records touch (all islands
// when the symmetry plane may have carried the move onto a mirror).
//
// Threads: built on the posting thread; Do, Update, EndDo, Undo, Redo and the
// report run on the library worker.
class CTaskMove : public CTask, public CVertexMoves {
 public:
  // "Params" becomes the move schema merged with a clone of params (an
  // empty handle gives the defaults). Name "DefaultName", undoable.
  explicit CTaskMove(CRef params);
  CTaskMove(const CTaskMove& other);
  ~CTaskMove() override;

  CVal* Clone() const override;

  // Reads "Mode" and "PrimType" (missing: the value tree's path error).
  // "Transform": TransformSelected with the "Transform" matrix (its
  // entries must be finite, else CEx) and "UseIslandSelection". Any other
  // mode: GeometricalMoves(kind, true, mode, mesh, (0, 0), 0). Then the
  // before records take the vertices' current UVW and the after records are
  // written. Failures before the write leave the document untouched.
  void Do(CTessora& lib) override;
  // Input: "xyz" (three doubles per record), "SubMeshID" and "SubVertID"
  // (ints, one per record). Every count, id and coordinate is checked before
  // anything is written (CEx naming the first bad entry; missing entries
  // throw the value tree's path error); then the records are written
  // (absolute, no map, kind Default) and the after records rewritten to the
  // positions reached: a vertex new to the task gets a before record with
  // the position it had.
  void Update(CTessora& lib, CRef input) override;
  // Drops the input; records nothing.
  void EndDo(CTessora& lib, CRef input) override;
  // Writes the before (Undo) or after (Redo) records, absolute, kind
  // Default.
  void Undo(CTessora& lib) override;
  void Redo(CTessora& lib) override;
  // A failed Do writes back the before records it had made (none when it
  // failed before writing).
  void RestoreBeforeCapture(CTessora& lib) override;
  // Task flag UNDO_UVS; UVs changed (and the just-cut flag) on each island
  // the records name, or on every island when the symmetry plane is enabled.
  void FillRepport(CTessora& lib, CDataRepport& report, bool undo) override;
  // The two record lists.
  std::uint64_t GetSizeInMem() const override;

  const CVertexIOs& GetBeforeRecords() const { return m_before; }
  const CVertexIOs& GetAfterRecords() const { return m_after; }

  // Quad-grid straightening of the listed polygons of island (see
  // NQuadGrid::LayOutQuadGrids): one record per placed vertex, naming the
  // island's index and the vertex's sub-id, weight 1, W = 0, in ascending
  // mesh-wide id order per patch, patch after patch. Throws CCodeEx
  // "Polygons are not connected" on a broken neighbourhood; reads only.
  static CVertexIOs Rectangularize(const CSubMesh& island, const std::vector<unsigned>& polygons,
                                   std::string mode);

 private:
  const CTaskMoveParams& GetParams() const;

  CVertexIOs m_before;
  CVertexIOs m_after;
};

}  // namespace NTZR
