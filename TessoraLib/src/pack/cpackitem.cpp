/*
 * Lets the packing treat a single island and a group of islands alike: an item holds a reference
 * to one of the two, and IsGroup decides which cast a method makes. Areas, boxes and locks are
 * read through Value when asked for, while the rotation flag is kept in the item until
 * UpdateMayRotate recomputes it. A group names its islands by ID, resolved through the parent
 * mesh, and holds further groups under Children, so gathering outlines or children walks that
 * tree. Outlines are built as separate segments, taken from mesh edges or from the sides of the UV
 * box.
 */
#include "pack/cpackitem.h"

#include <cmath>

#include <typeinfo>

#include "geometry/ngeomtools_hull.h"
#include "mesh/cdatasym.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "pack/cslicedarea.h"
#include "value/cex.h"
#include "value/ctransform2.h"

namespace NTZR::NFinalPack {

namespace {

// The four sides of the box's U/V extent, counter-clockwise from (xmin, ymin).
void AppendBoxOutline(COutline& out, const CBox3D& box3d) {
  const CBox2D box = box3d.GetBox2D();
  for (unsigned corner = 0; corner < 4; ++corner) {
    // The modulo closes the outline: corner 3 is joined to corner 0.
    out.AddSegment(box.GetCorner(corner), box.GetCorner((corner + 1) % 4));
  }
}

void CollectIslandOutline(COutline& out, const CSubMesh& island, unsigned edgeMask) {
  // Real edges are used only when all three conditions hold; otherwise the box stands in and
  // edgeMask has no effect.
  if (island.HasOpening() && island.IsFlatW() && !island.IsEnabled("TopoStable.Pack.BBoxMode")) {
    for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
      const CEdgeUV& edge = island.GetEdge(e);
      // One shared bit is enough for an edge to be taken.
      if ((edge.GetProperties() & edgeMask) == 0) continue;
      out.AddSegment(edge.GetVert(0).GetUVW().GetXY(), edge.GetVert(1).GetUVW().GetXY());
    }
  } else {
    AppendBoxOutline(out, island.GetBox3dByPath("BBoxUV"));
  }
}

void CollectGroupOutline(COutline& out, const CSubMeshGroup& group, unsigned edgeMask) {
  // Box mode ends the walk here: one box replaces the group's islands and its whole subtree.
  if (group.IsEnabled("TopoStable.Pack.BBoxMode")) {
    AppendBoxOutline(out, group.GetBox3dByPath("BBoxUV"));
    return;
  }
  const std::vector<int> ids =
      group.Exists("IslandIDs") ? group.GetIntsByPath("IslandIDs") : std::vector<int>();
  if (!ids.empty()) {
    const CMultiMeshUV& mesh = GetParentOfType<CMultiMeshUV>(group);
    // Stacked islands lie on top of each other: one outline stands for all.
    const std::size_t count = group.IsEnabled("TopoStable.Pack.Stacked") ? 1 : ids.size();
    for (std::size_t i = 0; i < count; ++i) {
      CollectIslandOutline(out, mesh.GetIsland(static_cast<std::uint32_t>(ids[i])), edgeMask);
    }
  }
  if (!group.Exists("Children")) return;
  for (const CRef& child : group.GetTableByPath("Children")) {
    CollectGroupOutline(out, dynamic_cast<const CSubMeshGroup&>(*child), edgeMask);
  }
}

}  // namespace

// The checks read the member because the parameter has already been moved from.
CPackItem::CPackItem(CRef value) : Value(std::move(value)) {
  if (dynamic_cast<CSubMeshGroup*>(Value.Get()) != nullptr) {
    IsGroup = 1;
  } else if (dynamic_cast<CSubMesh*>(Value.Get()) == nullptr) {
    throw CEx("Must be a CSubMeshGroup or a CSubMesh");
  }
}

