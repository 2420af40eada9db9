// The tree operations of the island groups: building and pruning the tree,
// moving islands between groups, finding groups, the depth-controlled walks,
// and the operations that act on every island of a subtree.
#include "mesh/csubmeshgroup.h"

#include <algorithm>
#include <set>
#include <typeinfo>
#include <utility>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/ctransform2.h"

namespace NTZR {

namespace {

constexpr const char* kChildren = "Children";
constexpr const char* kIslandIDs = "IslandIDs";

struct SChild {
  std::string key;
  CRef group;
};

// A null handle and a value of another type both end in std::bad_cast, since the reference form of
// dynamic_cast throws it too.
CSubMeshGroup& AsGroup(const CRef& value) {
  if (!value) throw std::bad_cast();
  return dynamic_cast<CSubMeshGroup&>(*value);
}

// A copy of the group's children list, each checked to be a group: visitors
// may change the tree while a walk goes on.
std::vector<SChild> ChildGroups(const CVal& group) {
  const CTable& children = group.GetTableByPath(kChildren);
  std::vector<SChild> out;
  out.reserve(children.Size());
  for (auto it = children.begin(); it != children.end(); ++it) {
    // Called only for its check: a wrong entry throws here, before the caller has acted on any
    // child. The handles in the copy also keep a child alive if a visitor takes it out of the
    // table.
    AsGroup(*it);
    out.push_back({it.Key(), *it});
  }
  return out;
}

}  // namespace

// ---- Building the tree ------------------------------------------------------------

void CSubMeshGroup::AddGroup(std::string name, CRef group) {
  if (!group || dynamic_cast<CSubMeshGroup*>(group.Get()) == nullptr) {
    throw CEx("Trying yo add island in the children list of an SubMeshGroup");
  }
  GetNodeForWrite(kChildren)->Add(name, group, true);
}

// Sorts an item by its type: a group goes into the children table under its name, while an island
// is recorded by id alone and its name is not used. A null item skips the group branch and ends in
// std::bad_cast.
void CSubMeshGroup::AddItem(std::string name, CRef item) {
  if (item && dynamic_cast<CSubMeshGroup*>(item.Get()) != nullptr) {
    AddGroup(std::move(name), std::move(item));
    return;
  }
  if (!item) throw std::bad_cast();
  item->Refresh();
  const CSubMesh& island = dynamic_cast<const CSubMesh&>(*item);
  // Nothing looks for the id first. Keeping an island in one group only is up to the caller;
  // CheckIslandCoverage returns false on a repeated id.
  GetOwnIslandIDsForWrite().push_back(island.GetIslandID());
}

// Looks in this group's own list, then depth first in the children, and stops at the first group
// that holds the id. With toParent the island moves one level up from the group where it was
// found, not from the group the call started on. True means found, which is not the same as
// removed: see the root case.
bool CSubMeshGroup::RemoveIsland(std::uint32_t islandID, bool toParent) {
  const int id = static_cast<int>(islandID);
  const std::vector<int> ids = GetOwnIslandIDs();
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
    if (toParent) {
      CSubMeshGroup* parent = FindParentOfType<CSubMeshGroup>(*this);
      // The root keeps its islands: there is nowhere above to move them.
      if (parent == nullptr) return true;
      parent->GetOwnIslandIDsForWrite().push_back(id);
    }
    std::vector<int>& own = GetOwnIslandIDsForWrite();
    // Searched again because ids is a copy, and its iterators do not belong to this list.
    own.erase(std::find(own.begin(), own.end(), id));
    return true;
  }
  for (const SChild& child : ChildGroups(*this)) {
    if (AsGroup(child.group).RemoveIsland(islandID, toParent)) return true;
  }
  return false;
}

