/*
 * Opens or closes seams of the document mesh as two undoable tasks. Do checks the given ids, saves
 * the data maps on polygon corners, collects edges, hands them to CMultiMeshUV::CutOrWeld, then
 * rebuilds the vertex maps from those corners and moves the maps back into the islands. That order
 * matters because vertex ids do not survive CutOrWeld while polygon corners do. The weld also
 * computes new UVWs before the topology changes, carries them over on corners in the same way and
 * averages them on the merged vertices.
 */
#include "edit/ctaskcutweld.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>

#include "mesh/cdatamap.h"
#include "mesh/cdatasym.h"
#include "value/cprogress.h"
#include "engine/ctessora.h"
#include "engine/editingparams.h"
#include "mesh/ndatamap.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "value/cex.h"
#include "value/cvector3.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr char kIDs[] = "IDs";
constexpr char kMode[] = "Mode";
constexpr char kData[] = "Data";

// The edge selection that an edge cut or weld consumes.
constexpr std::uint32_t kEdgeSelectionBits =
    CEdgeUV::PROPERTY_SELECTED | CEdgeUV::PROPERTY_SYM_SELECTED | CEdgeUV::PROPERTY_SISTER_SELECTED;
constexpr std::uint32_t kVisibleSelected = 0x1 | 0x2;

const CDataSym& DataSymOf(const CMultiMeshUV& mesh) {
  return dynamic_cast<const CDataSym&>(*mesh.Get("DataSym"));
}

// An absent list and an empty one differ: nullopt makes the edge collection fall back to the
// selection, while an empty vector means explicit ids that name nothing.
std::optional<std::vector<int>> ReadIDs(const CVal& params) {
  if (!params.Exists(kIDs)) return std::nullopt;
  return params.GetIntsByPath(kIDs);
}

// Refuses ids that name no live element, so that a bad request changes
// nothing. what: "an edge", "a triangle", "an island".
template <class IsLive>
void RequireIDs(const std::vector<int>& ids, const char* task, const char* what, IsLive isLive) {
  for (const int id : ids) {
    // The sign test comes first because the cast would turn -1 into 4294967295; isLive then checks
    // the range before it looks the element up.
    if (id < 0 || !isLive(static_cast<std::uint32_t>(id))) {
      const std::string kind = std::string(what).substr(std::string(what).find(' ') + 1);
      throw CEx(std::string(task) + ": " + kind + " " + std::to_string(id) + " is not " + what +
                " of the mesh");
    }
  }
}

void RequireEdgeIDs(const CMultiMeshUV& mesh, const std::vector<int>& ids, const char* task) {
  RequireIDs(ids, task, "an edge", [&mesh](std::uint32_t e) {
    // An edge slot is live only when the edge stored there carries its own index as id; the range
    // test has to come before GetEdge(e).
    return e < mesh.GetEdgesNB() && mesh.GetEdge(e).GetID() == e;
  });
}

void ClearEdgeSelection(CMultiMeshUV& mesh) {
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    mesh.GetEdge(e).ClearProperty(kEdgeSelectionBits);
  }
}

// The data maps in the mesh, with per-corner copies of the vertex maps: the
// corners keep polygon ids and order through a cut or weld, the vertices do
// not.
CRef SaveMapsByCorners(CMultiMeshUV& mesh) {
  NDataMap::MoveAllToMesh(mesh);
  return NDataMap::ConvertVertexMapsToPolyNodeMaps(mesh);
}

// The vertex maps rebuilt from their corners over the new topology, then
// every map back in the islands.
void RestoreMapsFromCorners(CMultiMeshUV& mesh, const CRef& corners) {
  NDataMap::ConvertPolyNodeMapsToVertexMaps(mesh, corners);
  NDataMap::MoveAllToIslands(mesh);
}

// A mesh-based Vertex map holding values.
CRef MakeVertexMap(std::vector<double> values) {
  const CRef empty = NewValOfType(CVal::TYPE_TABLE);
  CRef map(new CDataMap(*empty));
  map->Add(kData, NewVal(values), true);
  return map;
}

