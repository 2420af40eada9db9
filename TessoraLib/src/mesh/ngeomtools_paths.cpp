#include "mesh/ngeomtools_paths.h"

#include <algorithm>
#include <numbers>
#include <typeinfo>
#include <utility>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "value/cval.h"

namespace NTZR::NGeomTools {

namespace {

constexpr char kSymPlaneEnabled[] = "SymPlane.Enabled";
// The preferred-edge factor of the selection's paths; they prefer no edges,
// so it changes nothing there.
constexpr double kPreferredEdgeFactor = 0.999;
// How many edge records ahead the graph build asks the memory for.
constexpr std::uint32_t kPrefetchDistance = 16;

// Calls visit(sub-id, record) for every element of the island of one kind:
// in the mesh's own order when the island is a whole island holding most of
// the mesh (the records then stream from memory in order), else by sub-id
// with the records asked for ahead. table is the mesh's global id -> (island,
// sub-id) table of the kind, count the island's number of that kind.
template <class ByGlobalID, class BySubID, class Visit>
void ForEachIslandElement(const CSubMesh& island, std::uint32_t count,
                          const std::vector<SDoubleSubID>& table, ByGlobalID byGlobalID,
                          BySubID bySubID, Visit visit) {
  const std::int32_t islandID = island.GetIslandID();
  if (typeid(island) == typeid(CSubMesh) && islandID >= 0 &&
      2 * std::size_t(count) > table.size()) {
    for (std::uint32_t g = 0; g < table.size(); ++g) {
      const SDoubleSubID& pair = table[g];
      if (pair.IslandID != islandID) continue;
      const std::uint32_t sub = static_cast<std::uint32_t>(pair.SubID);
      if (sub < count) visit(sub, byGlobalID(g));
    }
    return;
  }
  for (std::uint32_t sub = 0; sub < count; ++sub) {
    if (sub + kPrefetchDistance < count) __builtin_prefetch(&bySubID(sub + kPrefetchDistance));
    visit(sub, bySubID(sub));
  }
}

template <class Visit>
void ForEachIslandEdge(const CSubMesh& island, std::uint32_t count, Visit visit) {
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  ForEachIslandElement(
      island, count, mesh.GetEdgeGlobIDToDoubleSubID(),
      [&](std::uint32_t g) -> const CEdgeUV& { return mesh.GetEdge(g); },
      [&](std::uint32_t sub) -> const CEdgeUV& { return island.GetEdge(sub); }, visit);
}

// The island's vertices and edges as a graph in sub-ids: the crossable edges
// of every vertex, gathered once per search into one array ordered by vertex
// (compressed rows), so that the search reads its neighbours from consecutive
// memory instead of chasing records through the mesh.
class CIslandGraph {
 public:
  CIslandGraph(const CSubMesh& island, const std::vector<double>& costs, bool borderOnly)
      : m_island(island),
        m_mesh(island.GetMultiMesh()),
        m_costs(costs),
        m_vertsNB(island.GetVertsNB()),
        m_borderOnly(borderOnly) {
    struct SEdgeEnds {
      std::uint32_t a;
      std::uint32_t b;
      std::uint32_t e;
    };
    // An island answers its sub-ids from the mesh's id table; read it here
    // rather than through a call per end. A patch has its own numbering.
    const bool wholeIsland = typeid(island) == typeid(CSubMesh);
    const std::vector<SDoubleSubID>& vertSubIDs = m_mesh.GetVertGlobIDToDoubleSubID();
    const auto subIDOf = [&](std::uint32_t vertexID) {
      if (!wholeIsland) return island.GetVertSubID(vertexID);
      return vertexID < vertSubIDs.size() ? static_cast<std::uint32_t>(vertSubIDs[vertexID].SubID)
                                          : kNoID;
    };
    std::vector<SEdgeEnds> crossable;
    crossable.reserve(costs.size());
    m_rowStart.assign(m_vertsNB + 1, 0);
    ForEachIslandEdge(island, static_cast<std::uint32_t>(costs.size()),
                      [&](std::uint32_t e, const CEdgeUV& edge) {
                        if (!IsCrossable(edge, costs[e])) return;
                        const std::uint32_t a = subIDOf(edge.GetVertID(0));
                        const std::uint32_t b = subIDOf(edge.GetVertID(1));
                        if (a >= m_vertsNB || b >= m_vertsNB) return;
                        crossable.push_back({a, b, e});
                        ++m_rowStart[a + 1];
                        ++m_rowStart[b + 1];
                      });
    for (std::uint32_t v = 0; v < m_vertsNB; ++v) m_rowStart[v + 1] += m_rowStart[v];
    m_neighbours.resize(m_rowStart[m_vertsNB]);
    std::vector<std::uint32_t> fill(m_rowStart.begin(), m_rowStart.end() - 1);
    for (const SEdgeEnds& ends : crossable) {
      const double cost = costs[ends.e];
      m_neighbours[fill[ends.a]++] = {ends.b, ends.e, cost};
      m_neighbours[fill[ends.b]++] = {ends.a, ends.e, cost};
    }
  }

