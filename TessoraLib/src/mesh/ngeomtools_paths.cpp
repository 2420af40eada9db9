#include "mesh/ngeomtools_paths.h"

#include <algorithm>
#include <functional>
#include <numbers>
#include <queue>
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
// The loops through the selection's path ends get cheaper by this much; the
// preferred-edge factor is unused there (no extra edges).
constexpr double kPreferredEdgeFactor = 0.999;

// The island's vertices and edges as a graph in sub-ids, read through the
// document mesh's records.
class CIslandGraph {
 public:
  CIslandGraph(const CSubMesh& island, const std::vector<double>& costs, bool borderOnly)
      : m_island(island),
        m_mesh(island.GetMultiMesh()),
        m_costs(costs),
        m_vertsNB(island.GetVertsNB()),
        m_borderOnly(borderOnly) {}

  std::uint32_t GetVertsNB() const { return m_vertsNB; }

  // Calls visit(edge sub-id, other end's sub-id, cost) for every edge of
  // vertex v that a search may cross. With onlyFirstEdge, only the vertex's
  // first edge is looked at.
  template <class Visit>
  void ForEachCrossableEdge(std::uint32_t v, bool onlyFirstEdge, Visit visit) const {
    const CVertexUV& vertex = m_island.GetVert(v);
    const std::uint32_t vertexID = vertex.GetID();
    const std::uint32_t edgesNB =
        onlyFirstEdge ? std::min(1u, vertex.GetEdgesNB()) : vertex.GetEdgesNB();
    for (std::uint32_t i = 0; i < edgesNB; ++i) {
      const std::uint32_t edgeID = vertex.GetEdgeID(i);
      const std::uint32_t e = m_island.GetEdgeSubID(edgeID);
      if (e == kNoID || e >= m_costs.size()) continue;
      const CEdgeUV& edge = m_mesh.GetEdge(edgeID);
      if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      if (m_borderOnly && !edge.IsFrontier()) continue;
      const double cost = m_costs[e];
      if (cost == kBlockedCost) continue;
      const std::uint32_t otherID =
          edge.GetVertID(0) == vertexID ? edge.GetVertID(1) : edge.GetVertID(0);
      const std::uint32_t other = m_island.GetVertSubID(otherID);
      if (other >= m_vertsNB) continue;
      visit(e, other, cost);
    }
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
      if (e == kNoID || e >= m_costs.size()) continue;
      if (m_mesh.GetEdge(edgeID).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      ++usable;
      if (m_costs[e] == kBlockedCost) ++blocked;
    }
    return usable > 2 && blocked >= 2;
  }

 private:
  const CSubMesh& m_island;
  const CMultiMeshUV& m_mesh;
  const std::vector<double>& m_costs;
  std::uint32_t m_vertsNB;
  bool m_borderOnly;
};

// Dijkstra's state over the island's vertices: distances, the edge and
// vertex each was reached through, and the settled marks. Entries of the heap
// are (distance, vertex); a vertex is pushed on every improvement and its
// stale entries are skipped when they come out.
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
    m_heap.emplace(0.0, v);
  }

  // The next vertex to settle (marked settled), or kNoID when none is left.
  std::uint32_t SettleNext() {
    while (!m_heap.empty()) {
      const auto [distance, v] = m_heap.top();
      m_heap.pop();
      if (m_settled[v] != 0 || distance > m_distance[v]) continue;
      m_settled[v] = 1;
      return v;
    }
    return kNoID;
  }

  // Relaxes the crossable edges of the settled vertex v.
  void Relax(const CIslandGraph& graph, std::uint32_t v, bool onlyFirstEdge) {
    const double base = m_distance[v];
    graph.ForEachCrossableEdge(v, onlyFirstEdge,
                               [&](std::uint32_t e, std::uint32_t n, double cost) {
                                 if (m_settled[n] != 0) return;
                                 const double d = base + cost;
                                 if (d >= m_distance[n]) return;
                                 m_distance[n] = d;
                                 m_previousEdge[n] = e;
                                 m_previousVert[n] = v;
                                 m_heap.emplace(d, n);
                               });
  }

  bool IsSettled(std::uint32_t v) const { return m_settled[v] != 0; }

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
  using SEntry = std::pair<double, std::uint32_t>;

  std::vector<double> m_distance;
  std::vector<std::uint32_t> m_previousEdge;
  std::vector<std::uint32_t> m_previousVert;
  std::vector<std::uint8_t> m_settled;
  std::priority_queue<SEntry, std::vector<SEntry>, std::greater<SEntry>> m_heap;
};

// Cost step 2: follows the loops through the seeds, making each edge on them
// cheaper once per visit.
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

// Cost step 6: the per-vertex map, when the island holds one of that name.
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
  if (lengthWeighting) {
    for (std::uint32_t e = 0; e < edgesNB; ++e) costs[e] = island.GetEdge(e).GetLength(xyz);
  }

  MakeLoopsCheaper(island, mesh, costs, loopFactor, loopSeeds, oppositeLoops);

  if (sharpFactor != 0.0) {
    for (std::uint32_t e = 0; e < edgesNB; ++e) {
      const CEdgeUV& edge = island.GetEdge(e);
      if (edge.GetTrisNB() != 2) continue;
      const double angle =
          edge.GetTri(0).GetNormal(true, true).Angle(edge.GetTri(1).GetNormal(true, true));
      costs[e] *= 1.0 - angle * sharpFactor * std::numbers::inv_pi;
    }
  }

  if (mesh.Exists(kSymPlaneEnabled) && mesh.GetBoolByPath(kSymPlaneEnabled)) {
    for (std::uint32_t e = 0; e < edgesNB; ++e) {
      if (island.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE)) {
        costs[e] *= 1.0 - symFactor;
      }
    }
  }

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
