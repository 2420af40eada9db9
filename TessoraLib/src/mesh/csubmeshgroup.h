#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "value/cex.h"
#include "value/cref.h"
#include "value/cval.h"
#include "value/cvector2.h"

namespace NTZR {

class CTransform;

// ---- Parent walks ------------------------------------------------------------------

// The first ancestor of value (its parent, the parent's parent, ...) that is a
// T, or null when there is none.
template <class T>
T* FindParentOfType(const CVal& value) {
  for (CVal* ancestor = value.GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent()) {
    if (T* found = dynamic_cast<T*>(ancestor)) return found;
  }
  return nullptr;
}

// The same walk; throws CEx "Parent of given type <T> not found while walking
// up CVal Tree:\n" followed by value's debug path when there is no such
// ancestor.
template <class T>
T& GetParentOfType(const CVal& value) {
  if (T* found = FindParentOfType<T>(value)) return *found;
  throw CEx("Parent of given type " + CVal::ClassName(typeid(T)) +
            " not found while walking up CVal Tree:\n" + value.GetDebugPath(""));
}

// ---- Group walks -------------------------------------------------------------------

// One group met by a walk: its handle, and either its path from the walk's
// starting path ("RootGroup.Children.Tile_0_0") or only its key.
struct SGroupPath {
  CRef Group;
  std::string Path;
};

// The bool at "TopoStable.Selected" of v; a missing key is the path error of
// the value tree.
bool IsTopoStableSelected(const CVal& v);
// Set (true) or clear (false) that bool through the tree's write access, so
// the group's stamp advances; a missing key throws CVal::CExNotFound.
void SetTopoStableSelected(CVal& group);
void ClearTopoStableSelected(CVal& group);

// A node of the island-group tree that drives packing and the UV tile layout.
// The tree hangs under the document mesh as "RootGroup"; each group keeps its
// child groups under "Children" (one key per group) and the indices of its own
// islands under "IslandIDs". Everything lives in the group's children:
//   "Children"          table of child groups
//   "IslandIDs"         ints, indices of the islands directly in this group
//   "BBoxUV", "BBox3D"  union of the boxes of the group's islands and of its
//                       child groups (computed on every read)
//   "AreaUV", "Area3D"  sum of the same areas (an island listed twice in a
//                       subtree counts twice)
//   "IsRoot"            true only for the document's "RootGroup"
//   "TopoStable"        persistent layout settings:
//     "Selected", "Box" (the layout box, the packing target; see below), "U",
//     "V" (tile column and row in the parent's box), "NU", "NV" (tile columns
//     and rows: the children's largest "U" / "V" + 1, computed), "Tiling",
//     "TileRatioMode" (texture display factors), and what other subsystems
//     add, such as the packing settings under "Pack".
//   "IsTile"            the group is a UV tile
//
// "TopoStable.Box" is derived from its stored value on every read: the root
// keeps it (it is the layout's reference frame), a tile takes its parent's
// box moved by (U x width, V x height), and any other group keeps the stored
// size with the minimum corner moved onto that of its "BBoxUV". A new group
// stores an empty box at the origin.
//
// Everything that reaches islands finds the document mesh by walking up the
// parent links, so groups work only inside a document's tree; elsewhere such
// reads throw the "Parent of given type" error.
//
// Threads: the library worker only; takes no lock.
class CSubMeshGroup : public CVal {
 public:
  // A new group with all its children and defaults under parent (null is
  // ignored; a parent that is not a table throws CEx).
  explicit CSubMeshGroup(CVal* parent = nullptr);
  CSubMeshGroup(const CSubMeshGroup&) = delete;
  ~CSubMeshGroup() override;

  using CVal::operator=;
  // A deep copy of the group and its subtree, without a parent.
  CVal* Clone() const override;
  // The value's reader, then the compute functions of the seven computed
  // children are attached again (a reader that clears first replaces them by
  // plain values). A text without one of them throws CVal::CExNotFound.
  void Read(std::istream& stream, int mode) override;
  // "CSubMeshGroup ".
  void WriteTypeName(std::ostream& stream) const override;

  // The value factory for the text reader (a CVal::UserTypeFactoryFunction):
  // a new group under parent for exactly "CSubMeshGroup", an empty handle for
  // any other name.
  static CRef CreateForTypeName(std::string_view typeName, CVal* parent);

  // ---- Islands and geometry ---------------------------------------------------

  // Empties out, then the group's own islands that pass the island filter, in
  // "IslandIDs" order: selected ones (unless filterSelected is off) that are
  // visible (unless filterVisible is off). With filterSelected and
  // allIfNoneSelected, and no island both visible and selected, every island
  // (visible ones only with filterVisible) and false. Otherwise returns
  // HasVisibleSelectedIslands().
  bool GetIslandIDs(std::vector<std::uint32_t>& out, bool filterSelected, bool filterVisible,
                    bool allIfNoneSelected) const;
  // True when one of the group's own islands is both visible and selected.
  bool HasVisibleSelectedIslands() const;
  // Makes "TopoStable.Box" the group's "BBoxUV" grown on one side to the
  // box's previous aspect (width / height, 1 for a box of height 0): the
  // packer's target that holds all the group's islands.
  void FitBoxToBBoxUV();
  // Makes "TopoStable.Box" a copy of the group's "BBoxUV" (bounds and
  // validity): after a packing, a user group's box is what it holds.
  void SetBoxFromBBoxUV();