  std::uint32_t GetVertsNB() const { return m_vertsNB; }

  struct SNeighbour {
    std::uint32_t vertex;
    std::uint32_t e;
    double cost;
  };
  // The crossable edges of vertex v.
  const SNeighbour* RowBegin(std::uint32_t v) const { return m_neighbours.data() + m_rowStart[v]; }
  const SNeighbour* RowEnd(std::uint32_t v) const {
    return m_neighbours.data() + m_rowStart[v + 1];
  }

  // Calls visit(edge sub-id, other end's sub-id, cost) for every edge of
  // vertex v that a search may cross. With onlyFirstEdge, only the vertex's
  // first edge (in the vertex's own order) is looked at.
  template <class Visit>
  void ForEachCrossableEdge(std::uint32_t v, bool onlyFirstEdge, Visit visit) const {
    if (!onlyFirstEdge) {
      for (std::uint32_t k = m_rowStart[v]; k < m_rowStart[v + 1]; ++k) {
        const SNeighbour& n = m_neighbours[k];
        visit(n.e, n.vertex, n.cost);
      }
      return;
    }
    const CVertexUV& vertex = m_island.GetVert(v);
    if (vertex.GetEdgesNB() == 0) return;
    const std::uint32_t edgeID = vertex.GetEdgeID(0);
    const std::uint32_t e = m_island.GetEdgeSubID(edgeID);
    if (e >= m_costs.size()) return;
    const CEdgeUV& edge = m_mesh.GetEdge(edgeID);
    if (!IsCrossable(edge, m_costs[e])) return;
    const std::uint32_t otherID =
        edge.GetVertID(0) == vertex.GetID() ? edge.GetVertID(1) : edge.GetVertID(0);
    const std::uint32_t other = m_island.GetVertSubID(otherID);
    if (other < m_vertsNB) visit(e, other, m_costs[e]);
  }

  // The junction rule of the group search: more than two edges that belong
  // to the island and are no diagonals, at least two of them blocked.
  bool IsBlockedJunction(std::uint32_t v) const {
    const CVertexUV& vertex = m_island.GetVert(v);
    std::uint32_t usable = 0;
    std::uint32_t blocked = 0;
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
      const std::uint32_t edgeID = vertex.GetEdgeID(i);
      const std::uint32_t e = m_island.GetEdgeSubID(edgeID);
      if (e >= m_costs.size()) continue;
      if (m_mesh.GetEdge(edgeID).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      ++usable;
      if (m_costs[e] == kBlockedCost) ++blocked;
    }
    return usable > 2 && blocked >= 2;
  }

 private:
  bool IsCrossable(const CEdgeUV& edge, double cost) const {
    return !edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR) &&
           (!m_borderOnly || edge.IsFrontier()) && cost != kBlockedCost;
  }

  const CSubMesh& m_island;
  const CMultiMeshUV& m_mesh;
  const std::vector<double>& m_costs;
  std::uint32_t m_vertsNB;
  bool m_borderOnly;
  std::vector<std::uint32_t> m_rowStart;
  std::vector<SNeighbour> m_neighbours;
};

// A 4-ary min-heap of (distance, vertex) entries: half as deep as a binary
// heap, and a node's four children share a cache line or two.
class CDistanceHeap {
 public:
  struct SEntry {
    double distance;
    std::uint32_t vertex;
  };

  bool IsEmpty() const { return m_entries.empty(); }

