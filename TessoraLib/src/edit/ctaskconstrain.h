#pragma once

#include <cstdint>
#include <map>

#include "engine/ctask.h"
#include "value/cref.h"
#include "value/primtypes.h"

namespace NTZR {

class CDataRepport;
class CMultiMeshUV;
class CTaskConstrainParams;
class CTessora;

// The library task "Constrain": pins and unpins vertices (the per-island
// vertex map "Pin", 1.0 pinned, 0.0 free) and sets or clears the horizontal
// (0x100) and vertical (0x200) straightness bits of edges, on the current
// selection, deselecting what it constrained. "Mode": "Pin", "UnPin",
// "UnPinAll", "EdgeH", "EdgeV", "UnConstrainEdge", "UnConstrainAllEdges" and
// "AutoEdgeHV" (accepted, changes nothing). "PrimType" names the selection
// it reads.
//
// Undo: the base restores the element flag words (flags 4); the task keeps
// copies of every island's "Pin" before and after, so the pins come back
// with them.
//
// Threads: built on the posting thread, run on the worker.
class CTaskConstrain : public CTask {
 public:
  enum CONSTRAINS : std::int32_t {
    CONSTRAIN_NONE = 0,
    CONSTRAIN_HORIZONTAL = 1,
    CONSTRAIN_VERTICAL = 2,
  };

  // Builds "Params" from given (the constrain declarations merged with it);
  // a null handle gives the defaults. Throws the schema's errors.
  explicit CTaskConstrain(CRef given);
  CTaskConstrain(const CTaskConstrain& other);
  ~CTaskConstrain() override;

  CVal* Clone() const override;
  // Throws CEx "Unknown Constrain Mode: <mode>" for a mode it does not know,
  // and CCodeEx "Unsupported primType for pinUnPin method" for a kind the
  // mode cannot take, before anything changes.
  void Do(CTessora& lib) override;
  void Undo(CTessora& lib) override;
  void Redo(CTessora& lib) override;
  // The pins come back with the flag words after a failed Do.
  void RestoreBeforeCapture(CTessora& lib) override;
  // The base report, and every visible island's pin map marked changed.
  void FillRepport(CTessora& lib, CDataRepport& report, bool undo) override;

  // Sets (pin) or clears the "Pin" entries of the selected elements of kind
  // in the visible islands: Vertex the vertices, Edge both ends, Triangle
  // the three corners; each touched island's array is made or resized to
  // its vertex count first (new entries 0.0), and with deselect the
  // elements lose their selected bit. Island: pin gives every vertex of the
  // selected islands 1.0, unpin removes their "Pin". Any other kind throws
  // CCodeEx "Unsupported primType for pinUnPin method".
  static void PinUnPinSelectedPrim(CMultiMeshUV& mesh, bool pin, PRIMTYPES kind, bool deselect);
  // Gives the selected edges (Edge) or every edge of the selected islands
  // (Island) the bit of constraint alone, and deselects them. Any other kind
  // throws CCodeEx "Unsupported primType for pinUnPin method".
  static void ConstrainSelectedEdges(CMultiMeshUV& mesh, CONSTRAINS constraint, PRIMTYPES kind);
  // The selected islands (selectedIslandsOnly) or every visible island lose
  // their "Pin" / the constraint bits of every edge.
  static void UnPinAll(CMultiMeshUV& mesh, bool selectedIslandsOnly);
  static void UnConstrainAllEdges(CMultiMeshUV& mesh, bool selectedIslandsOnly);

 private:
  // Island index -> a copy of its "Pin".
  using CPins = std::map<std::uint32_t, CRef>;

  const CTaskConstrainParams& GetParams() const;
  static CPins CopyPins(const CMultiMeshUV& mesh);
  static void PutPins(CMultiMeshUV& mesh, const CPins& pins);

  CPins m_beforePins;
  CPins m_afterPins;
  bool m_pinsCaptured = false;
};

}  // namespace NTZR
