#include "select/skeletoncleanup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mesh/cmeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/elementid.h"

namespace NTZR::CAutoTools {

namespace {

std::uint32_t PositionIn(const std::vector<std::uint32_t>& survivors, std::uint32_t node) {
  const auto found = std::lower_bound(survivors.begin(), survivors.end(), node);
  if (found == survivors.end() || *found != node) return kNoID;
  return static_cast<std::uint32_t>(found - survivors.begin());
}

std::uint32_t OtherEnd(const CMeshUV& mesh, std::uint32_t v, std::uint32_t edge) {
  const CEdgeUV& record = mesh.GetEdge(edge);
  return record.GetVertID(0) == v ? record.GetVertID(1) : record.GetVertID(0);
}

std::unordered_set<std::uint32_t> Neighbours(const CMeshUV& mesh, std::uint32_t v) {
  std::unordered_set<std::uint32_t> out;
  const CVertexUV& vertex = mesh.GetVert(v);
  for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
    out.insert(OtherEnd(mesh, v, vertex.GetEdgeID(i)));
  }
  return out;
}

// The removed node's island vertices pass to the node it goes into.
void RemoveNodeInto(CMeshUV& mesh, std::uint32_t node, std::uint32_t into,
                    std::vector<std::vector<std::uint32_t>>& collapseLists,
                    std::vector<bool>& removed) {
  mesh.CollapseEdge(mesh.FindEdge(node, into), node);
  removed[node] = true;
  collapseLists[into].push_back(node);
}

}  // namespace

void BuildClusters(const std::vector<bool>& removed,
                   const std::vector<std::vector<std::uint32_t>>& collapseLists,
                   SkeletonClusters& clusters, std::vector<std::uint32_t>& survivors) {
  clusters.clear();
  survivors.clear();
  std::vector<std::uint32_t> stack;
  for (std::uint32_t v = 0; v < removed.size(); ++v) {
    if (removed[v]) continue;
    survivors.push_back(v);
    std::unordered_set<std::uint32_t>& cluster = clusters.emplace_back();
    stack.assign(1, v);
    while (!stack.empty()) {
      const std::uint32_t x = stack.back();
      stack.pop_back();
      if (!cluster.insert(x).second) continue;
      if (x >= collapseLists.size()) continue;
      for (auto it = collapseLists[x].rbegin(); it != collapseLists[x].rend(); ++it) {
        stack.push_back(*it);
      }
    }
  }
}

void PlaceNodesAtCentroids(const CSubMesh& island, CMeshUV& skeletonMesh,
                           const std::vector<std::uint32_t>& survivors,
                           const SkeletonClusters& clusters) {
  for (std::size_t i = 0; i < survivors.size(); ++i) {
    if (clusters[i].empty()) continue;
    CVector3 sum(0.0, 0.0, 0.0);
    for (const std::uint32_t x : clusters[i]) sum += island.GetVert(x).GetXYZ();
    skeletonMesh.GetVert(survivors[i]).SetXYZ(sum / static_cast<double>(clusters[i].size()));
  }
}

double ClusterSpread(const CSubMesh& island, const CMeshUV& skeletonMesh, std::uint32_t a,
                     std::uint32_t b, const std::vector<std::uint32_t>& survivors,
                     const SkeletonClusters& clusters) {
  const double divisor =
      static_cast<double>(clusters[a].size()) + static_cast<double>(clusters[b].size()) - 2.0;
  if (divisor <= 0.0) return std::numeric_limits<double>::infinity();
  const CVector3 mid =
      (skeletonMesh.GetVert(survivors[a]).GetXYZ() + skeletonMesh.GetVert(survivors[b]).GetXYZ()) *
      0.5;
  double sum = 0.0;
  for (const std::uint32_t side : {a, b}) {
    for (const std::uint32_t x : clusters[side]) {
      sum += (island.GetVert(x).GetXYZ() - mid).SquaredLength();
    }
  }
  return std::sqrt(sum / divisor);
}

