#pragma once

#include <cstddef>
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
// records are ORed together until the next Clear. A whole-mesh change marks
// islands 0 to n - 1 as wholly changed by their count alone: a soup's
// millions of islands would otherwise cost a record each.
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

  // Empties the island map, forgets the wholly changed islands and sets the
  // task flags to 0.
  void Clear();

  // The record of island index, created without changes when missing. For a
  // wholly changed island, a record with every change set: what is ORed into
  // it changes nothing.
  SIslandChange& GetIsland(std::uint32_t index);
  // The record of island index, or null when the report has none.
  const SIslandChange* FindIsland(std::uint32_t index) const;
  // The records held one by one: those of the islands from
  // GetWhollyChangedIslandsNB up.
  const CIslandChanges& GetIslands() const { return m_islands; }
  // Number of islands with a record: the wholly changed ones and the map's.
  std::size_t GetChangedIslandsNB() const { return m_whollyChanged + m_islands.size(); }
  // Empties the island map and forgets the wholly changed islands.
  void ClearIslands();

  // Islands 0 to count - 1 wholly changed (a whole-mesh change): replaces
  // every record.
  void SetIslandsWhollyChanged(std::uint32_t count);
  std::uint32_t GetWhollyChangedIslandsNB() const { return m_whollyChanged; }

  // OR of the undo flags of the tasks that reported since the last Clear.
  std::int32_t GetTaskFlags() const { return m_taskFlags; }
  void AddTaskFlags(std::int32_t flags) { m_taskFlags |= flags; }

 private:
  CIslandChanges m_islands;
  // Islands below this count are wholly changed and have no map entry.
  std::uint32_t m_whollyChanged = 0;
  // What GetIsland hands out for them, set whole again before each use.
  SIslandChange m_whollyChangedRecord;
  std::int32_t m_taskFlags = 0;
};

}  // namespace NTZR
