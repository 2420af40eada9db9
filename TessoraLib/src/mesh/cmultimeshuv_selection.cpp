#include "mesh/cmultimeshuv.h"

#include <unordered_set>

#include "mesh/csubmesh.h"
#include "value/cbox3d.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr std::uint32_t kVisible = CVertexUV::PROPERTY_VISIBLE;
constexpr std::uint32_t kVisibleSelected =
    CVertexUV::PROPERTY_VISIBLE | CVertexUV::PROPERTY_SELECTED;

void AppendEdgeEnds(const CSubMesh& island, std::uint32_t mask, std::vector<std::uint32_t>& out) {
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    if (!edge.HasProperty(mask)) continue;
    out.push_back(edge.GetVertID(0));
    out.push_back(edge.GetVertID(1));
  }
}

void AppendTriCorners(const CSubMesh& island, std::uint32_t mask, std::vector<std::uint32_t>& out) {
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    if (!tri.HasProperty(mask)) continue;
    for (std::uint32_t c = 0; c < 3; ++c) out.push_back(tri.GetVertID(c));
  }
}

void AppendAllVerts(const CSubMesh& island, std::vector<std::uint32_t>& out) {
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) out.push_back(island.GetVert(v).GetID());
}

// Vertex ids of the island's vertices, edges or triangles whose flag word
// holds mask; false (nothing appended) for any other kind.
bool AppendVertsOfFlaggedElements(const CSubMesh& island, PRIMTYPES kind, std::uint32_t mask,
                                  std::vector<std::uint32_t>& out) {
  switch (kind) {
    case PRIMTYPE_VERTEX:
      island.CollectVertsWithProperty(mask, out, false);
      return true;
    case PRIMTYPE_EDGE:
      AppendEdgeEnds(island, mask, out);
      return true;
    case PRIMTYPE_TRIANGLE:
      AppendTriCorners(island, mask, out);
      return true;
    default:
      return false;
  }
}

void ExtendWithVerts(const CMultiMeshUV& mesh, const std::vector<std::uint32_t>& ids, bool xyz,
                     CBox3D& box) {
  box = CBox3D();
  for (const std::uint32_t v : ids) box.Extend(mesh.GetVert(v).GetCoord(xyz));
}

const char* IslandBoxKey(bool xyz) { return xyz ? "BBox3D" : "BBoxUV"; }

}  // namespace

bool CMultiMeshUV::HasVisibleSelectedIslands() const {
  const std::uint32_t n = GetIslandsNB();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (GetIsland(i).HasProperty(CSubMesh::PROPERTY_SELECTED | CSubMesh::PROPERTY_VISIBLE)) {
      return true;
    }
  }
  return false;
}

bool CMultiMeshUV::GetIslandIDs(std::vector<std::uint32_t>& out, bool filterSelected,
                                bool filterVisible, bool allIfNoneSelected) const {
  out.clear();
  const bool any = HasVisibleSelectedIslands();
  const std::uint32_t n = GetIslandsNB();
  if (filterSelected && allIfNoneSelected && !any) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!filterVisible || GetIsland(i).HasProperty(CSubMesh::PROPERTY_VISIBLE)) out.push_back(i);
    }
    return false;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const CSubMesh& island = GetIsland(i);
    if (filterSelected && !island.HasProperty(CSubMesh::PROPERTY_SELECTED)) continue;
    if (filterVisible && !island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
    out.push_back(i);
  }
  return any;
}

void CMultiMeshUV::GetPrimIDs(std::vector<std::uint32_t>& out, PRIMTYPES kind, bool filterSelected,
                              bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> islands;
  GetIslandIDs(islands, filterSelected, filterVisible, allIfNoneSelected);
  out.clear();
  if (kind == PRIMTYPE_ISLAND) {
    out = islands;
    return;
  }
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = GetIsland(i);
    switch (kind) {
      case PRIMTYPE_VERTEX:
        island.CollectVertsWithProperty(kVisibleSelected, out, false);
        break;
      case PRIMTYPE_EDGE:
        island.CollectEdgesWithProperty(kVisibleSelected, out, false);
        break;
      case PRIMTYPE_TRIANGLE:
        island.CollectTrisWithProperty(kVisibleSelected, out, false);
        break;
      default:
        return;
    }
  }
}