// Uses up the caller's vector from the back and leaves it empty. With toParent the islands
// therefore reach the parent in reverse: 3, 5, 8 are appended as 8, 5, 3. Ids that are not found
// are passed over.
void CSubMeshGroup::RemoveIslands(std::vector<std::uint32_t>& ids, bool toParent) {
  while (!ids.empty()) {
    const std::uint32_t id = ids.back();
    ids.pop_back();
    RemoveIsland(id, toParent);
  }
}

// Tests the direct children and the group's own islands, without descending. A child group that
// matches goes with its whole subtree; toParent matters only for islands, which the predicate sees
// with an empty key.
void CSubMeshGroup::RemoveItemsIf(const std::function<bool(CRef, std::string)>& predicate,
                                  bool toParent) {
  CTable& children = GetTableRefByPath(kChildren);
  // The index moves on only when an entry stays, because a removal brings the next entry to
  // position i.
  for (std::size_t i = 0; i < children.Size();) {
    // Copies: the predicate gets its own handle and key.
    const CTable::CEntry entry = children.GetEntry(i);
    if (predicate(entry.value, entry.key)) {
      children.RemoveAt(i);
    } else {
      ++i;
    }
  }

  const std::vector<int> ids = GetOwnIslandIDs();
  if (ids.empty()) return;
  const CMultiMeshUV& mesh = GetParentOfType<CMultiMeshUV>(*this);
  // The matches are gathered first, so the predicate has seen every own island before any of them
  // is moved or removed.
  std::vector<std::uint32_t> removed;
  for (const int id : ids) {
    const auto island = static_cast<std::uint32_t>(id);
    if (predicate(mesh.GetIslandRef(island), std::string())) removed.push_back(island);
  }
  RemoveIslands(removed, toParent);
}

void CSubMeshGroup::RemoveEmptyGroups(bool recursive) {
  CTable& children = GetTableRefByPath(kChildren);
  for (std::size_t i = 0; i < children.Size();) {
    CSubMeshGroup& child = AsGroup(children.At(i));
    // A tile group stays even when it has neither children nor islands.
    const bool empty = !child.GetBoolByPath("IsTile") &&
                       child.GetTableByPath(kChildren).IsEmpty() && child.GetOwnIslandIDs().empty();
    if (empty) {
      children.RemoveAt(i);
      continue;
    }
    // The child was judged before its own subtree is pruned. If A holds only an empty B, this call
    // removes B and keeps A; a second call removes A.
    if (recursive) child.RemoveEmptyGroups(true);
    ++i;
  }
}

// Hands the islands and child groups to the nearest group above and leaves this one empty. It does
// not take itself out of the parent's table; RemoveEmptyGroups can do that later. Without a group
// above, nothing changes.
void CSubMeshGroup::Dissolve() {
  CSubMeshGroup* parent = FindParentOfType<CSubMeshGroup>(*this);
  if (parent == nullptr) return;
  // A child named like this group replaces it in the parent's table, which
  // would release this group in the middle of its own operation: hold it.
  CRef self;
  if (const CVal* table = GetParent(); table != nullptr && table->IsTable()) {
    const int index = table->GetTable().IndexOf(this);
    if (index >= 0) self = table->GetTable().At(static_cast<std::size_t>(index));
  }

  // A separate list is needed because RemoveIslands empties its argument while the group's own
  // list shrinks. RemoveIsland looks in the own list first, so each id is found here and goes to
  // the parent.
  std::vector<std::uint32_t> ids;
  for (const int id : GetOwnIslandIDs()) ids.push_back(static_cast<std::uint32_t>(id));
  RemoveIslands(ids, true);
  for (SChild& child : ChildGroups(*this)) parent->AddGroup(child.key, child.group);
  GetTableRefByPath(kChildren).Clear();
}

// ---- Finding ------------------------------------------------------------------------