  void Push(double distance, std::uint32_t vertex) {
    std::size_t i = m_entries.size();
    m_entries.push_back({distance, vertex});
    while (i > 0) {
      const std::size_t parent = (i - 1) / 4;
      if (m_entries[parent].distance <= distance) break;
      m_entries[i] = m_entries[parent];
      i = parent;
    }
    m_entries[i] = {distance, vertex};
  }

  SEntry Pop() {
    const SEntry top = m_entries.front();
    const SEntry last = m_entries.back();
    m_entries.pop_back();
    const std::size_t n = m_entries.size();
    if (n == 0) return top;
    std::size_t i = 0;
    for (;;) {
      const std::size_t first = 4 * i + 1;
      if (first >= n) break;
      std::size_t best = first;
      const std::size_t end = std::min(first + 4, n);
      for (std::size_t c = first + 1; c < end; ++c) {
        if (m_entries[c].distance < m_entries[best].distance) best = c;
      }
      if (m_entries[best].distance >= last.distance) break;
      m_entries[i] = m_entries[best];
      i = best;
    }
    m_entries[i] = last;
    return top;
  }

 private:
  std::vector<SEntry> m_entries;
};

// Dijkstra's state over the island's vertices: distances, the edge and
// vertex each was reached through, and the settled marks. A vertex is pushed
// on every improvement of its distance and its stale entries are skipped when
// they come out.
class CDijkstra {
 public:
  explicit CDijkstra(std::uint32_t vertsNB)
      : m_distance(vertsNB, kBlockedCost),
        m_previousEdge(vertsNB, kNoID),
        m_previousVert(vertsNB, kNoID),
        m_settled(vertsNB, 0) {}

  void AddSource(std::uint32_t v) {
    if (m_distance[v] == 0.0) return;
    m_distance[v] = 0.0;
    m_heap.Push(0.0, v);
  }

  // The next vertex to settle (marked settled), or kNoID when none is left.
  std::uint32_t SettleNext() {
    while (!m_heap.IsEmpty()) {
      const CDistanceHeap::SEntry entry = m_heap.Pop();
      const std::uint32_t v = entry.vertex;
      if (m_settled[v] != 0 || entry.distance > m_distance[v]) continue;
      m_settled[v] = 1;
      return v;
    }
    return kNoID;
  }

  // Relaxes the crossable edges of the settled vertex v.
  void Relax(const CIslandGraph& graph, std::uint32_t v, bool onlyFirstEdge) {
    if (onlyFirstEdge) {
      graph.ForEachCrossableEdge(
          v, true, [&](std::uint32_t e, std::uint32_t n, double cost) { Improve(v, e, n, cost); });
      return;
    }
    for (const CIslandGraph::SNeighbour* n = graph.RowBegin(v); n != graph.RowEnd(v); ++n) {
      Improve(v, n->e, n->vertex, n->cost);
    }
  }

