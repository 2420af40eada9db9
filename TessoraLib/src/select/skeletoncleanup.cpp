/*
 * Tidies a collapsed curve skeleton by moving and merging its nodes while recording which island
 * vertices the remaining nodes stand for. The removed flags and collapse lists are the lasting
 * record, and BuildClusters expands them into clusters. MergeJunctions and PruneChainNodes start
 * from such clusters, choose a merge by the spread of two clusters, collapse the edge in the mesh,
 * then update the record and their own member lists. Mesh and record must stay in step, because a
 * later pass rebuilds its members from the record alone.
 */
#include "select/skeletoncleanup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mesh/cmeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/elementid.h"

namespace NTZR::CAutoTools {

namespace {

std::uint32_t OtherEnd(const CMeshUV& mesh, std::uint32_t v, std::uint32_t edge) {
  const CEdgeUV& record = mesh.GetEdge(edge);
  // An edge that starts and ends at v gives v back, which is why the passes compare the result
  // with the node they started from.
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

// The spread of two clusters around the midpoint of their nodes a and b.
template <class TCluster>
double SpreadOf(const CSubMesh& island, const CMeshUV& skeletonMesh, std::uint32_t a,
                std::uint32_t b, const TCluster& clusterA, const TCluster& clusterB) {
  const double divisor =
      static_cast<double>(clusterA.size()) + static_cast<double>(clusterB.size()) - 2.0;
  // Two clusters of one vertex give 1 + 1 - 2 = 0; returning infinity avoids the division and
  // ranks the pair last.
  if (divisor <= 0.0) return std::numeric_limits<double>::infinity();
  const CVector3 mid = (skeletonMesh.GetVert(a).GetXYZ() + skeletonMesh.GetVert(b).GetXYZ()) * 0.5;
  double sum = 0.0;
  for (const std::uint32_t x : clusterA) sum += (island.GetVert(x).GetXYZ() - mid).SquaredLength();
  for (const std::uint32_t x : clusterB) sum += (island.GetVert(x).GetXYZ() - mid).SquaredLength();
  // With three members at squared distances 1, 1 and 2 from mid, the divisor is 1 and the spread
  // is sqrt(4 / 1) = 2.
  return std::sqrt(sum / divisor);
}

// Cluster members per skeleton vertex id (empty for removed vertices): the
// passes keep them up to date merge by merge instead of rebuilding every
// cluster from the collapse lists before each step, which gives the same
// clusters.
std::vector<std::vector<std::uint32_t>> MembersByNode(
    std::size_t vertsNB, const std::vector<bool>& removed,
    const std::vector<std::vector<std::uint32_t>>& collapseLists) {
  SkeletonClusters clusters;
  std::vector<std::uint32_t> survivors;
  BuildClusters(removed, collapseLists, clusters, survivors);
  std::vector<std::vector<std::uint32_t>> members(vertsNB);
  for (std::size_t i = 0; i < survivors.size(); ++i) {
    // Clusters are numbered by position among the survivors, members by vertex id: with survivors
    // {0, 3}, the second cluster goes to members[3].
    members[survivors[i]].assign(clusters[i].begin(), clusters[i].end());
  }
  return members;
}

void PlaceNodeAtCentroid(const CSubMesh& island, CMeshUV& skeletonMesh, std::uint32_t node,
                         const std::vector<std::uint32_t>& members) {
  if (members.empty()) return;
  CVector3 sum(0.0, 0.0, 0.0);
  for (const std::uint32_t x : members) sum += island.GetVert(x).GetXYZ();
  skeletonMesh.GetVert(node).SetXYZ(sum / static_cast<double>(members.size()));
}

// The removed node's island vertices pass to the node it goes into.
void RemoveNodeInto(CMeshUV& mesh, std::uint32_t node, std::uint32_t into,
                    std::vector<std::vector<std::uint32_t>>& collapseLists,
                    std::vector<bool>& removed) {
  // The collapse comes first, so an exception from it leaves the flags and lists as they were. The
  // two nodes must share an edge, since it is looked up between them.
  mesh.CollapseEdge(mesh.FindEdge(node, into), node);
  removed[node] = true;
  // Listing node alone is enough: what it absorbed before is reached through its own list.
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
      // A vertex already in the cluster is not expanded again, so repeated entries or a cycle in
      // the lists cannot keep the loop running.
      if (!cluster.insert(x).second) continue;
      if (x >= collapseLists.size()) continue;
      // Pushed in reverse so that they are popped in list order: {4, 7} pushes 7, then 4, and
      // visits 4 first.
      for (auto it = collapseLists[x].rbegin(); it != collapseLists[x].rend(); ++it) {
        stack.push_back(*it);
      }
    }
  }
}

void PlaceNodesAtCentroids(const CSubMesh& island, CMeshUV& skeletonMesh,
                           const std::vector<std::uint32_t>& survivors,
                           const SkeletonClusters& clusters) {
  // The clusters must come from the same BuildClusters call as survivors, because the two are
  // matched by position.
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
  return SpreadOf(island, skeletonMesh, survivors[a], survivors[b], clusters[a], clusters[b]);
}

void MergeJunctions(const CSubMesh& island, CMeshUV& skeletonMesh,
                    std::vector<std::vector<std::uint32_t>>& collapseLists,
                    std::vector<bool>& removed) {
  const std::size_t vertsNB = removed.size();
  std::vector<std::vector<std::uint32_t>> members = MembersByNode(vertsNB, removed, collapseLists);
  for (std::uint32_t v = 0; v < vertsNB; ++v) {
    // SpreadOf measures from node positions, so the nodes have to sit at their centroids before
    // the first comparison.
    if (!removed[v]) PlaceNodeAtCentroid(island, skeletonMesh, v, members[v]);
  }
  std::vector<char> visited(vertsNB, 0);
  for (;;) {
    // A merge can give a junction of lower id more branches, so the search
    // starts again from the lowest id after each visit.
    std::uint32_t d = kNoID;
    for (std::uint32_t v = 0; v < vertsNB; ++v) {
      if (!removed[v] && !visited[v] && skeletonMesh.GetVert(v).GetEdgesNB() > 2) {
        d = v;
        break;
      }
    }
    if (d == kNoID) return;
    // Marked even if no merge follows; as each visit marks a further vertex, the loop ends after
    // at most vertsNB visits.
    visited[d] = 1;

    const std::unordered_set<std::uint32_t> aroundD = Neighbours(skeletonMesh, d);
    std::uint32_t best = kNoID;
    // Only a finite spread is a reason to merge.
    double bestSpread = std::numeric_limits<double>::infinity();
    const CVertexUV& junction = skeletonMesh.GetVert(d);
    for (std::uint32_t i = 0; i < junction.GetEdgesNB(); ++i) {
      const std::uint32_t f = OtherEnd(skeletonMesh, d, junction.GetEdgeID(i));
      if (f == d || removed[f] || skeletonMesh.GetVert(f).GetEdgesNB() <= 2) continue;
      bool cornerOfTriangle = false;
      for (const std::uint32_t n : Neighbours(skeletonMesh, f)) {
        if (n != d && aroundD.count(n)) {
          cornerOfTriangle = true;
          break;
        }
      }
      if (cornerOfTriangle) continue;
      const double spread = SpreadOf(island, skeletonMesh, d, f, members[d], members[f]);
      if (spread < bestSpread) {
        bestSpread = spread;
        best = f;
      }
    }
    if (best == kNoID) continue;
    // d disappears into best, which keeps its id and its visited mark. If best has not been
    // visited yet, it can still get its own visit with the larger cluster.
    RemoveNodeInto(skeletonMesh, d, best, collapseLists, removed);
    members[best].insert(members[best].end(), members[d].begin(), members[d].end());
    members[d].clear();
    // The members are joined first because the centroid is taken over both clusters. The other
    // nodes need no update, as their clusters did not change.
    PlaceNodeAtCentroid(island, skeletonMesh, best, members[best]);
  }
}

void PruneChainNodes(const CSubMesh& island, CMeshUV& skeletonMesh,
                     std::vector<std::vector<std::uint32_t>>& collapseLists,
                     std::vector<bool>& removed) {
  const std::size_t vertsNB = removed.size();
  std::vector<std::vector<std::uint32_t>> members = MembersByNode(vertsNB, removed, collapseLists);
  std::vector<std::uint32_t> stack;
  for (std::uint32_t v = 0; v < vertsNB; ++v) {
    if (!removed[v] && skeletonMesh.GetVert(v).GetEdgesNB() == 2) stack.push_back(v);
  }
  while (!stack.empty()) {
    const std::uint32_t f = stack.back();
    stack.pop_back();
    const CVertexUV& node = skeletonMesh.GetVert(f);
    // Two branches between the same two nodes close into one as their
    // neighbours go; such a node is left as it is.
    if (removed[f] || node.GetEdgesNB() < 2) continue;
    const std::uint32_t o = OtherEnd(skeletonMesh, f, node.GetEdgeID(0));
    const std::uint32_t u = OtherEnd(skeletonMesh, f, node.GetEdgeID(1));
    if (o == f || u == f || removed[o] || removed[u]) continue;
    // If f, o and u each stand for one vertex, both spreads are infinite, the comparison is false
    // and f goes into u.
    const bool intoO = SpreadOf(island, skeletonMesh, f, o, members[f], members[o]) <
                       SpreadOf(island, skeletonMesh, f, u, members[f], members[u]);
    const std::uint32_t into = intoO ? o : u;
    RemoveNodeInto(skeletonMesh, f, into, collapseLists, removed);
    // Unlike MergeJunctions, this pass does not recentre the node that grew: later spreads count
    // the added members but still measure from the node position the mesh holds.
    members[into].insert(members[into].end(), members[f].begin(), members[f].end());
    members[f].clear();
  }
}

}  // namespace NTZR::CAutoTools