bool CPackItem::GetBool(std::string_view path) const { return Value->GetBoolByPath(path); }
double CPackItem::GetDouble(std::string_view path) const { return Value->GetDoubleByPath(path); }
CBox3D CPackItem::GetBox3d(std::string_view path) const { return Value->GetBox3dByPath(path); }
bool CPackItem::Exists(std::string_view path) const { return Value->Exists(path); }

CSubMesh& CPackItem::GetSubMesh() const {
  // An empty item throws the same exception as a failed reference cast, so callers meet one type
  // for both.
  if (!Value) throw std::bad_cast();
  return dynamic_cast<CSubMesh&>(*Value);
}

CSubMeshGroup& CPackItem::GetGroup() const {
  if (!Value) throw std::bad_cast();
  return dynamic_cast<CSubMeshGroup&>(*Value);
}

bool CPackItem::IsGroupAccepted(bool selectedOnly, bool unlockedOnly) const {
  // Selection takes precedence: with both flags set, a selected item is accepted even when it is
  // locked.
  if (selectedOnly) {
    if (IsGroup != 0) return IsTopoStableSelected(GetGroup());
    return GetSubMesh().HasProperty(CSubMesh::PROPERTY_SELECTED);
  }
  // An empty item has no lock to read.
  if (unlockedOnly) return !Value || !Value->IsEnabled("TopoStable.Pack.Locked");
  return true;
}

bool CPackItem::IsLocked(bool useSelection) const {
  // In this mode the selection replaces the stored lock: whatever is not selected counts as
  // locked.
  if (useSelection) {
    if (IsGroup != 0) return !IsTopoStableSelected(GetGroup());
    return !GetSubMesh().HasProperty(CSubMesh::PROPERTY_SELECTED);
  }
  return Value->IsEnabled("TopoStable.Pack.Locked");
}

// A group is never allowed to rotate. The cached answer does not follow later changes to symmetry
// or constrained edges; call with useCached false after those.
bool CPackItem::UpdateMayRotate(bool useCached) {
  if (useCached) return MayRotate;
  if (IsGroup != 0) {
    MayRotate = false;
    return MayRotate;
  }
  const CSubMesh& island = GetSubMesh();
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  int symType = CDataSym::SYM_TYPE_NONE;
  if (mesh.Exists("DataSym")) {
    symType = dynamic_cast<const CDataSym&>(*mesh.Get("DataSym")).GetSymType(island);
  }
  MayRotate = symType <= CDataSym::SYM_TYPE_DISABLED && !island.HasConstrainedEdge();
  return MayRotate;
}

