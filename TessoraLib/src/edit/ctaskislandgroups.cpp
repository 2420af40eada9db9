/*
 * Edits the tree of island groups below the mesh's root group, in one of six modes. Do frames each
 * mode alike: it stores the tree for undo, runs the mode, checks that the islands are still spread
 * over the groups without repeats or gaps, and stores the result for redo. The modes that move
 * islands or groups take them out of their old place before they enter the new one, since an
 * island belongs to one group at a time. Parameters and paths are mostly checked before the tree
 * changes, because a mode has no rollback of its own.
 */
#include "edit/ctaskislandgroups.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "engine/editingparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "value/cbox3d.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr char kRootGroupPath[] = "Mesh.RootGroup";
constexpr char kRootGroup[] = "RootGroup";
constexpr char kChildrenInfix[] = ".Children.";
constexpr char kIslandIDs[] = "IslandIDs";
constexpr char kIslandByPolygonIDs[] = "IslandByPolygonIDs";
constexpr char kGroupPath[] = "GroupPath";
constexpr char kGroupPaths[] = "GroupPaths";
constexpr char kProperties[] = "Properties";
constexpr char kLocked[] = "TopoStable.Pack.Locked";

bool IsOn(const CVal& params, const char* key) { return params.IsEnabled(key); }

CSubMeshGroup* AsGroup(CVal* value) { return dynamic_cast<CSubMeshGroup*>(value); }

// The group at path below the mesh; a missing path is the value tree's path
// error, another kind of value CEx.
CSubMeshGroup& GroupAt(CMultiMeshUV& mesh, const std::string& path) {
  CSubMeshGroup* group = AsGroup(mesh.GetNodeForWrite(path));
  if (group == nullptr) throw CEx(path + " is not an island group");
  return *group;
}

// The handle of the top group that a GroupPath works in: its first component,
// or the root group without a path.
CRef TopGroupOf(CMultiMeshUV& mesh, const CVal& params) {
  std::string first = kRootGroup;
  if (params.Exists(kGroupPath)) {
    const std::string path = params.GetStringByPath(kGroupPath);
    // Without a dot, find gives npos and substr keeps the whole path. "RootGroup.Children.A" gives
    // "RootGroup".
    first = path.substr(0, path.find('.'));
  }
  // The result is dropped: the call is there to throw when the value is no group. The callers rely
  // on it when they static_cast the returned handle to CSubMeshGroup.
  GroupAt(mesh, first);
  return mesh.GetForWrite(first);
}

// The selection and lock switches of one kind of entry.
struct SFilter {
  bool SelectedOnly = false;
  bool UnlockedOnly = false;

  // The selection switch decides alone: with both switches on, the lock is not read. An entry
  // without a lock value counts as unlocked. Islands carry their selection in their property bits,
  // groups in their stable properties, hence the two tests.
  bool Passes(const CVal& entry) const {
    if (SelectedOnly) {
      if (const auto* island = dynamic_cast<const CSubMesh*>(&entry)) {
        return island->HasProperty(CSubMesh::PROPERTY_SELECTED);
      }
      return IsTopoStableSelected(entry);
    }
    if (UnlockedOnly) return !(entry.Exists(kLocked) && entry.GetBoolByPath(kLocked));
    return true;
  }
};

// An island or a group on its way to a tile.
struct SItem {
  CRef Value;
  std::string Name;  // the group's key; empty for an island
  double CenterU = 0.0;
  double CenterV = 0.0;
  double Area = 0.0;
};

void SetIslandIDs(CSubMeshGroup& group, const std::vector<std::uint32_t>& ids) {
  group.Add(kIslandIDs, NewVal(std::vector<int>(ids.begin(), ids.end())));
}

std::vector<std::uint32_t> OwnIslandIDs(const CSubMeshGroup& group) {
  if (!group.Exists(kIslandIDs)) return {};
  const std::vector<int> ids = group.GetIntsByPath(kIslandIDs);
  return std::vector<std::uint32_t>(ids.begin(), ids.end());
}

