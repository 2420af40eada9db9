#pragma once

#include <cstdint>
#include <utility>

#include "value/cref.h"

namespace NTZR {

class CSubMesh;
class CSubMeshGroup;

namespace NFinalPack {

// One item the packer places: an island or a whole island group, shared with
// the document's tree through its handle.
class CPackItem {
 public:
  CPackItem() = default;
  CPackItem(CRef value, bool isGroup, bool enabled = true)
      : Value(std::move(value)), Enabled(enabled ? 1 : 0), IsGroup(isGroup ? 1 : 0) {}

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

  CRef Value;
  std::uint8_t Enabled = 1;
  std::uint8_t IsGroup = 0;
};

}  // namespace NFinalPack
}  // namespace NTZR
