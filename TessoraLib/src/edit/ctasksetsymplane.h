#pragma once

#include <cstdint>

#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CSymPlane;
class CTessora;

// The library task "SetSymPlane": installs a symmetry plane in the document
// ("SymPlane") and recomputes the symmetry side flags of every island. With
// fromEdges 0 the plane it holds goes in as it is; otherwise "Point" and
// "Normal" come from the first two selected edges (by id, mirror-selected
// ones skipped): the first vertex of the first edge, and the normalised cross
// product of the edges' directions, (1, 0, 0) for parallel edges. Fewer than
// two selected edges change nothing.
//
// Undo: a clone of the whole mesh before Do (flags 1 | 0x10); Redo applies
// the plane again to the document as it then is.
//
// Threads: built on the posting thread, run on the worker.
class CTaskSetSymPlane : public CTask {
 public:
  CTaskSetSymPlane(const CSymPlane& plane, std::int32_t fromEdges);
  CTaskSetSymPlane(const CTaskSetSymPlane& other);
  ~CTaskSetSymPlane() override;

  CVal* Clone() const override;
  // Throws CEx before anything changes when the held plane's "Threshold" is
  // negative or not finite, or its "Point" or "Normal" is not finite (a zero
  // normal is accepted: symmetry off).
  void Do(CTessora& lib) override;
  void Redo(CTessora& lib) override;

  // Puts the plane in the document and recomputes the symmetry flags.
  void ApplyPlane(CTessora& lib);

  const CVal& GetPlane() const { return *m_plane; }

 private:
  CRef m_plane;
  std::int32_t m_fromEdges = 0;
};

}  // namespace NTZR
