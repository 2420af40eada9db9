#pragma once

#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CTaskIslandPropertiesParams;
class CTessora;

// The library task "IslandProperties": merges "Properties" into the
// "TopoStable" table of the islands named by "IslandIDs" (island indices)
// and then by "IslandByPolygonIDs" (the island of each polygon), in that
// order, duplicates kept, under "MergingPolicy" (CVal::Merge, the current
// table first).
//
// Undo: value-tree snapshots of each touched "TopoStable" before its first
// merge and after its last (flags 0), one pair per island however often it
// is named.
//
// Threads: built on the posting thread, run on the worker.
class CTaskIslandProperties : public CTask {
 public:
  // Builds "Params" from given; a null handle gives the defaults. Throws the
  // schema's errors.
  explicit CTaskIslandProperties(CRef given);
  CTaskIslandProperties(const CTaskIslandProperties& other);
  ~CTaskIslandProperties() override;

  CVal* Clone() const override;
  // Throws CEx "Island Properties: Invalid Island ID: <id>" for an island
  // index or a polygon id out of range, and the value tree's path error when
  // "Properties" is absent, before any island changes.
  void Do(CTessora& lib) override;

 private:
  const CTaskIslandPropertiesParams& GetParams() const;
};

}  // namespace NTZR
