#pragma once

#include <string_view>
#include <vector>

#include "value/cref.h"
#include "value/cval.h"

// The island-groups command, whose distribution modes spread the islands
// over the UV tiles before a layout tool packs them.
inline constexpr int TZRID_CMD_ISLAND_GROUPS = 12;

// The distribution and selection tests that the layout tools share. Static:
// they read the application (GetAppHost()) and its document, and need no
// panel object. GUI thread, with the worker halted.
class CFeatureLayout {
 public:
  // True when some group of the tree under "Lib.Mesh.RootGroup" (the root
  // included, all depths) is a tile ("IsTile") and selected
  // ("TopoStable.Selected"). False without a document.
  static bool HasSelectedTiles();
  // The same walk: true when some island group (not a tile) is selected.
  static bool HasSelectedGroups();

  // Adds the distribution of the islands into the tiles by bounding box
  // (the island-groups defaults, mask 4) to the pending combination, then
  // fills params for the even distribution: both locks on, the tile
  // selection while a tile is selected, the island selection over
  // "RootGroup" while islands are active in island mode or an island group
  // is selected. The caller adds params with CApp::RunCommand and
  // TZRID_CMD_ISLAND_GROUPS, then posts its own request to end the
  // combination (one undo step). Returns params.
  static NTZR::CVal& MakeDistributeParams(NTZR::CVal& params);

  // The one value that every table of tables holds under key, or marker as
  // soon as two differ (same type and value; doubles exactly). A table
  // without the key counts as holding fallback; with an int marker a bool
  // entry counts as the int 1 or 0. The fallback for an empty list.
  static NTZR::CRef GetCommonValue(std::string_view key, const std::vector<NTZR::CRef>& tables,
                                   const NTZR::CRef& marker, const NTZR::CRef& fallback);
};