  // ---- Building the tree (csubmeshgroup_tree.cpp) ------------------------------

  // Adds group to "Children" under name, replacing an entry of that name.
  // Throws CEx "Trying yo add island in the children list of an SubMeshGroup"
  // when the value is not a group.
  void AddGroup(std::string name, CRef group);
  // A group goes to AddGroup; any other value is refreshed and must be an
  // island (std::bad_cast otherwise), whose IslandID is appended to
  // "IslandIDs" (made when missing; an id already listed is listed again).
  // name is used for groups only.
  void AddItem(std::string name, CRef item);
  // Removes the first occurrence of islandID from this group's "IslandIDs",
  // or else from the first child (in order, recursively) that lists it. With
  // toParent the id is appended to the parent group's list first; a group
  // without a parent group (the root) then keeps it. True when some group of
  // the subtree listed it.
  bool RemoveIsland(std::uint32_t islandID, bool toParent);
  // RemoveIsland for each id taken from the back of ids, which ends empty.
  void RemoveIslands(std::vector<std::uint32_t>& ids, bool toParent);
  // Removes the child groups for which predicate(child, key) holds, then the
  // own islands for which predicate(island handle, "") holds (through
  // RemoveIslands with toParent). "IslandIDs" other than ints throws the
  // value tree's bad-type error.
  void RemoveItemsIf(const std::function<bool(CRef, std::string)>& predicate, bool toParent);
  // Removes every child that is not a tile and has neither children nor
  // islands; with recursive, cleans the other children the same way (a child
  // emptied by its own cleaning stays until the next pass).
  void RemoveEmptyGroups(bool recursive);
  // Hands this group's islands and child groups to its parent group (a child
  // replaces a same-named entry there) and empties "Children". The group
  // itself stays in the parent's "Children". Without a parent group nothing
  // happens.
  void Dissolve();

  // ---- Finding ------------------------------------------------------------------

  // The child group with exactly this key (null when that entry is not a
  // group); else, with recursive, the first match in each child's subtree, in
  // order; else null.
  CSubMeshGroup* FindGroup(const std::string& name, bool recursive);
  // The last group, in a pre-order walk from root, that lists islandID, with
  // its path from rootPath (children joined by ".Children."). When no group
  // lists it: a new value of type none and an empty path.
  static SGroupPath FindGroupOfIsland(CRef root, const std::string& rootPath,
                                      std::uint32_t islandID);
  // True when no island id is listed twice in the tree from root, and the ids
  // listed are exactly the islands 0 to islandCount - 1.
  static bool CheckIslandCoverage(CRef root, std::uint32_t islandCount);
  // depth for a group without children, else the largest GetDepth(depth + 1)
  // of its children.
  int GetDepth(int depth) const;
  // "G" followed by the smallest n >= 0 that no descendant's key equals.
  std::string MakeUniqueGroupName() const;
  // Appends the keys of "Children" and, with recursive, of every descendant,
  // depth first in table order.
  void CollectGroupNames(std::vector<std::string>& out, bool recursive) const;

  // ---- Walks --------------------------------------------------------------------
  // depth -1 visits the whole subtree, 0 the group itself, d > 0 the groups
  // exactly d levels below (not the group itself). Visits are pre-order, and
  // a child that is not a group throws std::bad_cast. Each level walks a copy
  // of its children list, so a visitor may change the tree below it.

  static void ForEachGroup(const CRef& group, int depth, const std::function<void(CRef)>& visit);
  // The path of a child is its parent's path + ".Children." + its key with
  // fullPaths, else only its key; the starting group gets path.
  static void ForEachGroupWithPath(const CRef& group, int depth,
                                   const std::function<void(CRef, std::string)>& visit,
                                   const std::string& path, bool fullPaths);
  // Calls visit(group, depth) and goes into each child with depth + 1 only
  // when it returns true.
  static void ForEachGroupDescendIf(const CRef& group, const std::function<bool(CRef, int)>& visit,
                                    int depth);
  // Appends (group, full path from path) for each visited group.
  static void CollectGroupPaths(const CRef& group, std::vector<SGroupPath>& out, int depth,
                                const std::string& path);
  // Appends (group, its key) for each visited group; the starting group gets
  // name.
  static void CollectGroups(const CRef& group, std::vector<SGroupPath>& out, int depth,
                            const std::string& name);
  // Appends the handle of each visited group.
  static void CollectGroupRefs(const CRef& group, std::vector<CRef>& out, int depth);

  // ---- Islands and geometry of a subtree ------------------------------------------

  // The UV outlines of the subtree's islands: each island's outline block, in
  // island order, then each child's points, every block inserted in front of
  // what was gathered so far (blocks come out in reverse order of visit).
  std::vector<CVector2> GetOutlinePoints() const;
  // Applies t to the UVs of the group's islands, then of every child group.
  void TransformUV(const CTransform& t);

 private:
  struct SBare {};
  // A table without children, for Clone.
  explicit CSubMeshGroup(SBare);
  void AttachComputeFunctions();
  // "IslandIDs", or an empty list when the key is missing.
  std::vector<int> GetOwnIslandIDs() const;
  // "IslandIDs" for writing, made when missing.
  std::vector<int>& GetOwnIslandIDsForWrite();
};

}  // namespace NTZR