// Removes the child group with exactly this key, stamping the group.
void RemoveChild(CSubMeshGroup& group, const std::string& key) {
  CTable& children = group.GetTableRefByPath("Children");
  const int index = children.Find(key);
  if (index >= 0) children.RemoveAt(static_cast<std::size_t>(index));
  group.GetNodeForWrite("Children");
}

}  // namespace

CTaskIslandGroups::CTaskIslandGroups(CRef given) : CTask(0, "IslandGroup", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskIslandGroupParams(given ? *given : *empty)), true);
}

CTaskIslandGroups::CTaskIslandGroups(const CTaskIslandGroups& other) : CTask(other) {}

CTaskIslandGroups::~CTaskIslandGroups() = default;

CVal* CTaskIslandGroups::Clone() const { return new CTaskIslandGroups(*this); }

const CTaskIslandGroupParams& CTaskIslandGroups::GetParams() const {
  return dynamic_cast<const CTaskIslandGroupParams&>(*GetNode(kParams));
}

void CTaskIslandGroups::Do(CTessora& lib) {
  CTask::Do(lib);
  // The tree has to be stored before the mode runs and again after it, as both copies are taken
  // from the same path. A mode name that matches none of the branches leaves the tree as it is.
  AddUndoData(lib, kRootGroupPath);
  const std::string mode = GetParams().GetStringByPath("Mode");
  if (mode == "DefineGroup") {
    DefineGroup(lib);
  } else if (mode == "SetGroupsProperties") {
    SetGroupsProperties(lib);
  } else if (mode == "TransferToParent") {
    TransferToParent(lib);
  } else if (mode == "SetMultiTileLayout") {
    SetMultiTileLayout(lib);
  } else if (mode == "DistributeInTilesEvenly") {
    DistributeInTiles(lib, false);
  } else if (mode == "DistributeInTilesByBBox") {
    DistributeInTiles(lib, true);
  }
  CheckAssignment(lib);
  AddRedoData(lib, kRootGroupPath);
  EndUndoCapture(lib);
}

std::vector<std::uint32_t> CTaskIslandGroups::BuildIslandList(const CMultiMeshUV& mesh,
                                                              const std::string& mode) const {
  const CTaskIslandGroupParams& params = GetParams();
  std::vector<std::uint32_t> list;
  const std::uint32_t islands = mesh.GetIslandsNB();
  if (params.Exists(kIslandIDs)) {
    for (const int id : params.GetIntsByPath(kIslandIDs)) {
      if (id < 0 || static_cast<std::uint32_t>(id) >= islands) {
        throw CEx(mode + ": Invalid Island ID: " + std::to_string(id));
      }
      list.push_back(static_cast<std::uint32_t>(id));
    }
  }
  if (params.Exists(kIslandByPolygonIDs)) {
    const std::vector<SDoubleSubID>& polygons = mesh.GetPolyGlobIDToDoubleSubID();
    for (const int id : params.GetIntsByPath(kIslandByPolygonIDs)) {
      // A polygon that no island holds (a removed one) names no island either.
      if (id < 0 || static_cast<std::size_t>(id) >= polygons.size() ||
          polygons[static_cast<std::size_t>(id)].IslandID < 0) {
        throw CEx(mode + ": Invalid Poly ID: " + std::to_string(id));
      }
      list.push_back(static_cast<std::uint32_t>(polygons[static_cast<std::size_t>(id)].IslandID));
    }
  }
  return list;
}

void CTaskIslandGroups::MergeProperties(CMultiMeshUV& mesh, const std::string& path) const {
  const CTaskIslandGroupParams& params = GetParams();
  const std::string topoStable = path + ".TopoStable";
  const CRef merged = CVal::Merge(mesh.Get(topoStable), params.Get(kProperties),
                                  static_cast<std::uint32_t>(params.GetIntByPath("MergingPolicy")),
                                  "TopoStable", kProperties);
  mesh.Add(topoStable, merged);
  mesh.GetNodeForWrite(topoStable);
}

