#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "value/cref.h"
#include "value/cval.h"

class CFeature;

// What the packing settings of the Layout and Packing Properties panels
// apply to: in island element mode the islands that are selected and
// visible (none in the other modes), and the selected groups of the tree
// under "Lib.Mesh.RootGroup" (the root included, all depths, in tree order),
// with the packing tables they carry of their own. GUI thread, with the
// worker halted.
struct SPackSelection {
  std::vector<std::uint32_t> islands;
  std::vector<NTZR::CRef> groups;
  bool tileSelected = false;
  // A selected group that is no tile.
  bool normalGroupSelected = false;
  // The "TopoStable.Pack" table of each listed island, then of each listed
  // group, that has one; the first without one adds one empty table, which
  // stands for the values it inherits. Empty when nothing is selected.
  std::vector<NTZR::CRef> packTables;

  bool IsEmpty() const { return islands.empty() && groups.empty(); }
};

// The handle at the dotted path below owner, or null when a part of the path
// is missing or not a table. Reads without refreshing derived values (the
// packing tables hold none, while every lookup by the value tree's own
// accessors refreshes the island they start from): the refreshes read the
// tables of every selected island.
const NTZR::CRef* FindPackEntry(const NTZR::CVal& owner, std::string_view path);

// A visible island of the document, as one walk over the stored islands
// reads it.
struct SVisibleIsland {
  std::uint32_t id = 0;
  // Its entry of the "Islands" table.
  const NTZR::CRef* island = nullptr;
  // Its own "TopoStable.Pack" table; null when it has none.
  const NTZR::CRef* pack = nullptr;
  bool selected = false;
};

// The visible islands in id order: each island's packing table is looked up
// once, for every use a refresh makes of it.
std::vector<SVisibleIsland> CollectVisibleIslands();

// In island element mode the islands that are selected and visible; none in
// the other modes.
std::vector<std::uint32_t> CollectIslandModeSelection();

// The selection as it stands in the document (empty without a document).
SPackSelection CollectPackSelection();
// The same from the visible islands (CollectVisibleIslands) when the caller
// walked them already.
SPackSelection CollectPackSelection(const std::vector<SVisibleIsland>& visible);

// The title of the titled panel that holds the panel's first window (none
// before the frame built it): "<title> [Global]" while nothing is selected,
// else "<title> [<n> islands] [<m> groups]".
void ShowPackSelectionTitle(CFeature& panel, const char* title, const SPackSelection& selection);

// The islands the texel-density tools measure and scale: in island mode
// with a visible selected island the visible selected ones
// (HasActiveIslandSelection), else every visible island.
std::vector<std::uint32_t> CollectDensityIslands();

struct SIslandAreas {
  double uv = 0.0;
  double space = 0.0;
};
// The summed "AreaUV" and "Area3D" of the islands.
SIslandAreas SumIslandAreas(const std::vector<std::uint32_t>& islands);

// The relative texel density of the density islands, as the pick buttons
// take it: the square root of their UV area over their 3D area, a 3D area
// of 0 counting as 1 (so 0 without islands).
double PickTexelDensity();