  // The path from v back to the source it was reached from: vertex sub-ids
  // from v to the source, or edge sub-ids from the source side to v.
  void AppendPath(std::uint32_t v, bool edgeOutput, std::vector<std::uint32_t>& out) const {
    if (!edgeOutput) {
      for (std::uint32_t w = v; w != kNoID; w = m_previousVert[w]) out.push_back(w);
      return;
    }
    const std::size_t first = out.size();
    for (std::uint32_t w = v; m_previousVert[w] != kNoID; w = m_previousVert[w]) {
      out.push_back(m_previousEdge[w]);
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }

 private:
  void Improve(std::uint32_t v, std::uint32_t e, std::uint32_t n, double cost) {
    if (m_settled[n] != 0) return;
    const double d = m_distance[v] + cost;
    if (d >= m_distance[n]) return;
    m_distance[n] = d;
    m_previousEdge[n] = e;
    m_previousVert[n] = v;
    m_heap.Push(d, n);
  }

  std::vector<double> m_distance;
  std::vector<std::uint32_t> m_previousEdge;
  std::vector<std::uint32_t> m_previousVert;
  std::vector<std::uint8_t> m_settled;
  CDistanceHeap m_heap;
};

// The positions of the island's vertices by sub-id, read once so that the
// per-edge loops below need not reach each vertex record several times.
std::vector<CVector3> GatherPositions(const CSubMesh& island, bool xyz) {
  std::vector<CVector3> positions(island.GetVertsNB());
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  ForEachIslandElement(
      island, island.GetVertsNB(), mesh.GetVertGlobIDToDoubleSubID(),
      [&](std::uint32_t g) -> const CVertexUV& { return mesh.GetVert(g); },
      [&](std::uint32_t sub) -> const CVertexUV& { return island.GetVert(sub); },
      [&](std::uint32_t v, const CVertexUV& vertex) { positions[v] = vertex.GetCoord(xyz); });
  return positions;
}

// The XYZ normals of the island's triangles by sub-id (normalised; zero for a
// degenerate triangle, which makes no crease).
std::vector<CVector3> GatherTriNormals(const CSubMesh& island) {
  std::vector<CVector3> normals(island.GetTrisNB());
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  ForEachIslandElement(
      island, island.GetTrisNB(), mesh.GetTriGlobIDToDoubleSubID(),
      [&](std::uint32_t g) -> const CTriUV& { return mesh.GetTri(g); },
      [&](std::uint32_t sub) -> const CTriUV& { return island.GetTri(sub); },
      [&](std::uint32_t t, const CTriUV& tri) { normals[t] = tri.GetNormal(true, true); });
  return normals;
}

// Follows the loops through the seeds, making each edge on them cheaper once
// per visit.
void MakeLoopsCheaper(const CSubMesh& island, const CMultiMeshUV& mesh, std::vector<double>& costs,
                      double loopFactor, const std::vector<std::uint32_t>& loopSeeds,
                      bool oppositeLoops) {
  const std::uint32_t edgesNB = island.GetEdgesNB();
  std::vector<std::uint8_t> marked(edgesNB, 0);
  std::vector<std::uint32_t> stack;
  for (const std::uint32_t seed : loopSeeds) {
    if (seed >= island.GetVertsNB()) continue;
    // Each seed walks its loops afresh: a loop through two seeds is made
    // cheaper twice.
    std::fill(marked.begin(), marked.end(), 0);
    const CVertexUV& vertex = island.GetVert(seed);
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
      const std::uint32_t edgeID = vertex.GetEdgeID(i);
      const std::uint32_t e = island.GetEdgeSubID(edgeID);
      if (e >= edgesNB) continue;
      if (mesh.GetEdge(edgeID).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      marked[e] = 1;
      stack.push_back(edgeID);
    }
    while (!stack.empty()) {
      const std::uint32_t edgeID = stack.back();
      stack.pop_back();
      const std::uint32_t e = island.GetEdgeSubID(edgeID);
      costs[e] *= 1.0 - loopFactor;
      marked[e] = 1;
      const CEdgeUV& edge = mesh.GetEdge(edgeID);
      for (const std::uint32_t end : {0u, 1u}) {
        const CVertexUV& through = edge.GetVert(end);
        const std::uint32_t next = oppositeLoops ? through.GetOppositeEdgeID(edgeID)
                                                 : through.GetStraightestEdgeID(edgeID, false);
        if (next == kNoID) continue;
        const std::uint32_t n = island.GetEdgeSubID(next);
        if (n >= edgesNB || marked[n] != 0) continue;
        stack.push_back(next);
        break;
      }
    }
  }
}

// The per-vertex map, when the island holds one of that name.
void ApplyMap(const CSubMesh& island, std::vector<double>& costs, const std::string& mapName) {
  if (mapName.empty() || !island.Exists(mapName)) return;
  const CVal* node = island.GetNode(mapName);
  if (node->GetType() != CVal::TYPE_DOUBLES) return;
  const std::vector<double>& map = node->GetDoublesConstRef();
  if (map.size() != island.GetVertsNB()) return;
  for (std::uint32_t e = 0; e < costs.size(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    const std::uint32_t a = island.GetVertSubID(edge.GetVertID(0));
    const std::uint32_t b = island.GetVertSubID(edge.GetVertID(1));
    if (a >= map.size() || b >= map.size()) continue;
    const double m = 0.5 * (map[a] + map[b]);
    if (m > 0.9) {
      costs[e] = kBlockedCost;
    } else if (m > 0.0) {
      costs[e] *= 1.0 / (1.0 - 0.99 * m);
    } else {
      costs[e] *= 2.0 - 1.0 / (0.5 * std::max(m, -0.9) + 1.0);
    }
  }
}

}  // namespace

void ComputeEdgeCosts(const CSubMesh& island, std::vector<double>& costs, double loopFactor,
                      double sharpFactor, double symFactor, const std::string& mapName,
                      bool lengthWeighting, const std::vector<std::uint32_t>& loopSeeds, bool xyz,
                      bool oppositeLoops, const std::vector<std::uint32_t>& extraEdges,
                      double extraFactor) {
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  const std::uint32_t edgesNB = island.GetEdgesNB();
  costs.assign(edgesNB, 1.0);

  // Length, crease and symmetry factors in one pass over the edge records
  // (products commute; the loops multiply in afterwards, the map comes last
  // since it may block).
  const std::vector<CVector3> positions =
      lengthWeighting ? GatherPositions(island, xyz) : std::vector<CVector3>();
  const std::vector<CVector3> normals =
      sharpFactor != 0.0 ? GatherTriNormals(island) : std::vector<CVector3>();
  const bool symmetric = mesh.Exists(kSymPlaneEnabled) && mesh.GetBoolByPath(kSymPlaneEnabled);
  const auto normalOf = [&](const CEdgeUV& edge, std::uint32_t i) {
    const std::uint32_t t = island.GetTriSubID(edge.GetTriID(i));
    return t < normals.size() ? normals[t] : edge.GetTri(i).GetNormal(true, true);
  };
  ForEachIslandEdge(island, edgesNB, [&](std::uint32_t e, const CEdgeUV& edge) {
    double cost = 1.0;
    if (lengthWeighting) {
      const std::uint32_t a = island.GetVertSubID(edge.GetVertID(0));
      const std::uint32_t b = island.GetVertSubID(edge.GetVertID(1));
      cost = a < positions.size() && b < positions.size() ? positions[a].Distance(positions[b])
                                                          : edge.GetLength(xyz);
    }
    if (sharpFactor != 0.0 && edge.GetTrisNB() == 2) {
      const double angle = normalOf(edge, 0).Angle(normalOf(edge, 1));
      cost *= 1.0 - angle * sharpFactor * std::numbers::inv_pi;
    }
    if (symmetric && edge.HasProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE)) cost *= 1.0 - symFactor;
    costs[e] = cost;
  });

