#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/cbox3d.h"
#include "value/cref.h"
#include "value/cvector2.h"
#include "value/cvector3.h"

namespace NTZR {

class CSubMesh;
class CSubMeshGroup;
class CTransform;

namespace NFinalPack {

class COutline;

// One item the packer places: an island or a whole island group, which moves
// as one rigid unit. The handle is shared with the document's tree, so the
// item reads the value's current settings and moves its real UVs; items are
// cheap copies made for one packing.
//
// Settings live on the value: "TopoStable.Pack" (the packing settings table,
// possibly missing), "TopoStable.Pack.Locked", "TopoStable.Pack.BBoxMode",
// "TopoStable.Pack.Stacked", a group's "TopoStable.Selected", and the derived
// "AreaUV", "Area3D" and "BBoxUV".
//
// Threads: the library worker only.
class CPackItem {
 public:
  CPackItem() = default;
  // An item for an island or a group, told apart by the value's class; any
  // other value (or an empty handle) throws CEx "Must be a CSubMeshGroup or a
  // CSubMesh".
  explicit CPackItem(CRef value);
  // An item whose kind the caller already knows (not checked).
  CPackItem(CRef value, bool isGroup, bool enabled = true)
      : Value(std::move(value)), Enabled(enabled ? 1 : 0), IsGroup(isGroup ? 1 : 0) {}

  // The value tree's by-path getters on the island or group; their errors
  // pass through.
  bool GetBool(std::string_view path) const;
  double GetDouble(std::string_view path) const;
  CBox3D GetBox3d(std::string_view path) const;
  bool Exists(std::string_view path) const;
  CRef GetValue() const { return Value; }

  // The value as an island, or as a group; std::bad_cast when it is another
  // class or the handle is empty.
  CSubMesh& GetSubMesh() const;
  CSubMeshGroup& GetGroup() const;

  // The filter that collects tiles and groups for packing, export and the
  // group tasks. With selectedOnly: a group answers its
  // "TopoStable.Selected", an island its selected flag. Otherwise, with
  // unlockedOnly: true unless "TopoStable.Pack.Locked" is present and not
  // false. Otherwise true.
  bool IsGroupAccepted(bool selectedOnly, bool unlockedOnly) const;

  // Whether the packer must leave the item where it is. With useSelection an
  // unselected item is locked (a group by its "TopoStable.Selected", an
  // island by its selected flag); without, an item whose
  // "TopoStable.Pack.Locked" is enabled.
  bool IsLocked(bool useSelection) const;
  // Whether the packer may turn the item. With useCached the stored flag
  // (true on construction); otherwise recomputed and stored: false for a
  // group, for a symmetric island (self-symmetric or mirrored: turning it
  // would break the pairing) and for an island with a straightness
  // constraint on an edge; true otherwise.
  bool UpdateMayRotate(bool useCached);
  bool GetMayRotate() const { return MayRotate; }

  // For a group, appends its children to out: the islands of its
  // "IslandIDs" (in order; without the unselected ones with selectedOnly,
  // without the hidden ones with visibleOnly, and only those on which key is
  // enabled when key is not empty), then its child groups (without the
  // unselected ones with selectedOnly; only those on which key is enabled
  // when it is not empty), each followed, with recursive, by its own
  // children collected the same way (whether or not it was appended). An
  // island item appends nothing.
  void CollectChildren(std::vector<CPackItem>& out, bool selectedOnly, bool visibleOnly,
                       const std::string& key, bool recursive) const;

  // Moves the item's UVs by t's 3D point map (a planar transform moves U and
  // V and scales W): the island's, or those of every island of the group and
  // of its sub-groups.
  void TransformUV(const CTransform& t) const;
  // The item's UV outline points: the island's outline, or those of all
  // islands of the group's subtree in one list (order not meaningful).
  std::vector<CVector2> GetOutlinePoints() const;

  // Polar angle, in (-pi, pi], of UV(VA) - UV(VB) of the island's edge 0; 0
  // for a group or an island without edges. Orienting by it makes the
  // result independent of the island's current turn.
  double GetFirstEdgeAngle() const;
  // The UV turn of the island relative to its 3D shape seen along its mean
  // normal n, measured against axis: the angle of the best similarity from
  // the vertices' XYZ projected on (axis x n, n x (axis x n)) to their UVs.
  // Turning the island by minus this angle points axis's image along +V. 0
  // for a group.
  double GetAxisAngle(const CVector3& axis) const;
  // "AreaUV" / 0.8: the area the item is expected to take with its share of
  // the gaps.
  double GetEstimatedArea() const;
  // Whether the item's UVs can be packed at all: a finite "BBoxUV" and a
  // finite "AreaUV" above 0. UVs that are NaN or infinite (a broken file)
  // or that enclose nothing (every UV on one point or line) give no size to
  // place, and would turn the whole group's layout into NaN.
  bool HasPackableUVs() const;

  CRef Value;
  std::uint8_t Enabled = 1;
  std::uint8_t IsGroup = 0;
  bool MayRotate = true;
};

// Appends the outline segments of item to out: for an island with an
// opening, flat in W and not in box mode, every edge whose flags share a bit
// with edgeMask, from its first to its second vertex's UV; for any other
// island and for a group in box mode, the four sides of its "BBoxUV"; for
// any other group, the outlines of its islands (only the first one when the
// group is "Stacked") and then of its child groups, recursively.
void CollectOutline(COutline& out, const CPackItem& item, unsigned edgeMask);

}  // namespace NFinalPack
}  // namespace NTZR
