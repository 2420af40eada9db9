/*
 * Turns picked mesh elements into lists of vertex records and writes such lists back as new UV
 * positions. A record names its vertex by island index and sub-id within that island, while the
 * grouping and distance helpers work on mesh-wide ids, so the code converts between the two at
 * those borders. Building, transforming and widening a list only read the mesh; ApplyVertexIOs
 * alone changes it. Lists may name a vertex several times, since neighbouring elements share
 * corners, and ApplyVertexIOs settles that by using the first record.
 */
#include "pack/cvertexmoves.h"

#include <cmath>
#include <string>
#include <unordered_set>

#include "engine/ctessora.h"
#include "mesh/cdatasym.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/ngeomtools_groups.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/ctable.h"

namespace NTZR {

namespace {

constexpr char kKindNotSupported[] =
    "The Move operation is not implemented for that kind of primitive. Supported are "
    "Vertex/Edge/Tri/Island (but not Poly)";

// Any other kind must be refused before PickedElementVerts sees it, because its default branch
// would treat that kind as a whole island.
bool IsMovableKind(PRIMTYPES kind) {
  return kind == PRIMTYPE_VERTEX || kind == PRIMTYPE_EDGE || kind == PRIMTYPE_TRIANGLE ||
         kind == PRIMTYPE_ISLAND;
}

// Visible and selected.
bool IsPicked(std::uint32_t properties) { return (properties & 3u) == 3u; }

// Leaves the record's weight at its default. The sub-id counts within the island, so the record is
// only meaningful together with islandIndex.
CVertexIO MakeRecord(const CSubMesh& island, std::uint32_t islandIndex, std::uint32_t sub) {
  CVertexIO record;
  record.xyz = island.GetVert(sub).GetUVW();
  record.SubMeshID = static_cast<int>(islandIndex);
  record.SubVertID = static_cast<int>(sub);
  return record;
}

// The vertex sub-ids of the picked elements of kind, element by element in
// sub-id order (an edge its two ends, a triangle its three corners, an island
// all its vertices), each element's vertices as one group.
std::vector<std::vector<std::uint32_t>> PickedElementVerts(const CSubMesh& island, PRIMTYPES kind) {
  // Vertices are not merged between elements: two picked triangles with a common edge give two
  // groups of three, and the two shared vertices appear in both.
  std::vector<std::vector<std::uint32_t>> elements;
  switch (kind) {
    case PRIMTYPE_VERTEX:
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        if (IsPicked(island.GetVert(v).GetProperties())) elements.push_back({v});
      }
      break;
    case PRIMTYPE_EDGE:
      for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
        const CEdgeUV& edge = island.GetEdge(e);
        if (!IsPicked(edge.GetProperties())) continue;
        elements.push_back(
            {island.GetVertSubID(edge.GetVertID(0)), island.GetVertSubID(edge.GetVertID(1))});
      }
      break;
    case PRIMTYPE_TRIANGLE:
      for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
        const CTriUV& tri = island.GetTri(t);
        if (!IsPicked(tri.GetProperties())) continue;
        elements.push_back({island.GetVertSubID(tri.GetVertID(0)),
                            island.GetVertSubID(tri.GetVertID(1)),
                            island.GetVertSubID(tri.GetVertID(2))});
      }
      break;
    // Takes every vertex without looking at selection flags; which islands take part is decided by
    // the callers.
    default: {
      std::vector<std::uint32_t> all(island.GetVertsNB());
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) all[v] = v;
      elements.push_back(std::move(all));
      break;
    }
  }
  return elements;
}