void CMultiMeshUV::GetVertIDsOfPrims(std::vector<std::uint32_t>& out, PRIMTYPES kind,
                                     bool filterSelected, bool filterVisible,
                                     bool allIfNoneSelected, bool selectedOnly) const {
  std::vector<std::uint32_t> islands;
  GetIslandIDs(islands, filterSelected, filterVisible, allIfNoneSelected);
  out.clear();
  const std::uint32_t mask = selectedOnly ? kVisibleSelected : kVisible;
  const std::uint32_t polyMask = selectedOnly
                                     ? CPolyUV::PROPERTY_SELECTED | CPolyUV::PROPERTY_VISIBLE
                                     : CPolyUV::PROPERTY_VISIBLE;
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = GetIsland(i);
    if (AppendVertsOfFlaggedElements(island, kind, mask, out)) continue;
    switch (kind) {
      case PRIMTYPE_POLYGON:
        for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
          const CPolyUV& poly = island.GetPoly(p);
          if (!poly.HasProperty(polyMask)) continue;
          for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c) out.push_back(poly.GetVertID(c));
        }
        break;
      case PRIMTYPE_ISLAND:
        AppendAllVerts(island, out);
        break;
      default:
        return;
    }
  }
}

void CMultiMeshUV::GetVertIDsOfPrimsWithProperty(std::vector<std::uint32_t>& out, PRIMTYPES kind,
                                                 std::uint32_t mask, bool filterSelected,
                                                 bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> islands;
  GetIslandIDs(islands, filterSelected, filterVisible, allIfNoneSelected);
  out.clear();
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = GetIsland(i);
    if (AppendVertsOfFlaggedElements(island, kind, mask, out)) continue;
    switch (kind) {
      case PRIMTYPE_ISLAND:
        if (island.HasProperty(mask)) AppendAllVerts(island, out);
        break;
      default:
        return;
    }
  }
}

void CMultiMeshUV::GetPrimIDsWithProperty(std::vector<std::uint32_t>& out, PRIMTYPES kind,
                                          std::uint32_t mask, bool filterSelected,
                                          bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> islands;
  GetIslandIDs(islands, filterSelected, filterVisible, allIfNoneSelected);
  out.clear();
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = GetIsland(i);
    switch (kind) {
      case PRIMTYPE_TRIANGLE:
        island.CollectTrisWithProperty(mask, out, false);
        break;
      case PRIMTYPE_ISLAND:
        if (island.HasProperty(mask)) {
          for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
            out.push_back(island.GetTri(t).GetID());
          }
        }
        break;
      case PRIMTYPE_ISLANDGROUP:
        return;
      default:
        throw CEx("Not yet implemented");
    }
  }
}

void CMultiMeshUV::GetPrimsBBox(CBox3D& box, bool xyz, PRIMTYPES kind, bool filterSelected,
                                bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> ids;
  GetVertIDsOfPrims(ids, kind, filterSelected, filterVisible, allIfNoneSelected, true);
  if (kind != PRIMTYPE_ISLAND && ids.empty() && allIfNoneSelected) {
    GetVertIDsOfPrims(ids, kind, filterSelected, filterVisible, allIfNoneSelected, false);
  }
  ExtendWithVerts(*this, ids, xyz, box);
}

void CMultiMeshUV::GetPrimsBBoxWithProperty(CBox3D& box, bool xyz, PRIMTYPES kind,
                                            std::uint32_t mask, bool filterSelected,
                                            bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> ids;
  GetVertIDsOfPrimsWithProperty(ids, kind, mask, filterSelected, filterVisible, allIfNoneSelected);
  if (ids.empty() && allIfNoneSelected) {
    GetVertIDsOfPrimsWithProperty(ids, kind, 0, filterSelected, filterVisible, allIfNoneSelected);
  }
  ExtendWithVerts(*this, ids, xyz, box);
}

void CMultiMeshUV::GetIslandsBBox(CBox3D& box, bool xyz, bool selectedOnly) const {
  box = CBox3D();
  const bool onlySelected = selectedOnly && HasVisibleSelectedIslands();
  const std::uint32_t n = GetIslandsNB();
  for (std::uint32_t i = 0; i < n; ++i) {
    const CSubMesh& island = GetIsland(i);
    if (!island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
    if (onlySelected && !island.HasProperty(CSubMesh::PROPERTY_SELECTED)) continue;
    box.Extend(island.GetBox3dByPath(IslandBoxKey(xyz)));
  }
}

void CMultiMeshUV::GetIslandsBBoxOf(CBox3D& box, const std::vector<std::uint32_t>& islands,
                                    bool xyz) const {
  box = CBox3D();
  for (const std::uint32_t i : islands) {
    box.Extend(GetIsland(i).GetBox3dByPath(IslandBoxKey(xyz)));
  }
}

void CMultiMeshUV::ExpandTrisToPolys(std::vector<std::uint32_t>& tris) const {
  std::unordered_set<std::uint32_t> all;
  for (const std::uint32_t t : tris) GetPoly(GetTri(t).GetPolyID()).GetTris(all);
  tris.assign(all.begin(), all.end());
}

}  // namespace NTZR
