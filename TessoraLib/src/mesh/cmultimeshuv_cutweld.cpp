// Cutting and welding seams of the document. The element operations of the
// mesh do the topological work; the islands are then rebuilt from nothing, so
// what the user set on the old islands (flags, "TopoStable" settings, group
// membership) is saved first and carried over to the new islands through
// their first triangle, whose id the operation does not change.
#include "mesh/cmultimeshuv.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "value/cprogress.h"
#include "mesh/ctopoerror.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr const char* kTopoStable = "TopoStable";
constexpr const char* kIslandIDs = "IslandIDs";

// The island's whole flag word, read bit by bit through its flag test.
std::uint32_t IslandFlags(const CSubMesh& island) {
  std::uint32_t flags = 0;
  for (std::uint32_t bit = 0; bit < 32; ++bit) {
    const std::uint32_t mask = std::uint32_t{1} << bit;
    if (island.HasProperty(mask)) flags |= mask;
  }
  return flags;
}

void SetIslandFlags(CSubMesh& island, std::uint32_t flags) {
  island.ClearProperty(~std::uint32_t{0});
  island.SetProperty(flags);
}

}  // namespace

void CMultiMeshUV::CutOrWeld(CProgress& progress, const std::vector<std::uint32_t>& edges, bool cut,
                             bool fillHoles) {
  // Bad ids are refused before anything changes.
  const std::uint32_t edgesBefore = GetEdgesNB();
  for (const std::uint32_t e : edges) {
    if (e >= edgesBefore || GetEdge(e).GetID() != e) {
      throw CEx(std::string(cut ? "Cut" : "Weld") + ": edge " + std::to_string(e) +
                " is not an edge of the mesh");
    }
  }
  progress.SetValue(0.0);
  // The element operations and the rebuild can still fail half-way (a
  // CTopoErrors from the topology check); the document then goes back to
  // this copy rather than stay half changed.
  const CRef before(Clone());
  try {
    const std::uint32_t oldIslandCount = GetIslandsNB();

    // The polygons around the listed edges, to be marked on their new islands.
    std::vector<std::uint32_t> touchedPolys;
    for (const std::uint32_t e : edges) {
      const CEdgeUV& edge = GetEdge(e);
      for (std::uint32_t k = 0; k < edge.GetTrisNB(); ++k) {
        const CTriUV& tri = GetTri(edge.GetTriID(k));
        if (!tri.HasProperty(CTriUV::PROPERTY_FILLIN)) touchedPolys.push_back(tri.GetPolyID());
      }
    }

    // What the user set on the old islands. The settings are shared handles:
    // the rebuild drops the islands, the handles keep the values.
    const CMultiMeshUV& self = *this;
    std::vector<CRef> oldSettings(oldIslandCount);
    std::vector<std::uint32_t> oldFlags(oldIslandCount, 0);
    for (std::uint32_t i = 0; i < oldIslandCount; ++i) {
      const CSubMesh& island = self.GetIsland(i);
      oldFlags[i] = IslandFlags(island);
      // An island whose children were never made has nothing set; looking
      // would make them for every island of the document.
      if (island.HasDeferredChildren() || !island.Exists(kTopoStable)) continue;
      const CRef& settings = island.Get(kTopoStable);
      // Nothing set either: the new islands' own empty table is the same.
      if (settings->IsTable() && settings->GetTableNoRefresh().IsEmpty()) continue;
      oldSettings[i] = settings;
    }

    // The old island of every ordinary triangle. Their ids survive the change;
    // hole-filling triangles do not survive at all.
    const std::uint32_t triCount = GetTrisNB();
    std::vector<std::int32_t> oldIslandOfTri(triCount, -1);
    for (std::uint32_t t = 0; t < triCount && t < TriGlobIDToDoubleSubID.size(); ++t) {
      if (!GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN)) {
        oldIslandOfTri[t] = TriGlobIDToDoubleSubID[t].IslandID;
      }
    }

    // Hole-filling polygons sit at the end of the arrays, so deleting them moves
    // only their own kind; the last polygon moves into the hole and is looked
    // at again.
    for (std::uint32_t p = 0; p < GetPolysNB();) {
      if (GetPoly(p).HasProperty(CPolyUV::PROPERTY_FILLIN)) {
        DelPoly(p);
      } else {
        ++p;
      }
    }
    progress.SetValue(0.1);

    // An edge of a hole filling (a diagonal of its polygon) went with it.
    std::vector<std::uint32_t> liveEdges;
    liveEdges.reserve(edges.size());
    const std::uint32_t edgeCount = GetEdgesNB();
    for (const std::uint32_t e : edges) {
      if (e < edgeCount) liveEdges.push_back(e);
    }
    if (cut) {
      CheckEdges(liveEdges, false);
    } else {
      WeldEdges(liveEdges);
    }
    CheckTopology();
    {
      const CTopoErrors& errors = GetTopoErrors();
      if (errors.HasCode(TOPOCODE_UNREPAIRABLE) || errors.HasFatal()) throw CTopoErrors(errors);
    }
    progress.SetValue(0.5);

    RebuildIslands(fillHoles);

    // Each new island inherits from the old island of its first triangle.
    const std::uint32_t newIslandCount = GetIslandsNB();
    std::vector<std::int32_t> origin(newIslandCount, -1);
    for (std::uint32_t j = 0; j < newIslandCount; ++j) {
      if (j >= TriGroupIDs.size() || TriGroupIDs[j].empty()) continue;
      const std::uint32_t first = TriGroupIDs[j][0];
      if (first >= oldIslandOfTri.size()) continue;
      const std::int32_t o = oldIslandOfTri[first];
      if (o < 0 || static_cast<std::uint32_t>(o) >= oldIslandCount) continue;
      origin[j] = o;
      CSubMesh& island = GetIsland(j);
      SetIslandFlags(island, oldFlags[static_cast<std::uint32_t>(o)]);
      if (const CRef& settings = oldSettings[static_cast<std::uint32_t>(o)]) {
        island.Add(kTopoStable, CRef(settings->Clone()), true);
      }
    }

    for (const std::uint32_t p : touchedPolys) {
      if (p >= PolyGlobIDToDoubleSubID.size()) continue;
      const std::int32_t island = PolyGlobIDToDoubleSubID[p].IslandID;
      if (island < 0 || static_cast<std::uint32_t>(island) >= newIslandCount) continue;
      GetIsland(static_cast<std::uint32_t>(island)).SetProperty(CSubMesh::PROPERTY_CUT_WELD);
    }

    // The group of every old island (the later group in a pre-order walk when
    // two list it), and every group emptied. An id that names no old island
    // names nothing to carry over and is dropped.
    std::vector<CRef> groupOfOld(oldIslandCount);
    CSubMeshGroup::ForEachGroup(Get("RootGroup"), -1, [&](CRef group) {
      if (!group->Exists(kIslandIDs)) return;
      std::vector<int>& ids = group->GetIntsRefByPath(kIslandIDs);
      for (const int id : ids) {
        if (id >= 0 && static_cast<std::uint32_t>(id) < oldIslandCount) {
          groupOfOld[static_cast<std::uint32_t>(id)] = group;
        }
      }
      ids.clear();
    });
    for (std::uint32_t j = 0; j < newIslandCount; ++j) {
      if (origin[j] < 0) continue;
      const CRef& group = groupOfOld[static_cast<std::uint32_t>(origin[j])];
      if (group) group->GetIntsRefByPath(kIslandIDs).push_back(static_cast<int>(j));
    }
  } catch (...) {
    Assign(static_cast<const CMultiMeshUV&>(*before));
    throw;
  }
  progress.SetValue(1.0);
}

}  // namespace NTZR
