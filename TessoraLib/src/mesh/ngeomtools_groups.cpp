#include "mesh/ngeomtools_groups.h"

#include "mesh/cmeshuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"

namespace NTZR::NGeomTools {

namespace {

using IdSet = std::unordered_set<std::uint32_t>;

// Depth-first flood fill shared by the set-based group functions: every
// element is taken out of `set` exactly once, when it is first reached, so it
// lands in exactly one group. visitNeighbours(id, reach) calls reach(n) for
// the neighbours of id; reach takes n when it is still in the set and says
// whether it did. An explicit stack: recursion would overflow on big
// components.
template <class VisitNeighbours>
void FloodFill(IdSet& set, IdGroups& groups, VisitNeighbours visitNeighbours) {
  std::vector<std::uint32_t> stack;
  const auto reach = [&](std::uint32_t id) {
    if (set.erase(id) == 0) return false;
    stack.push_back(id);
    return true;
  };
  while (!set.empty() || !stack.empty()) {
    if (stack.empty()) {
      groups.emplace_back();
      const auto seed = set.begin();
      stack.push_back(*seed);
      set.erase(seed);
    }
    const std::uint32_t id = stack.back();
    stack.pop_back();
    groups.back().push_back(id);
    visitNeighbours(id, reach);
  }
}

// Across an edge with exactly two faces only one face can be new: the one
// that is not the current face. `faceOf(k)` names the edge's k-th face.
template <class Reach, class FaceOf>
void ReachAcrossManifoldEdge(const CEdgeUV& edge, std::uint32_t current, Reach& reach,
                             FaceOf faceOf) {
  if (edge.GetTrisNB() != 2) return;
  const std::uint32_t first = faceOf(0);
  if (first != current && reach(first)) return;
  const std::uint32_t second = faceOf(1);
  if (second != current) reach(second);
}

void FillPolyGroups(const CMeshUV& mesh, IdSet& polys, const IdSet* blockedEdges,
                    IdGroups& groups) {
  groups.clear();
  if (mesh.GetTrisNB() == 0) return;
  FloodFill(polys, groups, [&](std::uint32_t p, auto& reach) {
    const CPolyUV& poly = mesh.GetPoly(p);
    const std::uint32_t sides = poly.GetEdgesNB();
    for (std::uint32_t i = 0; i < sides; ++i) {
      const std::uint32_t e = poly.GetEdgeID(i);
      if (blockedEdges != nullptr && blockedEdges->contains(e)) continue;
      const CEdgeUV& edge = mesh.GetEdge(e);
      ReachAcrossManifoldEdge(edge, p, reach, [&](std::uint32_t k) { return edge.GetPolyID(k); });
    }
  });
}

}  // namespace

void GetPolyGroups(const CMeshUV& mesh, std::unordered_set<std::uint32_t> polys, IdGroups& groups) {
  FillPolyGroups(mesh, polys, nullptr, groups);
}

void GetPolyGroupsWithin(const CMeshUV& mesh, std::unordered_set<std::uint32_t> polys,
                         const std::unordered_set<std::uint32_t>& blockedEdges, IdGroups& groups) {
  FillPolyGroups(mesh, polys, &blockedEdges, groups);
}

void GetTriGroups(const CMeshUV& mesh, std::unordered_set<std::uint32_t> tris, IdGroups& groups) {
  groups.clear();
  if (mesh.GetTrisNB() == 0) return;
  FloodFill(tris, groups, [&](std::uint32_t t, auto& reach) {
    const CTriUV& tri = mesh.GetTri(t);
    for (std::uint32_t i = 0; i < 3; ++i) {
      const CEdgeUV& edge = mesh.GetEdge(tri.GetEdgeID(i));
      ReachAcrossManifoldEdge(edge, t, reach, [&](std::uint32_t k) { return edge.GetTriID(k); });
    }
  });
}

void GetVertGroupsInsideSeams(const CMeshUV& mesh, std::unordered_set<std::uint32_t> verts,
                              IdGroups& groups, bool selectedEdgesOnly) {
  groups.clear();
  FloodFill(verts, groups, [&](std::uint32_t v, auto& reach) {
    const CVertexUV& vertex = mesh.GetVert(v);
    const std::uint32_t count = vertex.GetEdgesNB();
    for (std::uint32_t i = 0; i < count; ++i) {
      const CEdgeUV& edge = mesh.GetEdge(vertex.GetEdgeID(i));
      if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      if (selectedEdgesOnly && !edge.HasProperty(CEdgeUV::PROPERTY_SELECTED)) continue;
      reach(edge.GetVertID(0) == v ? edge.GetVertID(1) : edge.GetVertID(0));
    }
  });
}

void GetEdgeGroups(const CMeshUV& mesh, std::unordered_set<std::uint32_t> edges, IdGroups& groups) {
  groups.clear();
  FloodFill(edges, groups, [&](std::uint32_t e, auto& reach) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    for (std::uint32_t end = 0; end < 2; ++end) {
      const CVertexUV& vertex = mesh.GetVert(edge.GetVertID(end));
      const std::uint32_t count = vertex.GetEdgesNB();
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t other = vertex.GetEdgeID(i);
        if (other != e) reach(other);
      }
    }
  });
}