void CTaskIslandGroups::DefineGroup(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  const CTaskIslandGroupParams& params = GetParams();
  const std::vector<std::uint32_t> list = BuildIslandList(mesh, "DefineGroup");
  const std::string path = params.GetStringByPath(kGroupPath);
  const bool idsGiven = params.Exists(kIslandIDs) || params.Exists(kIslandByPolygonIDs);
  const CRef top = TopGroupOf(mesh, params);
  const bool exists = mesh.Exists(path);
  if (exists) {
    GroupAt(mesh, path);
  } else {
    // A new group goes into the Children of a group that exists: a dotted
    // add would otherwise make plain tables for the missing steps.
    const std::size_t split = path.rfind(kChildrenInfix);
    // The last infix splits the path into parent and new name. For
    // "RootGroup.Children.A.Children.B" the parent is "RootGroup.Children.A", which must be a
    // group already, and the name is "B". A dot after the infix, as in "RootGroup.Children.B.X",
    // is refused, because the name must be a single step.
    if (split == std::string::npos || !mesh.Exists(path.substr(0, split)) ||
        AsGroup(mesh.GetNode(path.substr(0, split))) == nullptr ||
        path.find('.', split + std::string(kChildrenInfix).size()) != std::string::npos) {
      throw CEx("DefineGroup: no island group can be made at " + path);
    }
  }

  std::vector<std::uint32_t> removed = list;
  static_cast<CSubMeshGroup&>(*top).RemoveIslands(removed, false);
  if (exists) {
    CSubMeshGroup& group = GroupAt(mesh, path);
    if (idsGiven) {
      // The listed islands were taken out of the tree above, so the former ids no longer include
      // them and joining the two lists does not repeat one. With a group of 1 and 2 and a list of
      // 2 and 3, the former ids are just 1 by now and the group ends with 2, 3, 1.
      std::vector<std::uint32_t> ids = list;
      const std::vector<std::uint32_t> former = OwnIslandIDs(group);
      ids.insert(ids.end(), former.begin(), former.end());
      SetIslandIDs(group, ids);
      group.SetBoxFromBBoxUV();
    }
  } else {
    CRef handle(new CSubMeshGroup());
    if (idsGiven) SetIslandIDs(static_cast<CSubMeshGroup&>(*handle), list);
    mesh.Add(path, handle);
    GroupAt(mesh, path).SetBoxFromBBoxUV();
  }
  if (params.Exists(kProperties)) MergeProperties(mesh, path);
  // Emptied groups are dropped last, since taking out the listed islands may have left groups with
  // nothing in them.
  if (IsOn(params, "AutoDelete")) static_cast<CSubMeshGroup&>(*top).RemoveEmptyGroups(true);
}

void CTaskIslandGroups::SetGroupsProperties(CTessora& lib) {
  const CTaskIslandGroupParams& params = GetParams();
  if (!params.Exists(kGroupPaths)) return;
  CMultiMeshUV& mesh = lib.GetMesh();
  // The result is dropped: missing properties should raise their path error here, before any group
  // has been changed.
  params.GetNode(kProperties);
  const std::vector<std::string> paths = params.GetStringsByPath(kGroupPaths);
  // A first round over the paths finds the bad ones, so that an error in the last path does not
  // leave the earlier groups already merged.
  for (const std::string& path : paths) GroupAt(mesh, path);
  for (const std::string& path : paths) {
    MergeProperties(mesh, path);
    if (IsOn(params, "Deselect")) ClearTopoStableSelected(GroupAt(mesh, path));
  }
}