  MakeLoopsCheaper(island, mesh, costs, loopFactor, loopSeeds, oppositeLoops);

  for (const std::uint32_t e : extraEdges) {
    if (e < edgesNB) costs[e] *= 1.0 - extraFactor;
  }

  ApplyMap(island, costs, mapName);
}

void ComputeShortestPath(const CSubMesh& island, std::uint32_t source, std::uint32_t target,
                         const std::vector<double>& costs, std::vector<std::uint32_t>& path,
                         bool edgeOutput, bool borderOnly) {
  const std::uint32_t vertsNB = island.GetVertsNB();
  if (costs.size() != island.GetEdgesNB() || source >= vertsNB || target >= vertsNB) return;
  const CIslandGraph graph(island, costs, borderOnly);
  CDijkstra search(vertsNB);
  search.AddSource(source);
  for (std::uint32_t v = search.SettleNext(); v != kNoID; v = search.SettleNext()) {
    if (v == target) {
      search.AppendPath(target, edgeOutput, path);
      return;
    }
    search.Relax(graph, v, false);
  }
}

void ComputeGroupDistances(const CSubMesh& island, std::uint32_t sourceGroup,
                           const IdGroups& groups, const std::vector<double>& costs,
                           IdGroups& paths, bool edgeOutput, bool borderOnly, bool junctionRule) {
  paths.assign(groups.size(), {});
  const std::uint32_t vertsNB = island.GetVertsNB();
  if (sourceGroup >= groups.size() || costs.size() != island.GetEdgesNB()) return;

  std::vector<std::uint32_t> groupOf(vertsNB, kNoID);
  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    for (const std::uint32_t v : groups[g]) {
      if (v < vertsNB) groupOf[v] = g;
    }
  }
  std::vector<std::uint32_t> reachedVert(groups.size(), kNoID);
  std::vector<std::uint8_t> reached(groups.size(), 0);
  reached[sourceGroup] = 1;
  std::size_t unreached = groups.size() - 1;

