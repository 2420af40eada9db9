#pragma once

#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CTaskHideParams;
class CTessora;

// The library task "Hide/UnHide": hides, shows or isolates islands or mesh
// elements, optionally deselecting them. "PrimType" ("Vertex", "Edge",
// "Triangle", "Island") names the kind; the elements named are the selected
// ones ("UseSelection"), else those of "UseList", else all of them. "Hide",
// "Isolate" (hide everything first), "Show" and "Deselect" act on them in
// that order of effect: Hide wins over Show and Isolate. Elements are widened
// to whole polygons through their triangles, and afterwards a vertex or edge
// is visible exactly when one of its triangles is. Any other kind names
// nothing (an Isolate then hides everything).
//
// Undo: the base's flag words (flags 4).
//
// Threads: built on the posting thread, run on the worker.
class CTaskHide : public CTask {
 public:
  // Builds "Params" from given (the hide declarations merged with it); a null
  // handle gives the defaults. Throws the schema's errors.
  explicit CTaskHide(CRef given);
  CTaskHide(const CTaskHide& other);
  ~CTaskHide() override;

  CVal* Clone() const override;
  // Throws CEx "Hide/UnHide: Invalid <kind> ID: <id>" for a "UseList" id
  // that names no live element (no island) of the kind, when the list is
  // used, before anything changes.
  void Do(CTessora& lib) override;

 private:
  const CTaskHideParams& GetParams() const;
};

}  // namespace NTZR