void CTaskIslandGroups::TransferToParent(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  const CTaskIslandGroupParams& params = GetParams();
  std::vector<std::uint32_t> list = BuildIslandList(mesh, "TransferToParent");
  const CRef top = TopGroupOf(mesh, params);
  std::vector<std::string> paths;
  if (params.Exists(kGroupPaths)) paths = params.GetStringsByPath(kGroupPaths);
  // Every path is checked before the tree changes. A group without a parent
  // group has nowhere to go: removing it would drop the whole tree below.
  for (const std::string& path : paths) {
    if (FindParentOfType<CSubMeshGroup>(GroupAt(mesh, path)) == nullptr) {
      throw CEx("TransferToParent: " + path + " has no parent group");
    }
  }

  static_cast<CSubMeshGroup&>(*top).RemoveIslands(list, true);
  for (const std::string& path : paths) {
    // Dissolve must come before Remove: it hands the group's contents up to the parent group, and
    // Remove then drops what is left. The path is looked up anew here, because the earlier rounds
    // have changed the tree.
    GroupAt(mesh, path).Dissolve();
    mesh.Remove(path, true);
  }
  if (IsOn(params, "AutoDelete")) static_cast<CSubMeshGroup&>(*top).RemoveEmptyGroups(true);
}

void CTaskIslandGroups::SetMultiTileLayout(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  const CTaskIslandGroupParams& params = GetParams();
  for (const char* key : {"TileColumns", "TileRows"}) {
    if (!params.Exists(key)) continue;
    const int count = params.GetIntByPath(key);
    if (count < 1 || count > kMaxTilesPerSide) {
      throw CEx(std::string("SetMultiTileLayout: ") + key + " must lie between 1 and " +
                std::to_string(kMaxTilesPerSide) + ": " + std::to_string(count));
    }
  }
  const CRef handle = TopGroupOf(mesh, params);
  CSubMeshGroup& target = static_cast<CSubMeshGroup&>(*handle);
  // The former counts are read before the children change. They serve as defaults for a side that
  // was not given, and the last loop uses them to tell which places already belonged to the
  // layout.
  const int oldColumns = target.GetIntByPath("TopoStable.NU");
  const int oldRows = target.GetIntByPath("TopoStable.NV");
  const int columns =
      params.Exists("TileColumns") ? params.GetIntByPath("TileColumns") : oldColumns;
  const int rows = params.Exists("TileRows") ? params.GetIntByPath("TileRows") : oldRows;

  std::vector<SGroupPath> children;
  // The direct children are collected into a list of their own, so the loop can remove groups from
  // the target while it walks. At this depth and with an empty prefix, each collected path is the
  // child's key, which RemoveChild needs.
  CSubMeshGroup::CollectGroups(handle, children, 1, "");
  for (const SGroupPath& child : children) {
    // A child stays when both of its indices fit the new layout. Going from 3 by 2 to 2 by 2, the
    // children with U = 2 fail the test; they are dissolved first, so that their islands stay in
    // the tree.
    if (child.Group->GetIntByPath("TopoStable.U") < columns &&
        child.Group->GetIntByPath("TopoStable.V") < rows) {
      continue;
    }
    static_cast<CSubMeshGroup&>(*child.Group).Dissolve();
    RemoveChild(target, child.Path);
  }
  for (int u = 0; u < columns; ++u) {
    for (int v = 0; v < rows; ++v) {
      // Only the places outside the old layout get a new tile. Going from 2 by 1 to 3 by 2, the
      // places 0,0 and 1,0 are skipped, and Tile_0_1, Tile_1_1, Tile_2_0 and Tile_2_1 are made.
      if (u < oldColumns && v < oldRows) continue;
      CRef tile(new CSubMeshGroup());
      tile->GetBoolRefByPath("IsTile") = true;
      tile->GetIntRefByPath("TopoStable.U") = u;
      tile->GetIntRefByPath("TopoStable.V") = v;
      target.AddGroup("Tile_" + std::to_string(u) + "_" + std::to_string(v), tile);
    }
  }
}

