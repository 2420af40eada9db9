#pragma once

#include <cstdint>
#include <vector>

#include "select/meshcontraction.h"
#include "select/skeletoncleanup.h"
#include "value/cmatrix4.h"
#include "value/cvector3.h"

// Curve skeleton of one island by connectivity surgery: a triangle copy of
// the island is collapsed edge by edge, cheapest first, until no edge with a
// triangle is left (Au et al., "Skeleton extraction by mesh contraction",
// SIGGRAPH 2008, section 5). The surviving vertices are the skeleton's nodes,
// the edges between them its branches; each node keeps the cluster of island
// vertices merged into it, and through them a segment of the island's
// polygons.
//
// Cost of collapsing u into v, with P the contracted positions: the shape
// term (P[v], 1)' (Q[u] + Q[v]) (P[v], 1), Q summing the squared distances to
// the lines through a vertex along its edges, plus 0.1 times the sampling term
// |P[u] - P[v]| x the summed lengths |P[u] - P[k]| of u's edges. The queue is
// a binary heap without decrease-key: every new cost is pushed, and a popped
// candidate counts only when its cost still equals the one stored for it and
// its edge still joins the two vertices and holds a triangle.
//
// Threads: runs on the library worker alone; cancellation is polled once per
// collapse. Mesh-building errors of CMeshUV::Build and the exceptions of
// CMeshUV::CollapseEdge pass through.
namespace NTZR {

class CMeshUV;
class CMultiMeshUV;
class CProgress;
class CSubMesh;

namespace CAutoTools {

struct SCollapseCandidate {
  double Cost = 0.0;
  std::uint32_t From = 0;  // the vertex that disappears
  std::uint32_t To = 0;    // the vertex that stays
  std::uint32_t Edge = 0;  // the edge joining them
};

// Builds mesh from the island's XYZ positions in vertex sub-id order and one
// triangle per island triangle over its corners' vertex sub-ids: the mesh's
// vertex i is the island's vertex of sub-id i. An island without triangles
// gives its vertices alone. Throws CEx when the build's repairs would move
// vertex ids (a vertex in no triangle, a split non-manifold vertex).
void BuildTriangleMesh(CProgress& progress, const CSubMesh& island, CMeshUV& mesh);

// Per skeleton vertex, the quadric of the lines through its contracted
// position along each of its edges' directions in mesh. quadrics: one per
// vertex, added to.
void ComputeEdgeLineQuadrics(const CMeshUV& mesh, const std::vector<CVector3>& contracted,
                             std::vector<CMatrix4>& quadrics);

double ShapeCost(const std::vector<CMatrix4>& quadrics, const std::vector<CVector3>& contracted,
                 std::uint32_t from, std::uint32_t to);
double SamplingCost(const CMeshUV& mesh, const std::vector<CVector3>& contracted,
                    std::uint32_t from, std::uint32_t to);

// The island's polygons split into one segment per cluster (the cluster
// holding most of a polygon's corners, the first on ties), and the island
// edges between two segments: borders gets one list per cluster, allBorders
// every such edge once; edge sub-ids ascending.
void BuildSegments(const CSubMesh& island, const SkeletonClusters& clusters,
                   std::vector<std::uint32_t>& allBorders,
                   std::vector<std::vector<std::uint32_t>>& borders);

// Extracts the skeleton of island from its contracted positions (one per
// vertex sub-id, all finite, else CEx before anything changes) into
// skeletonMesh (reset first; vertex ids are the island's vertex sub-ids,
// removed vertices stay in place with id -1, nodes end at their clusters'
// centroids) and the per-node segment borders (island edge sub-ids, one list
// per node in ascending node id order). Returns false when the library object
// reports cancellation during the collapses: skeletonMesh is then partly
// collapsed and segmentBorders untouched.
bool ExtractSkeleton(const CSubMesh& island, CProgress& progress,
                     const std::vector<CVector3>& contracted, CMultiMeshUV& skeletonMesh,
                     std::vector<std::vector<std::uint32_t>>& segmentBorders);
// The same from a contraction's positions.
bool ExtractSkeleton(const CSubMesh& island, CProgress& progress, const SContraction& contraction,
                     CMultiMeshUV& skeletonMesh,
                     std::vector<std::vector<std::uint32_t>>& segmentBorders);

}  // namespace CAutoTools
}  // namespace NTZR