// Mode 1 of ConstructSetsToTransform for one island: the picked elements
// split into connected groups, each group's vertex sub-ids in group order.
std::vector<std::vector<std::uint32_t>> ConnectedGroupVerts(const CMultiMeshUV& mesh,
                                                            const CSubMesh& island,
                                                            PRIMTYPES kind) {
  std::vector<std::vector<std::uint32_t>> sets;
  // The group finders take and return mesh-wide ids, so each branch collects GetID() values and
  // translates the result back to sub-ids of this island. Passing loop indices instead would
  // address elements of other islands.
  NGeomTools::IdGroups groups;
  std::unordered_set<std::uint32_t> ids;
  switch (kind) {
    case PRIMTYPE_VERTEX:
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        if (IsPicked(island.GetVert(v).GetProperties())) ids.insert(island.GetVert(v).GetID());
      }
      NGeomTools::GetVertGroupsInsideSeams(mesh, ids, groups, false);
      for (const auto& group : groups) {
        std::vector<std::uint32_t>& set = sets.emplace_back();
        for (const std::uint32_t v : group) set.push_back(island.GetVertSubID(v));
      }
      break;
    case PRIMTYPE_EDGE:
      for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
        if (IsPicked(island.GetEdge(e).GetProperties())) ids.insert(island.GetEdge(e).GetID());
      }
      NGeomTools::GetEdgeGroups(mesh, ids, groups);
      for (const auto& group : groups) {
        std::vector<std::uint32_t>& set = sets.emplace_back();
        for (const std::uint32_t e : group) {
          // The group holds mesh-wide edge ids, hence the lookup in mesh and not in island.
          // Chained edges repeat their common vertex in the set.
          const CEdgeUV& edge = mesh.GetEdge(e);
          set.push_back(island.GetVertSubID(edge.GetVertID(0)));
          set.push_back(island.GetVertSubID(edge.GetVertID(1)));
        }
      }
      break;
    case PRIMTYPE_TRIANGLE:
      for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
        if (IsPicked(island.GetTri(t).GetProperties())) ids.insert(island.GetTri(t).GetID());
      }
      NGeomTools::GetTriGroups(mesh, ids, groups);
      for (const auto& group : groups) {
        std::vector<std::uint32_t>& set = sets.emplace_back();
        for (const std::uint32_t t : group) {
          const CTriUV& tri = mesh.GetTri(t);
          for (std::uint32_t k = 0; k < 3; ++k)
            set.push_back(island.GetVertSubID(tri.GetVertID(k)));
        }
      }
      break;
    // A whole island counts as one group, with no connectivity search.
    default:
      sets = PickedElementVerts(island, PRIMTYPE_ISLAND);
      break;
  }
  return sets;
}

// The island's weight values of map name, checked to hold one value per
// vertex; null when the island holds no such entry.
const std::vector<double>* FindWeightMap(const CMultiMeshUV& mesh, const CSubMesh& island,
                                         std::uint32_t islandIndex, const std::string& name) {
  // An empty name means that no weighting was asked for, which is not an error.
  if (name.empty()) return nullptr;
  const CTable& table = island.GetTable();
  const int index = table.Find(name);
  if (index < 0) return nullptr;
  const std::string message = "The pin-weight map " + name +
                              " must hold one value per vertex of island " +
                              std::to_string(islandIndex);
  // A Polygon map or one with several values per vertex is laid out by
  // another element count: reading it by vertex sub-id would mix elements.
  if (mesh.Exists("Maps")) {
    // The declaration is optional: a map that is not listed under "Maps", or is listed without
    // "PrimType" or "Size", is judged by its length alone.
    const CTable& maps = mesh.GetTableByPath("Maps");
    const int declared = maps.Find(name);
    if (declared >= 0) {
      const CVal& map = *maps.At(static_cast<std::size_t>(declared));
      if (map.Exists("PrimType") && map.GetStringByPath("PrimType") != "Vertex") throw CEx(message);
      if (map.Exists("Size") && map.GetIntByPath("Size") != 1) throw CEx(message);
    }
  }
  const std::vector<double>& values =
      table.At(static_cast<std::size_t>(index))->GetDoublesConstRef();
  // This check is what allows the caller to index the values by vertex sub-id without a bounds
  // test.
  if (values.size() != island.GetVertsNB()) throw CEx(message);
  return &values;
}

}  // namespace

// The modes differ only in when a new set is opened: once up front, per group, or per vertex. For
// one picked triangle, EACH_VERTEX gives three sets of one record, while CONNECTED and ALL give
// one set of three.
void CVertexMoves::ConstructSetsToTransform(const CMultiMeshUV& mesh, bool processSelection,
                                            PRIMTYPES kind, CONSTRUCTSET_MODES mode,
                                            std::vector<CVertexIOs>& out) {
  out.clear();
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, kind == PRIMTYPE_ISLAND && processSelection, true, true);
  // Must come before the kind check in the loop: without selection processing the kind is replaced
  // by Island, so an unsupported kind is then accepted.
  if (!processSelection) kind = PRIMTYPE_ISLAND;
  if (mode == CONSTRUCTSET_ALL) out.emplace_back();
  for (const std::uint32_t i : islands) {
    if (!IsMovableKind(kind)) NTZR_THROW_CODE_EX(kKindNotSupported);
    const CSubMesh& island = mesh.GetIsland(i);
    const std::vector<std::vector<std::uint32_t>> groups =
        mode == CONSTRUCTSET_CONNECTED ? ConnectedGroupVerts(mesh, island, kind)
                                       : PickedElementVerts(island, kind);
    for (const auto& group : groups) {
      if (mode == CONSTRUCTSET_CONNECTED) out.emplace_back();
      for (const std::uint32_t v : group) {
        if (mode == CONSTRUCTSET_EACH_VERTEX) out.emplace_back();
        // out.back() always exists here, because each mode has opened a set by this point: ALL
        // before the loop, CONNECTED at the group, EACH_VERTEX just above.
        out.back().push_back(MakeRecord(island, i, v));
      }
    }
  }
}