CSubMeshGroup* CSubMeshGroup::FindGroup(const std::string& name, bool recursive) {
  // A direct child wins over a deeper group of the same name. Below that the search is depth
  // first, so a match deep inside the first child comes before a shallower one inside the second.
  const CTable& children = GetTableByPath(kChildren);
  const int index = children.Find(name);
  if (index >= 0) {
    // An entry with this name that is not a group gives null, and the search does not go deeper.
    return dynamic_cast<CSubMeshGroup*>(children.At(static_cast<std::size_t>(index)).Get());
  }
  if (!recursive) return nullptr;
  for (const SChild& child : ChildGroups(*this)) {
    if (CSubMeshGroup* found = AsGroup(child.group).FindGroup(name, true)) return found;
  }
  return nullptr;
}

SGroupPath CSubMeshGroup::FindGroupOfIsland(CRef root, const std::string& rootPath,
                                            std::uint32_t islandID) {
  // This is what the caller gets when no group holds the island: a value of type TYPE_NONE and an
  // empty path.
  SGroupPath result{NewValOfType(TYPE_NONE), std::string()};
  const int id = static_cast<int>(islandID);
  ForEachGroupWithPath(
      root, -1,
      [&](CRef group, std::string path) {
        const std::vector<int> ids = AsGroup(group).GetOwnIslandIDs();
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) return;
        // The walk is not cut short at a match, so if several groups held the id, the last one
        // visited would be returned.
        result.Group = std::move(group);
        result.Path = std::move(path);
      },
      rootPath, true);
  return result;
}

// True when the groups together hold each id from 0 to islandCount - 1 exactly once. With a count
// of 3, {0, 2} and {1} pass; {0, 1} and {1, 2} fail on the second 1; {0, 1} alone fails on the
// final size test.
bool CSubMeshGroup::CheckIslandCoverage(CRef root, std::uint32_t islandCount) {
  std::set<int> met;
  bool covered = true;
  ForEachGroup(root, -1, [&](CRef group) {
    // The visitor cannot stop the walk, so after a failure the remaining visits just return.
    if (!covered) return;
    for (const int id : AsGroup(group).GetOwnIslandIDs()) {
      // An id that names no island of the mesh does not fit it either.
      if (id < 0 || static_cast<std::uint32_t>(id) >= islandCount || !met.insert(id).second) {
        covered = false;
        return;
      }
    }
  });
  return covered && met.size() == islandCount;
}

// The argument is the level of this group, and a group without children returns it unchanged.
// Called with 0, a group whose child has a child of its own gives 2.
int CSubMeshGroup::GetDepth(int depth) const {
  const std::vector<SChild> children = ChildGroups(*this);
  if (children.empty()) return depth;
  int deepest = depth + 1;
  for (const SChild& child : children) {
    deepest = std::max(deepest, AsGroup(child.group).GetDepth(depth + 1));
  }
  return deepest;
}

// Takes the lowest free number: with G0 and G2 in use it returns G1. Only names below this group
// are looked at, so a name unique in the whole tree needs a call on the root.
std::string CSubMeshGroup::MakeUniqueGroupName() const {
  std::vector<std::string> names;
  CollectGroupNames(names, true);
  const std::set<std::string> taken(names.begin(), names.end());
  for (unsigned n = 0;; ++n) {
    std::string name = "G" + std::to_string(n);
    if (taken.count(name) == 0) return name;
  }
}

void CSubMeshGroup::CollectGroupNames(std::vector<std::string>& out, bool recursive) const {
  for (const SChild& child : ChildGroups(*this)) {
    out.push_back(child.key);
    if (recursive) AsGroup(child.group).CollectGroupNames(out, true);
  }
}

// ---- Walks ------------------------------------------------------------------------

void CSubMeshGroup::ForEachGroup(const CRef& group, int depth,
                                 const std::function<void(CRef)>& visit) {
  ForEachGroupWithPath(
      group, depth, [&visit](CRef found, const std::string&) { visit(std::move(found)); },
      std::string(), false);
}