std::vector<std::uint32_t> CTaskIslandGroups::DistributeEvenly(const std::vector<double>& areas,
                                                               std::uint32_t tiles) {
  const std::size_t count = areas.size();
  std::vector<std::uint32_t> out(count, 0);
  if (tiles == 0) return out;
  const std::uint32_t last = tiles - 1;
  if (count <= tiles) {
    for (std::size_t j = 0; j < count; ++j) out[j] = static_cast<std::uint32_t>(j);
    return out;
  }
  // With at most four items more than tiles, the areas are ignored and the items are spread by
  // count. Five items on three tiles give 0, 0.6, 1.2, 1.8 and 2.4, hence tiles 0, 0, 1, 1, 2.
  if (count <= static_cast<std::size_t>(tiles) + 4) {
    for (std::size_t j = 0; j < count; ++j) {
      const double at = static_cast<double>(j) / static_cast<double>(count) * tiles;
      out[j] = std::min(last, static_cast<std::uint32_t>(at));
    }
    return out;
  }
  double total = 0.0;
  for (const double area : areas) total += area;
  const double share = total / tiles;
  std::vector<double> weights(count);
  double sum = 0.0;
  // An item of about a full share or more is capped at one share, so it cannot push the others
  // past whole tiles. For three tiles and areas 20 and seven times 1, the share is 9 and the
  // weights sum to 16. The items then land in tiles 0, 1, 1, 2, 2, 2, 2, 2. Uncapped, the first
  // item's middle would fall in tile 1 and tile 0 would stay empty.
  for (std::size_t j = 0; j < count; ++j) {
    weights[j] = areas[j] < 0.99 * share ? areas[j] : share;
    sum += weights[j];
  }
  // Islands fresh from an import have no UV area yet: 0 / 0 would give any
  // tile at all, so every item weighs the same then.
  if (!(sum > 0.0) || !std::isfinite(sum)) {
    std::fill(weights.begin(), weights.end(), 1.0);
    sum = static_cast<double>(count);
  }
  double before = 0.0;
  for (std::size_t j = 0; j < count; ++j) {
    // An item goes where the middle of its stretch falls on the line of all weights, so the items
    // keep their order across the tiles. A last item of weight 0 sits at position 1, which on
    // three tiles gives 3; the min below brings it back to tile 2.
    const double position = before / sum + 0.5 * weights[j] / sum;
    before += weights[j];
    const double at = std::max(0.0, std::floor(tiles * position));
    out[j] = std::min(last, static_cast<std::uint32_t>(at));
  }
  return out;
}