// Sets every vertex's UVW from per-corner U, V and W (the corner order of the
// polygons when the corners were taken; hole fillers, which come last, left
// out): the mean of its corners, or their common value when they agree, so a
// vertex away from a seam keeps its UVW to the bit.
void SetUVWFromCorners(CMultiMeshUV& mesh, const std::array<CRef, 3>& corners) {
  std::array<std::vector<double>, 3> data;
  for (std::size_t c = 0; c < 3; ++c) data[c] = corners[c]->GetDoublesByPath(kData);
  const std::uint32_t vertsNB = mesh.GetVertsNB();
  std::vector<CVector3> sum(vertsNB);
  std::vector<CVector3> first(vertsNB);
  std::vector<std::uint32_t> count(vertsNB, 0);
  std::vector<bool> agree(vertsNB, true);
  // Running index into the corner arrays. It advances only over polygons that are counted, so this
  // loop must visit and skip polygons just as the conversion did when the corners were taken.
  std::size_t i = 0;
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& poly = mesh.GetPoly(p);
    if (poly.GetID() != p || poly.HasProperty(CPolyUV::PROPERTY_FILLIN)) continue;
    // Checked for a whole polygon before any of its corners is read. Writes to the mesh wait for
    // the second loop, so this throw leaves every UVW as it was.
    if (i + poly.GetEdgesNB() > data[0].size()) {
      throw CEx("The PolygonNode map has fewer values than the mesh's polygon corners.");
    }
    for (std::uint32_t k = 0; k < poly.GetEdgesNB(); ++k, ++i) {
      const std::uint32_t v = poly.GetVertID(k);
      const CVector3 value(data[0][i], data[1][i], data[2][i]);
      // The first corner sets the reference value; later ones are compared with it exactly.
      // Corners with U 0.2, 0.2 and 0.5 clear agree and give the mean 0.3, whereas three times 0.2
      // returns 0.2 itself, with no rounding from sum and division.
      if (count[v] == 0) {
        first[v] = value;
      } else if (!(value == first[v])) {
        agree[v] = false;
      }
      sum[v] += value;
      ++count[v];
    }
  }
  for (std::uint32_t v = 0; v < vertsNB; ++v) {
    CVertexUV& vertex = mesh.GetVert(v);
    // A vertex with no counted corner still has agree set and would be given the default first
    // value, so it is left alone, as is a slot whose id is not its index.
    if (count[v] == 0 || vertex.GetID() != v) continue;
    vertex.SetUVW(agree[v] ? first[v] : sum[v] / static_cast<double>(count[v]));
  }
}

// The mirror edge of each listed edge, appended after them.
void AppendMirrorEdges(const CMultiMeshUV& mesh, std::vector<std::uint32_t>& edges) {
  const CDataSym& dataSym = DataSymOf(mesh);
  const std::vector<int>& symMap = dataSym.GetSymMap();
  if (symMap.empty()) return;
  // The length is fixed before the loop because push_back grows the vector; otherwise the mirrors
  // would be mirrored in turn. With 5 mirrored by 12 and 9 without a mirror, {5, 9} becomes {5, 9,
  // 12}. An edge listed together with its mirror yields duplicates.
  const std::size_t count = edges.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t mirror = dataSym.GetSymEdgeID(symMap, edges[k]);
    if (mirror != kNoID) edges.push_back(mirror);
  }
}

}  // namespace

// ---- Cut -------------------------------------------------------------------------

CTaskCut::CTaskCut(CRef given) : CTask(UNDO_MESH, "Cut", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskCutParams(given ? *given : *empty)), true);
}

CTaskCut::CTaskCut(const CTaskCut& other) : CTask(other) {}

CTaskCut::~CTaskCut() = default;

CVal* CTaskCut::Clone() const { return new CTaskCut(*this); }

const CTaskCutParams& CTaskCut::GetParams() const {
  return dynamic_cast<const CTaskCutParams&>(*GetNode(kParams));
}