void CVertexMoves::TransformSelected(CTessora& lib, PRIMTYPES kind, CVertexIOs& out,
                                     CTransform2 transform, CENTERMODES /*centreMode*/,
                                     bool useIslandSelection) {
  // Checked ahead of out.clear(), so an unsupported kind throws even when there are no islands,
  // and leaves out as it was.
  if (!IsMovableKind(kind)) NTZR_THROW_CODE_EX(kKindNotSupported);
  const CMultiMeshUV& mesh = lib.GetMesh();
  out.clear();
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, useIslandSelection, true, true);
  const bool anySelected = mesh.HasVisibleSelectedIslands();
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = mesh.GetIsland(i);
    // For kind Island, one visible selected island is enough to exclude the unselected ones,
    // whatever useIslandSelection says. Other kinds are filtered per element instead.
    if (kind == PRIMTYPE_ISLAND && anySelected &&
        !(island.HasProperty(CSubMesh::PROPERTY_VISIBLE) &&
          island.HasProperty(CSubMesh::PROPERTY_SELECTED))) {
      continue;
    }
    for (const auto& element : PickedElementVerts(island, kind)) {
      for (const std::uint32_t v : element) {
        CVertexIO record = MakeRecord(island, i, v);
        // Only the record is transformed, not the mesh, so a vertex reached through two elements
        // yields the same position twice instead of being transformed twice.
        record.xyz = transform.Apply(record.xyz);
        out.push_back(record);
      }
    }
  }
}

void CVertexMoves::ApplyVertexIOs(CTessora& lib, const CVertexIOs& records, bool addToCurrent,
                                  std::string mapName, PRIMTYPES kind) {
  CMultiMeshUV& mesh = lib.GetMesh();
  const CMultiMeshUV& reader = mesh;
  const std::uint32_t islandsNB = reader.GetIslandsNB();

  // Everything is checked first, so a bad record or map leaves the mesh as
  // it was.
  std::vector<std::uint32_t> order;
  // Holds record indices per island, while order keeps the islands by first appearance. Records
  // for islands 2, 0, 2 give order {2, 0}, byIsland[2] = {0, 2} and byIsland[0] = {1}.
  std::vector<std::vector<std::size_t>> byIsland(islandsNB);
  for (std::size_t r = 0; r < records.size(); ++r) {
    const CVertexIO& record = records[r];
    // The order of the tests matters: a negative id must be ruled out before the cast to unsigned,
    // and the island index must be valid before GetIsland is called with it.
    const bool known =
        record.SubMeshID >= 0 && static_cast<std::uint32_t>(record.SubMeshID) < islandsNB &&
        record.SubVertID >= 0 &&
        static_cast<std::uint32_t>(record.SubVertID) <
            reader.GetIsland(static_cast<std::uint32_t>(record.SubMeshID)).GetVertsNB();
    if (!known) {
      throw CEx("Vertex move record " + std::to_string(r) + " names no vertex: island " +
                std::to_string(record.SubMeshID) + ", vertex " + std::to_string(record.SubVertID));
    }
    std::vector<std::size_t>& list = byIsland[static_cast<std::uint32_t>(record.SubMeshID)];
    if (list.empty()) order.push_back(static_cast<std::uint32_t>(record.SubMeshID));
    list.push_back(r);
  }
  // Indexed by position in order, not by island index. All maps are looked up before the first
  // write, since FindWeightMap can throw.
  std::vector<std::vector<double>> weightMaps(order.size());
  std::vector<bool> hasWeightMap(order.size(), false);
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (const std::vector<double>* map =
            FindWeightMap(reader, reader.GetIsland(order[k]), order[k], mapName)) {
      // Copied, so the writing loop does not depend on a pointer into the table of an island it is
      // changing.
      weightMaps[k] = *map;
      hasWeightMap[k] = true;
    }
  }

  for (std::size_t k = order.size(); k-- > 0;) {
    CSubMesh& island = mesh.GetIsland(order[k]);
    std::vector<char> done(island.GetVertsNB(), 0);
    for (const std::size_t r : byIsland[order[k]]) {
      const CVertexIO& record = records[r];
      const auto sub = static_cast<std::uint32_t>(record.SubVertID);
      // Skipping repeats matters most with addToCurrent: an offset of 0.1 recorded by two
      // triangles for a vertex at 0.5 must give 0.6, not 0.7.
      if (done[sub]) continue;
      done[sub] = 1;
      CVertexUV& vert = island.GetVert(sub);
      double weight = 1.0;
      // The map holds resistance, not strength: an unselected vertex with value 0.25 goes 0.75 of
      // the way and one with value 1 stays put. The record's own weight is not read here, so a
      // fall-off has to be worked into xyz beforehand.
      if (!vert.IsSelectedAs(kind) && hasWeightMap[k]) weight = 1.0 - weightMaps[k][sub];
      const CVector3 target = addToCurrent ? record.xyz + vert.GetUVW() : record.xyz;
      vert.BlendUVW(target, weight);
    }
    island.ClearProperty(CSubMesh::PROPERTY_CUT_WELD);
  }

  // Stands before the early return, so it also runs when there are no records or symmetry is off.
  mesh.Refresh();
  if (order.empty() || !mesh.Exists("SymPlane.Enabled") ||
      !mesh.GetBoolByPath("SymPlane.Enabled")) {
    return;
  }
  // The cast is to a reference, so a node of another type raises std::bad_cast instead of giving a
  // null pointer.
  CDataSym& sym = dynamic_cast<CDataSym&>(*mesh.GetNodeForWrite("DataSym"));
  // A separate pass, so symmetrising starts only once all touched islands have their new UVs.
  for (std::size_t k = order.size(); k-- > 0;) {
    CSubMesh& island = mesh.GetIsland(order[k]);
    const int type = sym.GetSymType(island);
    if (type == CDataSym::SYM_TYPE_SELF || type == CDataSym::SYM_TYPE_MIRRORED) {
      sym.SymmetrizeUVs(island);
    }
  }
}