void CTaskIslandGroups::DistributeInTiles(CTessora& lib, bool byBBox) {
  CMultiMeshUV& mesh = lib.GetMesh();
  const CTaskIslandGroupParams& params = GetParams();
  const SFilter tileFilter{IsOn(params, "UseTileSelection"), IsOn(params, "UseTileLocks")};
  const SFilter itemFilter{IsOn(params, "UseIslandSelection"), IsOn(params, "UseIslandLocks")};
  const CRef top = TopGroupOf(mesh, params);

  std::vector<CRef> tiles;
  std::vector<CRef> sources;
  // Tiles that pass their filter are both destinations and sources, and the root is a source only.
  // Other groups are not opened: they travel whole, as items of the root or tile that holds them.
  CSubMeshGroup::ForEachGroup(top, -1, [&](CRef group) {
    const bool isRoot = group->GetBoolByPath("IsRoot");
    const bool isTile = !isRoot && group->GetBoolByPath("IsTile") && tileFilter.Passes(*group);
    if (isTile) tiles.push_back(group);
    if (isRoot || isTile) sources.push_back(group);
  });
  if (tiles.empty()) return;
  if (params.Exists(kGroupPaths)) {
    // Given paths replace the sources but not the destinations. They are all checked to be groups
    // first, which the static_cast in the loop below depends on.
    sources.clear();
    const std::vector<std::string> paths = params.GetStringsByPath(kGroupPaths);
    for (const std::string& path : paths) GroupAt(mesh, path);
    for (const std::string& path : paths) sources.push_back(mesh.GetForWrite(path));
  }

  std::vector<SItem> items;
  // All items are taken out before the first one is placed; otherwise an item put into a tile
  // could be picked up again when that tile's turn as a source comes. Returning true takes the
  // entry out of its group, so its handle, centre and area are noted before that. Tiles themselves
  // stay where they are.
  for (const CRef& source : sources) {
    static_cast<CSubMeshGroup&>(*source).RemoveItemsIf(
        [&](CRef value, const std::string& key) {
          const bool isGroup = AsGroup(value.Get()) != nullptr;
          if (isGroup && value->GetBoolByPath("IsTile")) return false;
          if (!itemFilter.Passes(*value)) return false;
          const CBox3D box = value->GetBox3dByPath("BBoxUV");
          items.push_back(SItem{value, isGroup ? key : std::string(), box.GetCenterX(),
                                box.GetCenterY(), value->GetDoubleByPath("AreaUV")});
          return true;
        },
        false);
    source->GetNodeForWrite("Children");
  }

  const auto place = [&](CSubMeshGroup& destination, const SItem& item) {
    std::string name = item.Name;
    // Two groups of one name from different sources would replace each
    // other, and the islands of the first would belong to no group.
    if (!name.empty() && destination.GetTableByPath("Children").Find(name) >= 0) {
      name = static_cast<CSubMeshGroup&>(*top).MakeUniqueGroupName();
    }
    destination.AddItem(name, item.Value);
  };
  if (byBBox) {
    for (const SItem& item : items) {
      // An item whose centre lies in no tile's box goes to the top group. The bounds are inclusive
      // and the first match wins: with boxes from 0 to 1 and from 1 to 2 in U, a centre at U = 1
      // goes to whichever tile was collected earlier.
      CSubMeshGroup* destination = &static_cast<CSubMeshGroup&>(*top);
      for (const CRef& tile : tiles) {
        const CBox3D box = tile->GetBox3dByPath("TopoStable.Box");
        if (item.CenterU >= box.GetXMin() && item.CenterU <= box.GetXMax() &&
            item.CenterV >= box.GetYMin() && item.CenterV <= box.GetYMax()) {
          destination = &static_cast<CSubMeshGroup&>(*tile);
          break;
        }
      }
      place(*destination, item);
    }
    return;
  }
  std::vector<double> areas;
  areas.reserve(items.size());
  for (const SItem& item : items) areas.push_back(item.Area);
  const std::vector<std::uint32_t> chosen =
      DistributeEvenly(areas, static_cast<std::uint32_t>(tiles.size()));
  for (std::size_t j = 0; j < items.size(); ++j) {
    place(static_cast<CSubMeshGroup&>(*tiles[chosen[j]]), items[j]);
  }
}

void CTaskIslandGroups::CheckAssignment(CTessora& lib) {
  const CMultiMeshUV& mesh = static_cast<const CTessora&>(lib).GetMesh();
  std::unordered_set<int> seen;
  CSubMeshGroup::ForEachGroup(mesh.Get(kRootGroup), -1, [&](CRef group) {
    if (!group->Exists(kIslandIDs)) return;
    for (const int id : group->GetIntsByPath(kIslandIDs)) {
      if (!seen.insert(id).second) {
        lib.SendMessage(NewVal("Island in two groups at least" + std::to_string(id)),
                        CTessora::MESSAGE_WARNING);
      }
    }
  });
  // The set holds each id once, so a repeated island does not make up for a missing one. With five
  // islands and groups of 0, 1 and of 1, 2, 3, island 1 is reported above, and the four distinct
  // ids then bring this second warning. Both only send messages; the edit stands.
  if (seen.size() != mesh.GetIslandsNB()) {
    lib.SendMessage(NewVal("Number of assigned islands is different from the number of total "
                           "islands. Assigned island number: " +
                           std::to_string(seen.size())),
                    CTessora::MESSAGE_WARNING);
  }
}

}  // namespace NTZR