  const CIslandGraph graph(island, costs, borderOnly);
  CDijkstra search(vertsNB);
  for (const std::uint32_t v : groups[sourceGroup]) {
    if (v < vertsNB) search.AddSource(v);
  }
  // A group counts as reached when its first vertex is settled, so its path is
  // a cheapest one.
  for (std::uint32_t v = unreached == 0 ? kNoID : search.SettleNext(); v != kNoID;
       v = search.SettleNext()) {
    const std::uint32_t g = groupOf[v];
    if (g != kNoID && reached[g] == 0) {
      reached[g] = 1;
      reachedVert[g] = v;
      if (--unreached == 0) break;
    }
    search.Relax(graph, v, junctionRule && graph.IsBlockedJunction(v));
  }

  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    if (reachedVert[g] != kNoID) search.AppendPath(reachedVert[g], edgeOutput, paths[g]);
  }
}

void GetVertPath(const CSubMesh& island, std::uint32_t source, std::uint32_t target,
                 std::vector<std::uint32_t>& path, double loopFactor, const std::string& mapName,
                 double sharpFactor, double symFactor, bool xyz, bool edgeOutput,
                 bool oppositeLoops) {
  const std::uint32_t vertsNB = island.GetVertsNB();
  if (source >= vertsNB || target >= vertsNB) return;
  std::vector<double> costs;
  ComputeEdgeCosts(island, costs, loopFactor, sharpFactor, symFactor, mapName, true,
                   {source, target}, xyz, oppositeLoops, {}, kPreferredEdgeFactor);
  ComputeShortestPath(island, source, target, costs, path, edgeOutput, false);
}

void GetEdgePath(const CSubMesh& island, std::uint32_t sourceEdge, std::uint32_t targetEdge,
                 std::vector<std::uint32_t>& path, double loopFactor, const std::string& mapName,
                 double sharpFactor, double symFactor, bool xyz, bool borderOnly,
                 bool oppositeLoops) {
  const std::uint32_t edgesNB = island.GetEdgesNB();
  if (sourceEdge >= edgesNB || targetEdge >= edgesNB) return;
  const CEdgeUV& from = island.GetEdge(sourceEdge);
  const CEdgeUV& to = island.GetEdge(targetEdge);
  const std::uint32_t sourceVert = island.GetVertSubID(from.GetVertID(0));
  const std::uint32_t targetVert = island.GetVertSubID(to.GetVertID(0));
  const std::vector<std::uint32_t> seeds = {sourceVert, island.GetVertSubID(from.GetVertID(1)),
                                            targetVert, island.GetVertSubID(to.GetVertID(1))};
  std::vector<double> costs;
  ComputeEdgeCosts(island, costs, loopFactor, sharpFactor, symFactor, mapName, true, seeds, xyz,
                   oppositeLoops, {}, kPreferredEdgeFactor);
  costs[sourceEdge] = 0.0;
  costs[targetEdge] = 0.0;
  ComputeShortestPath(island, sourceVert, targetVert, costs, path, true, borderOnly);
}

void GetEdgeGroupPaths(const CSubMesh& island, std::uint32_t sourceGroup,
                       const IdGroups& edgeGroups, const std::vector<double>& costs,
                       IdGroups& paths) {
  const std::uint32_t edgesNB = island.GetEdgesNB();
  const std::uint32_t vertsNB = island.GetVertsNB();
  std::vector<std::uint32_t> seen(vertsNB, kNoID);
  IdGroups vertGroups(edgeGroups.size());
  for (std::uint32_t g = 0; g < edgeGroups.size(); ++g) {
    for (const std::uint32_t e : edgeGroups[g]) {
      if (e >= edgesNB) continue;
      const CEdgeUV& edge = island.GetEdge(e);
      for (const std::uint32_t end : {0u, 1u}) {
        const std::uint32_t v = island.GetVertSubID(edge.GetVertID(end));
        if (v >= vertsNB || seen[v] == g) continue;
        seen[v] = g;
        vertGroups[g].push_back(v);
      }
    }
  }
  ComputeGroupDistances(island, sourceGroup, vertGroups, costs, paths, true, false, false);
}

}  // namespace NTZR::NGeomTools
