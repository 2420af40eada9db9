#pragma once

#include <cstdint>
#include <unordered_map>

#include "value/cval.h"

namespace NTZR {

// What the requests of one worker round changed, per island, so that the
// display rebuilds only what it must: for each touched island the element
// flag bits that changed (per kind) and whether its UVs or one of its data
// maps changed, plus the OR of the undo flags of every task that reported
// (the application turns 0x1, 0x2, 0x4, 0x80 into a "Mesh" refresh, 0x10 into
// "SymPlane", 0x20 into "BBoxUV").
//
// Tasks fill it through their FillRepport after each Do, Undo, Redo, Update
// and EndDo; several tasks of one request add to the same report, and island
// records are ORed together until the next Clear.
//
// Threads: filled on the worker; read by the GUI thread only while the worker
// waits for the GUI to take its result. No lock.
class CDataRepport : public CVal {
 public:
  // The changes of one island. A record made by a lookup starts with no
  // change at all.
  struct SIslandChange {
    // OR over the island's elements of (flags before XOR flags after).
    std::uint32_t VertChanges = 0;
    std::uint32_t EdgeChanges = 0;
    std::uint32_t TriChanges = 0;
    // Flags before XOR flags after of the island itself.
    std::uint32_t IslandChanges = 0;
    bool UVsChanged = false;
    // Values of the "Density", "Pin" and "Protect" data maps changed.
    bool DensityChanged = false;
    bool PinChanged = false;
    bool ProtectChanged = false;

    // Everything changed: all masks 0xFFFFFFFF and all bools true.
    void SetAll();
  };
  using CIslandChanges = std::unordered_map<std::uint32_t, SIslandChange>;

  // An empty report (a value of type none; the report keeps its data in its
  // own fields).
  CDataRepport();
  ~CDataRepport() override;

  // Empties the island map and sets the task flags to 0.
  void Clear();

  // The record of island index, created without changes when missing.
  SIslandChange& GetIsland(std::uint32_t index);
  // The record of island index, or null when the report has none.
  const SIslandChange* FindIsland(std::uint32_t index) const;
  const CIslandChanges& GetIslands() const { return m_islands; }
  // Empties the island map only (a whole-mesh change replaces every record).
  void ClearIslands() { m_islands.clear(); }

  // OR of the undo flags of the tasks that reported since the last Clear.
  std::int32_t GetTaskFlags() const { return m_taskFlags; }
  void AddTaskFlags(std::int32_t flags) { m_taskFlags |= flags; }

 private:
  CIslandChanges m_islands;
  std::int32_t m_taskFlags = 0;
};

}  // namespace NTZR