void MergeJunctions(const CSubMesh& island, CMeshUV& skeletonMesh,
                    std::vector<std::vector<std::uint32_t>>& collapseLists,
                    std::vector<bool>& removed) {
  std::unordered_set<std::uint32_t> visited;
  SkeletonClusters clusters;
  std::vector<std::uint32_t> survivors;
  for (;;) {
    BuildClusters(removed, collapseLists, clusters, survivors);
    PlaceNodesAtCentroids(island, skeletonMesh, survivors, clusters);
    std::uint32_t b = kNoID;
    for (std::uint32_t i = 0; i < survivors.size(); ++i) {
      if (skeletonMesh.GetVert(survivors[i]).GetEdgesNB() > 2 && !visited.count(survivors[i])) {
        b = i;
        break;
      }
    }
    if (b == kNoID) return;
    const std::uint32_t d = survivors[b];
    visited.insert(d);

    const std::unordered_set<std::uint32_t> aroundD = Neighbours(skeletonMesh, d);
    std::uint32_t best = kNoID;
    // Only a finite spread is a reason to merge.
    double bestSpread = std::numeric_limits<double>::infinity();
    const CVertexUV& junction = skeletonMesh.GetVert(d);
    for (std::uint32_t i = 0; i < junction.GetEdgesNB(); ++i) {
      const std::uint32_t f = OtherEnd(skeletonMesh, d, junction.GetEdgeID(i));
      if (f == d || skeletonMesh.GetVert(f).GetEdgesNB() <= 2) continue;
      bool cornerOfTriangle = false;
      for (const std::uint32_t n : Neighbours(skeletonMesh, f)) {
        if (n != d && aroundD.count(n)) {
          cornerOfTriangle = true;
          break;
        }
      }
      if (cornerOfTriangle) continue;
      const std::uint32_t position = PositionIn(survivors, f);
      if (position == kNoID) continue;
      const double spread = ClusterSpread(island, skeletonMesh, b, position, survivors, clusters);
      if (spread < bestSpread) {
        bestSpread = spread;
        best = f;
      }
    }
    if (best != kNoID) RemoveNodeInto(skeletonMesh, d, best, collapseLists, removed);
  }
}

void PruneChainNodes(const CSubMesh& island, CMeshUV& skeletonMesh,
                     std::vector<std::vector<std::uint32_t>>& collapseLists,
                     std::vector<bool>& removed) {
  SkeletonClusters clusters;
  std::vector<std::uint32_t> survivors;
  BuildClusters(removed, collapseLists, clusters, survivors);
  std::vector<std::uint32_t> stack;
  for (const std::uint32_t v : survivors) {
    if (skeletonMesh.GetVert(v).GetEdgesNB() == 2) stack.push_back(v);
  }
  while (!stack.empty()) {
    BuildClusters(removed, collapseLists, clusters, survivors);
    const std::uint32_t f = stack.back();
    stack.pop_back();
    const CVertexUV& node = skeletonMesh.GetVert(f);
    // Two branches between the same two nodes close into one as their
    // neighbours go; such a node is left as it is.
    if (removed[f] || node.GetEdgesNB() < 2) continue;
    const std::uint32_t o = OtherEnd(skeletonMesh, f, node.GetEdgeID(0));
    const std::uint32_t u = OtherEnd(skeletonMesh, f, node.GetEdgeID(1));
    const std::uint32_t j = PositionIn(survivors, f);
    const std::uint32_t po = PositionIn(survivors, o);
    const std::uint32_t pu = PositionIn(survivors, u);
    if (j == kNoID || po == kNoID || pu == kNoID) continue;
    const bool intoO = ClusterSpread(island, skeletonMesh, j, po, survivors, clusters) <
                       ClusterSpread(island, skeletonMesh, j, pu, survivors, clusters);
    RemoveNodeInto(skeletonMesh, f, intoO ? o : u, collapseLists, removed);
  }
}

}  // namespace NTZR::CAutoTools
