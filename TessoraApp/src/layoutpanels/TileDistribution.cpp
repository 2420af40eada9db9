#include "layoutpanels/CFeatureLayout.h"

#include <string>
#include <vector>

#include "engine/editingparams.h"
#include "feature/CAppHost.h"
#include "layoutpanels/PackParams.h"
#include "layoutpanels/PackSelection.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmeshgroup.h"
#include "shell/CApp.h"

namespace {

constexpr const char* kRootGroup = "RootGroup";

// True when some group of the document's group tree, the root included,
// is selected and is a tile (wantTile) or an island group (not wantTile).
// "TopoStable.Selected" is read only for the groups of the wanted kind.
bool HasSelectedGroupOfKind(bool wantTile) {
  NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  if (!mesh.Exists(kRootGroup)) return false;
  bool found = false;
  NTZR::CSubMeshGroup::ForEachGroup(mesh.Get(kRootGroup), -1, [&](NTZR::CRef group) {
    if (found || group->GetBoolByPath("IsTile") != wantTile) return;
    found = NTZR::IsTopoStableSelected(*group);
  });
  return found;
}

// The value a table contributes to the common value of key.
NTZR::CRef TakeValue(const NTZR::CVal& table, std::string_view key, const NTZR::CVal& marker,
                     const NTZR::CRef& fallback) {
  const NTZR::CRef* found = FindPackEntry(table, key);
  if (found == nullptr) return fallback;
  const NTZR::CRef& entry = *found;
  // Check boxes bound to int fields show their state as 1 or 0.
  if (marker.GetType() == NTZR::CVal::TYPE_INT && entry->GetType() == NTZR::CVal::TYPE_BOOL) {
    return NTZR::NewVal(entry->GetBool() ? 1 : 0);
  }
  return entry;
}

}  // namespace

bool CFeatureLayout::HasSelectedTiles() { return HasSelectedGroupOfKind(true); }

bool CFeatureLayout::HasSelectedGroups() { return HasSelectedGroupOfKind(false); }

NTZR::CVal& CFeatureLayout::MakeDistributeParams(NTZR::CVal& params) {
  // Every test before anything is posted: a group flag of the wrong type
  // then leaves the pending combination as it was.
  const bool tileSelected = HasSelectedTiles();
  const bool groupSelected = HasSelectedGroups();
  const bool islandsActive = HasActiveIslandSelection();

  params = NTZR::CTaskIslandGroupParams(NTZR::CVal::FLAG_ADD_DEFAULT);
  params.Add("Mode", NTZR::NewVal(std::string("DistributeInTilesByBBox")));
  GetHostApp().RunCommand(TZRID_CMD_ISLAND_GROUPS, params, true);

  params.Enable("UseTileLocks");
  params.Enable("UseIslandLocks");
  if (tileSelected) params.Enable("UseTileSelection");
  if (islandsActive || groupSelected) {
    params.Enable("UseIslandSelection");
    params.Add("GroupPaths", NTZR::NewVal(std::vector<std::string>{kRootGroup}));
  }
  params.Add("Mode", NTZR::NewVal(std::string("DistributeInTilesEvenly")));
  return params;
}

NTZR::CRef CFeatureLayout::GetCommonValue(std::string_view key,
                                          const std::vector<NTZR::CRef>& tables,
                                          const NTZR::CRef& marker, const NTZR::CRef& fallback) {
  NTZR::CRef common;
  for (const NTZR::CRef& table : tables) {
    NTZR::CRef value = TakeValue(*table, key, *marker, fallback);
    if (!common) {
      common = std::move(value);
    } else if (*value != *common) {
      return marker;
    }
  }
  return common ? common : fallback;
}