void GetEdgeChains(const CSubMesh& island, const std::vector<std::uint32_t>& edgeSubIDs,
                   IdGroups& chains) {
  if (edgeSubIDs.empty()) return;
  const std::uint32_t edgeCount = island.GetEdgesNB();
  // One mark per island edge: set while a listed edge still waits for its
  // chain. The first listed edge is taken as the first seed straight away.
  std::vector<bool> waiting(edgeCount, false);
  for (std::size_t k = 1; k < edgeSubIDs.size(); ++k) waiting[edgeSubIDs[k]] = true;

  const CMeshUV& mesh = island.GetMultiMesh();
  std::vector<std::uint32_t> stack = {edgeSubIDs.front()};
  chains.emplace_back();
  for (;;) {
    while (!stack.empty()) {
      const std::uint32_t current = stack.back();
      stack.pop_back();
      chains.back().push_back(current);
      const CEdgeUV& edge = island.GetEdge(current);
      for (std::uint32_t end = 0; end < 2; ++end) {
        const CVertexUV& vertex = mesh.GetVert(edge.GetVertID(end));
        const std::uint32_t count = vertex.GetEdgesNB();
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t glob = vertex.GetEdgeID(i);
          if (glob == kNoID) continue;
          const std::uint32_t sub = island.GetEdgeSubID(glob);
          // Edges outside the island (or outside a patch) are not ours.
          if (sub >= edgeCount || sub == current) continue;
          if (waiting[sub]) {
            waiting[sub] = false;
            stack.push_back(sub);
          }
        }
      }
    }
    // Later seeds in list order; the scan restarts at the front each time.
    std::uint32_t seed = kNoID;
    for (const std::uint32_t sub : edgeSubIDs) {
      if (waiting[sub]) {
        seed = sub;
        break;
      }
    }
    if (seed == kNoID) return;
    waiting[seed] = false;
    stack.push_back(seed);
    chains.emplace_back();
  }
}

std::vector<std::uint32_t> EdgesToPolyCorners(const CMeshUV& mesh,
                                              const std::unordered_set<std::uint32_t>& edges) {
  std::vector<std::uint32_t> pairs;
  pairs.reserve(2 * edges.size());
  for (const std::uint32_t e : edges) {
    const std::uint32_t p = mesh.GetEdge(e).GetPolyID(0);
    pairs.push_back(p);
    pairs.push_back(mesh.GetPoly(p).FindEdge(e));
  }
  return pairs;
}

std::vector<std::uint32_t> PolyCornersToEdges(const CMeshUV& mesh,
                                              const std::vector<std::uint32_t>& pairs) {
  std::vector<std::uint32_t> edges;
  edges.reserve(pairs.size() / 2);
  for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
    edges.push_back(mesh.GetPoly(pairs[k]).GetEdgeID(pairs[k + 1]));
  }
  return edges;
}

}  // namespace NTZR::NGeomTools
