#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace NTZR {

class CMeshUV;
class CSubMesh;

// Bookkeeping of a skeleton being collapsed, and the two passes that tidy the
// skeleton before its segments are formed.
//
// The skeleton mesh's vertex i is the island's vertex of sub-id i. A vertex
// that disappears into another one is flagged in removed and appended to the
// collapse list of the vertex it went into; the cluster of a surviving vertex
// is the vertex itself plus, recursively, every vertex of its members'
// collapse lists: the island vertices that node stands for.
//
// Threads: runs on the library worker; the skeleton mesh is changed in place.
// Mesh exceptions of CMeshUV::CollapseEdge pass through.
namespace CAutoTools {

using SkeletonClusters = std::vector<std::unordered_set<std::uint32_t>>;

// survivors (out): the vertex ids not flagged removed, ascending; clusters
// (out): parallel to survivors, each one's cluster, gathered depth first
// through the collapse lists.
void BuildClusters(const std::vector<bool>& removed,
                   const std::vector<std::vector<std::uint32_t>>& collapseLists,
                   SkeletonClusters& clusters, std::vector<std::uint32_t>& survivors);

// Moves every surviving vertex of the skeleton mesh to the mean island XYZ
// position of its cluster (an empty cluster leaves it where it is).
void PlaceNodesAtCentroids(const CSubMesh& island, CMeshUV& skeletonMesh,
                           const std::vector<std::uint32_t>& survivors,
                           const SkeletonClusters& clusters);

// How far the island vertices of two clusters spread around the midpoint of
// their nodes: with a, b positions in survivors, m the mean of the two
// nodes' skeleton positions, the square root of the summed squared distances
// of both clusters' island positions to m, divided by |C[a]| + |C[b]| - 2.
// Two one-vertex clusters have no finite spread: +infinity.
double ClusterSpread(const CSubMesh& island, const CMeshUV& skeletonMesh, std::uint32_t a,
                     std::uint32_t b, const std::vector<std::uint32_t>& survivors,
                     const SkeletonClusters& clusters);

// Fuses neighbouring junctions (more than two branches) that are not two
// corners of a triangle of branches: each junction, visited once in
// ascending id order with clusters and node positions recomputed before
// every visit, goes into the neighbouring junction of smallest finite
// spread (the first of equals).
void MergeJunctions(const CSubMesh& island, CMeshUV& skeletonMesh,
                    std::vector<std::vector<std::uint32_t>>& collapseLists,
                    std::vector<bool>& removed);

// Removes the nodes that have exactly two branches when the pass starts,
// highest id first, each into the neighbour (of its first two branches)
// whose merged cluster spreads less; ties go to the second neighbour.
void PruneChainNodes(const CSubMesh& island, CMeshUV& skeletonMesh,
                     std::vector<std::vector<std::uint32_t>>& collapseLists,
                     std::vector<bool>& removed);

}  // namespace CAutoTools
}  // namespace NTZR