// Appends the group's own islands first, then its child groups, each followed by its descendants
// when recursive. visibleOnly filters islands only.
void CPackItem::CollectChildren(std::vector<CPackItem>& out, bool selectedOnly, bool visibleOnly,
                                const std::string& key, bool recursive) const {
  if (IsGroup == 0) return;
  const CSubMeshGroup& group = GetGroup();
  const std::vector<int> ids =
      group.Exists("IslandIDs") ? group.GetIntsByPath("IslandIDs") : std::vector<int>();
  if (!ids.empty()) {
    const CMultiMeshUV& mesh = GetParentOfType<CMultiMeshUV>(group);
    for (const int id : ids) {
      const CRef& islandRef = mesh.GetIslandRef(static_cast<std::uint32_t>(id));
      const CSubMesh& island = dynamic_cast<const CSubMesh&>(*islandRef);
      if (selectedOnly && !island.HasProperty(CSubMesh::PROPERTY_SELECTED)) continue;
      if (visibleOnly && !island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
      if (!key.empty() && !island.IsEnabled(key)) continue;
      out.emplace_back(islandRef, false);
    }
  }
  if (!group.Exists("Children")) return;
  for (const CRef& child : group.GetTableByPath("Children")) {
    // An unselected child is dropped with its whole subtree, whereas one that merely lacks the key
    // is still descended into below.
    if (selectedOnly && !IsTopoStableSelected(*child)) continue;
    if (key.empty() || child->IsEnabled(key)) out.emplace_back(child, true);
    if (recursive)
      CPackItem(child, true).CollectChildren(out, selectedOnly, visibleOnly, key, true);
  }
}

// The const covers the item only; the island or group it refers to is modified.
void CPackItem::TransformUV(const CTransform& t) const {
  if (IsGroup != 0) {
    GetGroup().TransformUV(t);
  } else {
    GetSubMesh().TransformUV(t);
  }
}

std::vector<CVector2> CPackItem::GetOutlinePoints() const {
  if (IsGroup != 0) return GetGroup().GetOutlinePoints();
  return GetSubMesh().GetOutline();
}

double CPackItem::GetFirstEdgeAngle() const {
  if (IsGroup != 0) return 0.0;
  const CSubMesh& island = GetSubMesh();
  if (island.GetEdgesNB() == 0) return 0.0;
  const CEdgeUV& edge = island.GetEdge(0);
  const CVector3 a = edge.GetVert(0).GetUVW();
  const CVector3 b = edge.GetVert(1).GetUVW();
  // The direction runs from end 1 to end 0: ends (3, 1) and (1, 1) give the vector (2, 0).
  return CVector2(a.x - b.x, a.y - b.y).GetAngle();
}

double CPackItem::GetAxisAngle(const CVector3& axis) const {
  if (IsGroup != 0) return 0.0;
  const CSubMesh& island = GetSubMesh();
  const std::uint32_t triangles = island.GetTrisNB();
  CVector3 normal;
  for (std::uint32_t t = 0; t < triangles; ++t) normal += island.GetTri(t).GetNormal(true, true);
  // The guard avoids dividing by zero on an island without triangles.
  if (triangles > 0) normal = normal * (1.0 / triangles);
  // e1 is perpendicular to both axis and normal, and e2 follows the axis as projected into the
  // island's mean plane. For axis (0, 0, 1) and normal (0, -1, 0), e1 is (1, 0, 0) and e2 is (0,
  // 0, 1).
  const CVector3 e1 = axis.Cross(normal);
  const CVector3 e2 = normal.Cross(e1);
  std::vector<CVector2> projected;
  std::vector<CVector2> uvs;
  projected.reserve(island.GetVertsNB());
  uvs.reserve(island.GetVertsNB());
  // Both lists are filled in the same pass so that equal indices mean the same vertex, which the
  // fit below relies on.
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const CVertexUV& vertex = island.GetVert(v);
    projected.emplace_back(vertex.GetXYZ().Dot(e1), vertex.GetXYZ().Dot(e2));
    uvs.push_back(vertex.GetUVW().GetXY());
  }
  return NGeomTools::ComputeSimilarity2D(projected, uvs).Angle;
}

// Dividing by 0.8 adds a quarter: an area of 4 is estimated as 5.
double CPackItem::GetEstimatedArea() const { return Value->GetDoubleByPath("AreaUV") / 0.8; }

bool CPackItem::HasPackableUVs() const {
  const double area = Value->GetDoubleByPath("AreaUV");
  // Zero, negative, infinite and NaN areas are all rejected before the box is read.
  if (!std::isfinite(area) || !(area > 0.0)) return false;
  const CBox3D box = GetBox3d("BBoxUV");
  return std::isfinite(box.GetXMin()) && std::isfinite(box.GetXMax()) &&
         std::isfinite(box.GetYMin()) && std::isfinite(box.GetYMax());
}

void CollectOutline(COutline& out, const CPackItem& item, unsigned edgeMask) {
  out.InvalidateBox();
  if (item.IsGroup != 0) {
    CollectGroupOutline(out, item.GetGroup(), edgeMask);
  } else {
    CollectIslandOutline(out, item.GetSubMesh(), edgeMask);
  }
}

}  // namespace NTZR::NFinalPack
