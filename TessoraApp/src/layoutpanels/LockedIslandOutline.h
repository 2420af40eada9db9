#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "feature/CVBO.h"
#include "value/cref.h"

struct SVisibleIsland;

// The lines of the locked-island outline of the packing properties panel,
// kept per island: the frontier lines (AddFrontierLines) of every visible
// island locked on its own. The refresh runs after every request on
// documents of millions of edges, and most requests move no locked island,
// so an island keeps its lines while it is the same island object with the
// same stamp of its UV change marker ("UVCoords", moved by every UVW change
// of its vertices). Stamps repeat: a topology change rebuilds the islands
// with fresh markers, and an undo of one puts copies in place that carry the
// stamps of the islands copied. So the island must be the very object drawn,
// and the handles kept here hold the drawn islands alive: no new island can
// take the address of one drawn before and pass for it. Lock, unlock and
// visibility are read afresh at each update.
//
// GUI thread, with the worker halted; the lines of several islands are built
// by parallel threads, which only read the mesh records.
class CLockedIslandOutline {
 public:
  // Brings the lines up to date with the document, given its visible
  // islands (CollectVisibleIslands). Returns whether the lines changed:
  // an island came, went, or was outlined again. Rethrows the first failure
  // of an island's lines after all were built.
  bool Update(const std::vector<SVisibleIsland>& visible);
  // Replaces points by the lines of every locked island, in id order.
  void CopyTo(CVBO<float>& points) const;

 private:
  // A visible island locked on its own, as the document holds it now.
  struct SLockedIsland {
    std::uint32_t id = 0;
    const NTZR::CRef* island = nullptr;
    // Empty when the island lacks the marker (a script removed it): then it
    // is outlined at every update.
    std::optional<std::uint32_t> uvStamp;
  };
  struct SIslandLines {
    std::uint32_t id = 0;
    NTZR::CRef island;
    std::optional<std::uint32_t> uvStamp;
    std::vector<float> points;
  };

  static std::vector<SLockedIsland> ReadLockedIslands(const std::vector<SVisibleIsland>& visible);
  // The entries to draw, each drawn island taking its old entry (its lines
  // too, when its marker did not move); the indices of those whose lines
  // need building.
  std::vector<SIslandLines> MatchLockedIslands(const std::vector<SLockedIsland>& locked,
                                               std::vector<std::size_t>& stale);
  static void BuildLines(std::vector<SIslandLines>& islands, const std::vector<std::size_t>& stale);

  std::vector<SIslandLines> m_islands;
};
