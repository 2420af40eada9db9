#include "pack/cpackitem.h"

#include <typeinfo>

#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"

namespace NTZR::NFinalPack {

CSubMesh& CPackItem::GetSubMesh() const {
  if (!Value) throw std::bad_cast();
  return dynamic_cast<CSubMesh&>(*Value);
}

CSubMeshGroup& CPackItem::GetGroup() const {
  if (!Value) throw std::bad_cast();
  return dynamic_cast<CSubMeshGroup&>(*Value);
}

bool CPackItem::IsGroupAccepted(bool selectedOnly, bool unlockedOnly) const {
  if (selectedOnly) {
    if (IsGroup != 0) return IsTopoStableSelected(GetGroup());
    return GetSubMesh().HasProperty(CSubMesh::PROPERTY_SELECTED);
  }
  // An empty item has no lock to read.
  if (unlockedOnly) return !Value || !Value->IsEnabled("TopoStable.Pack.Locked");
  return true;
}

}  // namespace NTZR::NFinalPack