void CVertexMoves::ExtendWithFallOff(CMultiMeshUV& mesh, CVertexIOs& set, bool xyz, double distance,
                                     int profileType, PRIMTYPES kind) {
  // The isfinite test also catches NaN, which the comparison with 0 alone would let through.
  if (!std::isfinite(distance) || distance < 0.0) {
    throw CEx("FallOffDistance must be a finite number not below 0, not " +
              std::to_string(distance));
  }
  const auto profile = static_cast<unsigned>(profileType);
  // An unknown profile fails here, before the set changes, rather than at the
  // first vertex that needs it.
  if (distance != 0.0) CBrush::GetProfileValue(0.0, 1.0, profile);

  const CMultiMeshUV& reader = mesh;
  // The distance search starts from mesh-wide vertex ids, so every record is resolved through its
  // island first. Only the identity of the records is used; their positions and weights are
  // dropped.
  std::vector<std::uint32_t> seeds;
  seeds.reserve(set.size());
  for (const CVertexIO& record : set) {
    const bool known =
        record.SubMeshID >= 0 &&
        static_cast<std::uint32_t>(record.SubMeshID) < reader.GetIslandsNB() &&
        record.SubVertID >= 0 &&
        static_cast<std::uint32_t>(record.SubVertID) <
            reader.GetIsland(static_cast<std::uint32_t>(record.SubMeshID)).GetVertsNB();
    if (!known) {
      throw CEx("Vertex move record names no vertex: island " + std::to_string(record.SubMeshID) +
                ", vertex " + std::to_string(record.SubVertID));
    }
    seeds.push_back(reader.GetIsland(static_cast<std::uint32_t>(record.SubMeshID))
                        .GetVert(static_cast<std::uint32_t>(record.SubVertID))
                        .GetID());
  }

  std::vector<double> distances;
  CMeshUV::GetVertDistances(reader, seeds, distances, xyz, distance);
  const std::vector<SDoubleSubID>& owners = reader.GetVertGlobIDToDoubleSubID();
  CVertexIOs extended;
  for (std::uint32_t v = 0; v < distances.size() && v < owners.size(); ++v) {
    // Written as a negated comparison so that a NaN distance is rejected as well. A negative
    // IslandID marks a vertex that cannot be expressed as an island record.
    if (!(distances[v] <= distance) || owners[v].IslandID < 0) continue;
    const CVertexUV& vert = reader.GetVert(v);
    // Applies to the starting vertices too: a pinned one that is not selected as kind drops out of
    // the set.
    if ((vert.GetProperties() & CVertexUV::PROPERTY_PINNED) && !vert.IsSelectedAs(kind)) continue;
    CVertexIO record;
    record.xyz = vert.GetCoord(xyz);
    record.SubMeshID = owners[v].IslandID;
    record.SubVertID = owners[v].SubID;
    // Distance 0 keeps only vertices at distance 0 and bypasses the profile, which would otherwise
    // get a zero radius. With distance 2, a vertex 0.5 away gets the profile's value at 0.5 for
    // radius 2.
    record.weight =
        distance == 0.0 ? 1.0 : CBrush::GetProfileValue(distances[v], distance, profile);
    extended.push_back(record);
  }
  // Assigned last, so an exception from any step above leaves the caller's set unchanged.
  set = std::move(extended);
}

}  // namespace NTZR