// A negative depth visits the whole subtree, parents before children. Zero visits the group alone,
// and n > 0 visits only the groups exactly n levels down, not those in between.
void CSubMeshGroup::ForEachGroupWithPath(const CRef& group, int depth,
                                         const std::function<void(CRef, std::string)>& visit,
                                         const std::string& path, bool fullPaths) {
  const CSubMeshGroup& self = AsGroup(group);
  if (depth <= 0) visit(group, path);
  if (depth == 0) return;
  const int childDepth = depth < 0 ? -1 : depth - 1;
  // The children are listed after the visit, so children the visitor adds to or removes from this
  // group count; later changes to this list do not.
  for (const SChild& child : ChildGroups(self)) {
    // With full paths, child "A" of a group at "R" is reported as "R.Children.A"; otherwise as
    // plain "A".
    ForEachGroupWithPath(child.group, childDepth, visit,
                         fullPaths ? path + ".Children." + child.key : child.key, fullPaths);
  }
}

void CSubMeshGroup::ForEachGroupDescendIf(const CRef& group,
                                          const std::function<bool(CRef, int)>& visit, int depth) {
  const CSubMeshGroup& self = AsGroup(group);
  // False leaves out everything below this group, while its siblings are still visited. Here depth
  // counts up from the starting value and does not limit the walk.
  if (!visit(group, depth)) return;
  for (const SChild& child : ChildGroups(self)) {
    ForEachGroupDescendIf(child.group, visit, depth + 1);
  }
}

void CSubMeshGroup::CollectGroupPaths(const CRef& group, std::vector<SGroupPath>& out, int depth,
                                      const std::string& path) {
  ForEachGroupWithPath(
      group, depth,
      [&out](CRef found, std::string foundPath) {
        out.push_back({std::move(found), std::move(foundPath)});
      },
      path, true);
}

// Same walk as CollectGroupPaths, but each entry's Path holds only the group's key in its parent's
// table.
void CSubMeshGroup::CollectGroups(const CRef& group, std::vector<SGroupPath>& out, int depth,
                                  const std::string& name) {
  ForEachGroupWithPath(
      group, depth,
      [&out](CRef found, std::string key) {
        out.push_back({std::move(found), std::move(key)});
      },
      name, false);
}

void CSubMeshGroup::CollectGroupRefs(const CRef& group, std::vector<CRef>& out, int depth) {
  ForEachGroup(group, depth, [&out](CRef found) { out.push_back(std::move(found)); });
}

// ---- Islands and geometry of a subtree ------------------------------------------------

std::vector<CVector2> CSubMeshGroup::GetOutlinePoints() const {
  std::vector<CVector2> points;
  const std::vector<int> ids = GetOwnIslandIDs();
  if (!ids.empty()) {
    const CMultiMeshUV& mesh = GetParentOfType<CMultiMeshUV>(*this);
    for (const int id : ids) {
      const std::vector<CVector2> outline =
          mesh.GetIsland(static_cast<std::uint32_t>(id)).GetOutline();
      // Each outline goes in front of what is there, keeping its own point order. With own islands
      // 1 and 2 and one child, the result is the child's points, then those of 2, then those of 1.
      points.insert(points.begin(), outline.begin(), outline.end());
    }
  }
  for (const SChild& child : ChildGroups(*this)) {
    const std::vector<CVector2> inner = AsGroup(child.group).GetOutlinePoints();
    points.insert(points.begin(), inner.begin(), inner.end());
  }
  return points;
}

// An island listed in two groups of the subtree would be transformed twice, so this relies on each
// id being held once.
void CSubMeshGroup::TransformUV(const CTransform& t) {
  const std::vector<int> ids = GetOwnIslandIDs();
  if (!ids.empty()) {
    CMultiMeshUV& mesh = GetParentOfType<CMultiMeshUV>(*this);
    for (const int id : ids) mesh.GetIsland(static_cast<std::uint32_t>(id)).TransformUV(t);
  }
  for (const SChild& child : ChildGroups(*this)) AsGroup(child.group).TransformUV(t);
}

}  // namespace NTZR