std::vector<std::uint32_t> CTaskCut::CollectEdges(const CMultiMeshUV& mesh, PRIMTYPES kind,
                                                  const std::vector<int>* ids) {
  std::vector<std::uint32_t> edges;
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, false, true, true);

  if (kind == PRIMTYPE_EDGE && ids != nullptr) {
    // The casts rely on Do having refused negative and dead ids; this function does not check them
    // itself.
    for (const int id : *ids) edges.push_back(static_cast<std::uint32_t>(id));
    AppendMirrorEdges(mesh, edges);
  } else if (kind == PRIMTYPE_EDGE) {
    // Mirror-selected edges are marked already: no mirrors to add.
    for (const std::uint32_t i : islands) {
      const CSubMesh& island = mesh.GetIsland(i);
      for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
        const CEdgeUV& edge = island.GetEdge(e);
        if ((edge.GetProperties() &
             (CEdgeUV::PROPERTY_SELECTED | CEdgeUV::PROPERTY_SYM_SELECTED)) != 0) {
          edges.push_back(edge.GetID());
        }
      }
    }
  } else if (kind == PRIMTYPE_TRIANGLE) {
    // The border of the (mirror-)selected triangle region.
    const auto selected = [](const CTriUV& tri) {
      return (tri.GetProperties() & (CTriUV::PROPERTY_SELECTED | CTriUV::PROPERTY_SYM_SELECTED)) !=
             0;
    };
    for (const std::uint32_t i : islands) {
      const CSubMesh& island = mesh.GetIsland(i);
      for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
        const CEdgeUV& edge = island.GetEdge(e);
        // Only an edge between two triangles can divide the region; with a single triangle there
        // is no second side to compare.
        if (edge.GetTrisNB() != 2) continue;
        if (selected(edge.GetTri(0)) != selected(edge.GetTri(1))) edges.push_back(edge.GetID());
      }
    }
  }
  return edges;
}

void CTaskCut::Do(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  const CTaskCutParams& params = GetParams();
  const PRIMTYPES kind = NTaskParams::GetPrimType(params);
  const std::optional<std::vector<int>> ids = ReadIDs(params);
  // Must precede CTask::Do, so that a refused id throws before the mesh has changed. For triangles
  // the ids are not looked at: the cut follows the selection.
  if (kind == PRIMTYPE_EDGE && ids) RequireEdgeIDs(mesh, *ids, "Cut");

  CTask::Do(lib);
  CProgress& progress = lib.GetState().Progress;
  progress.SetValue(0.0);
  progress.ResetChain();
  // Taken before the cut because it reads values by the old vertex ids; after CutOrWeld the
  // corners are the link between those values and the new vertices.
  const CRef corners = SaveMapsByCorners(mesh);

  const std::vector<std::uint32_t> edges = CollectEdges(mesh, kind, ids ? &*ids : nullptr);
  // With no edge found the topology is left alone, yet the later steps still run: the maps were
  // moved to the mesh and have to go back, and the undo capture has to be closed.
  if (!edges.empty()) mesh.CutOrWeld(progress, edges, true, true);
  if (kind == PRIMTYPE_EDGE) ClearEdgeSelection(mesh);

  RestoreMapsFromCorners(mesh, corners);
  EndUndoCapture(lib);
}

// ---- Weld ------------------------------------------------------------------------

CTaskWeld::CTaskWeld(CRef given) : CTask(UNDO_MESH, "Weld", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskWeldParams(given ? *given : *empty)), true);
}

CTaskWeld::CTaskWeld(const CTaskWeld& other) : CTask(other) {}

CTaskWeld::~CTaskWeld() = default;

CVal* CTaskWeld::Clone() const { return new CTaskWeld(*this); }

const CTaskWeldParams& CTaskWeld::GetParams() const {
  return dynamic_cast<const CTaskWeldParams&>(*GetNode(kParams));
}

// Works in two passes: pair fills a table of candidate edges and their sisters with the islands on
// both sides, then mode filters the table. Only the ends of edges given to pair enter
// candidateVerts, while their sisters can still be returned; Do uses that difference to tell the
// far side from the near one.
std::unordered_set<std::uint32_t> CTaskWeld::CollectEdges(
    const CMultiMeshUV& mesh, PRIMTYPES kind, const std::string& mode, const std::vector<int>* ids,
    std::unordered_set<std::uint32_t>& candidateVerts) {
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, kind == PRIMTYPE_ISLAND, true, false);

  // Per edge: its own island and the island across its seam, -1 until known.
  struct SIslands {
    std::int32_t first = -1;
    std::int32_t second = -1;
  };
  std::unordered_map<std::uint32_t, SIslands> table;
  const std::vector<SDoubleSubID>& edgeIslands = mesh.GetEdgeGlobIDToDoubleSubID();
  const auto islandOf = [&edgeIslands](std::uint32_t e) {
    return e < edgeIslands.size() ? edgeIslands[e].IslandID : -1;
  };
  const auto pair = [&](std::uint32_t e, bool bothSides) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (edge.GetID() != e || edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) return;
    if ((edge.GetProperties() & CEdgeUV::FRONTIER_MASK) == 0) return;
    table[e].first = islandOf(e);
    candidateVerts.insert(edge.GetVertID(0));
    candidateVerts.insert(edge.GetVertID(1));
    const std::uint32_t sister = edge.GetSisterEdgeID();
    if (sister == kNoID) return;
    // With edge 7 in island 0 and its sister 12 in island 3, pair(7, true) stores {0, 3} for 7 and
    // {3, 0} for 12. pair(7, false) leaves {0, -1} and {-1, 0}; the gaps close only when 12 is
    // passed as well.
    table[sister].second = islandOf(e);
    if (bothSides) {
      table[sister].first = islandOf(sister);
      table[e].second = islandOf(sister);
    }
  };

  if (kind == PRIMTYPE_EDGE) {
    if (ids != nullptr) {
      for (const int id : *ids) pair(static_cast<std::uint32_t>(id), true);
    } else {
      for (const std::uint32_t i : islands) {
        const CSubMesh& island = mesh.GetIsland(i);
        for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
          const CEdgeUV& edge = island.GetEdge(e);
          if (edge.HasProperty(kVisibleSelected)) pair(edge.GetID(), true);
        }
      }
    }
  } else if (kind == PRIMTYPE_TRIANGLE) {
    std::vector<std::uint32_t> tris;
    if (ids != nullptr) {
      for (const int id : *ids) tris.push_back(static_cast<std::uint32_t>(id));
    } else {
      for (const std::uint32_t i : islands) {
        const CSubMesh& island = mesh.GetIsland(i);
        for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
          const CTriUV& tri = island.GetTri(t);
          if (tri.HasProperty(kVisibleSelected)) tris.push_back(tri.GetID());
        }
      }
    }
    for (const std::uint32_t t : tris) {
      for (std::uint32_t k = 0; k < 3; ++k) pair(mesh.GetTri(t).GetEdgeID(k), true);
    }
  } else if (kind == PRIMTYPE_ISLAND) {
    // One side at a time: an edge learns the island across its seam only
    // when its sister is a candidate too.
    std::vector<std::uint32_t> chosen = islands;
    if (ids != nullptr) chosen.assign(ids->begin(), ids->end());
    for (const std::uint32_t i : chosen) {
      const CSubMesh& island = mesh.GetIsland(i);
      for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e)
        pair(island.GetEdge(e).GetID(), false);
    }
  }

  std::unordered_set<std::uint32_t> edges;
  for (const auto& [e, sides] : table) {
    // An edge whose own island is known but whose second side is still -1 passes only under "All".
    // A mode string other than the three takes nothing.
    bool take = false;
    if (mode == "All") {
      take = true;
    } else if (mode == "SelfIslands") {
      take = sides.first == sides.second;
    } else if (mode == "AcrossIslands") {
      take = sides.first != -1 && sides.second != -1 && sides.first != sides.second;
    }
    if (take) edges.insert(e);
  }
  return edges;
}

void CTaskWeld::Do(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  const CTaskWeldParams& params = GetParams();
  const PRIMTYPES kind = NTaskParams::GetPrimType(params);
  const std::string mode = params.GetStringByPath(kMode);
  const std::optional<std::vector<int>> ids = ReadIDs(params);
  if (ids) {
    if (kind == PRIMTYPE_EDGE) RequireEdgeIDs(mesh, *ids, "Weld");
    if (kind == PRIMTYPE_TRIANGLE) {
      RequireIDs(*ids, "Weld", "a triangle", [&mesh](std::uint32_t t) {
        return t < mesh.GetTrisNB() && mesh.GetTri(t).GetID() == t;
      });
    }
    if (kind == PRIMTYPE_ISLAND) {
      RequireIDs(*ids, "Weld", "an island",
                 [&mesh](std::uint32_t i) { return i < mesh.GetIslandsNB(); });
    }
  }

  CTask::Do(lib);
  CProgress& progress = lib.GetState().Progress;
  progress.SetValue(0.0);
  progress.ResetChain();
  const CRef corners = SaveMapsByCorners(mesh);

  std::unordered_set<std::uint32_t> candidateVerts;
  const std::unordered_set<std::uint32_t> weldSet =
      CollectEdges(mesh, kind, mode, ids ? &*ids : nullptr, candidateVerts);
  std::unordered_set<std::uint32_t> weldVerts;
  // Both ends of every picked edge, near and far side alike. If only edge 7 was named and its
  // sister 12 was picked with it, the ends of 12 are here but not in candidateVerts, unless
  // another candidate edge touches them.
  for (const std::uint32_t e : weldSet) {
    weldVerts.insert(mesh.GetEdge(e).GetVertID(0));
    weldVerts.insert(mesh.GetEdge(e).GetVertID(1));
  }

  // The far side of each seam (weld vertices that no candidate edge named)
  // takes the mean UVW of its counterparts on the near side, so that the
  // merged vertices land where the near side is.
  const std::uint32_t vertsNB = mesh.GetVertsNB();
  std::vector<CVector3> uvw(vertsNB);
  for (std::uint32_t v = 0; v < vertsNB; ++v) uvw[v] = mesh.GetVert(v).GetUVW();
  std::array<std::vector<double>, 3> components;
  for (auto& component : components) component.resize(vertsNB);
  for (std::uint32_t v = 0; v < vertsNB; ++v) {
    const CVertexUV& vertex = mesh.GetVert(v);
    CVector3 position = uvw[v];
    // When both sides were named, both are in candidateVerts and neither moves here;
    // SetUVWFromCorners then averages them after the merge.
    if (!vertex.IsInterior() && weldVerts.count(v) != 0 && candidateVerts.count(v) == 0) {
      CVector3 sum;
      std::uint32_t count = 0;
      for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
        const CEdgeUV& edge = vertex.GetEdge(i);
        const std::uint32_t s = edge.GetSisterEdgeID();
        if ((edge.GetProperties() & CEdgeUV::FRONTIER_MASK) == 0 || s == kNoID ||
            edge.GetTrisNB() == 0) {
          continue;
        }
        const CEdgeUV& sister = mesh.GetEdge(s);
        if (!sister.IsFrontier() || sister.GetTrisNB() == 0) continue;
        std::uint32_t counterpart = kNoID;
        // The two edges of a seam run in opposite directions, so the end of one meets the start of
        // the other. If the edge goes from 1 to 2 and its sister from 9 to 8, vertex 2 pairs with
        // 9 and vertex 1 with 8.
        if (edge.GetDestID() == v) {
          counterpart = sister.GetOrigID();
        } else if (edge.GetOrigID() == v) {
          counterpart = sister.GetDestID();
        }
        if (counterpart == kNoID || candidateVerts.count(counterpart) == 0) continue;
        sum += uvw[counterpart];
        ++count;
      }
      // Counterparts with U 0.2 and 0.4 give 0.3. With no usable counterpart the vertex keeps its
      // own UVW, and a division by zero is avoided.
      if (count > 0) position = sum / static_cast<double>(count);
    }
    components[0][v] = position.x;
    components[1][v] = position.y;
    components[2][v] = position.z;
  }
  std::array<CRef, 3> uvwCorners;
  for (std::size_t c = 0; c < 3; ++c) {
    // Like the data maps, the new UVWs cross the weld on polygon corners, so this must happen
    // before CutOrWeld. The mesh vertices themselves are not written here; SetUVWFromCorners does
    // that afterwards.
    uvwCorners[c] =
        NDataMap::ConvertVertexMapToPolyNodeMap(mesh, MakeVertexMap(std::move(components[c])));
  }

  // The set's order carries no meaning; sorting makes runs reproducible.
  std::vector<std::uint32_t> edges(weldSet.begin(), weldSet.end());
  std::sort(edges.begin(), edges.end());
  AppendMirrorEdges(mesh, edges);
  if (!edges.empty()) mesh.CutOrWeld(progress, edges, false, true);
  if (kind == PRIMTYPE_EDGE) ClearEdgeSelection(mesh);

  // The same steps as RestoreMapsFromCorners, with the UVW write in between; uvwCorners can be
  // read back only because the polygons keep their ids and order through the weld.
  NDataMap::ConvertPolyNodeMapsToVertexMaps(mesh, corners);
  SetUVWFromCorners(mesh, uvwCorners);
  NDataMap::MoveAllToIslands(mesh);
  EndUndoCapture(lib);
}

}  // namespace NTZR
