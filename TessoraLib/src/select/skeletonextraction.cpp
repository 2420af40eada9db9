/*
 * Turns an island and its contracted vertex positions into a skeleton mesh by repeatedly
 * collapsing the cheapest edge, then cuts the island's polygons into segments along the resulting
 * clusters. ExtractSkeleton drives the run: it builds the triangle copy, fills one quadric per
 * vertex, and lets the queue pick collapses until no candidate is left. Mesh, positions and
 * quadrics are shared with the queue by reference, so each collapse must update the mesh and the
 * quadrics before the queue is refreshed. The merges recorded on the way are then cleaned up and
 * turned into clusters, which place the nodes and decide the segment borders.
 */
#include "select/skeletonextraction.h"

#include <algorithm>
#include <cmath>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/elementid.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cvector4.h"

namespace NTZR::CAutoTools {

namespace {

// The library object above the island's document mesh, for cancellation;
// null for a mesh built outside one.
CTessora* FindLibrary(const CSubMesh& island) {
  for (CVal* node = island.GetMultiMesh().GetParent(); node != nullptr; node = node->GetParent()) {
    if (auto* lib = dynamic_cast<CTessora*>(node)) return lib;
  }
  return nullptr;
}

// A removed vertex keeps its index and only loses its ID, so indices held in the heap or in the
// collapse lists stay valid to look up.
bool IsLive(const CMeshUV& mesh, std::uint32_t v) { return mesh.GetVert(v).GetID() != kNoID; }

// v must be an end of the edge: for any other vertex this returns end 0 without notice.
std::uint32_t OtherEnd(const CEdgeUV& edge, std::uint32_t v) {
  return edge.GetVertID(0) == v ? edge.GetVertID(1) : edge.GetVertID(0);
}

// The standard heap functions put the largest element on top, so ordering by "costs more" brings
// the cheapest candidate there instead.
bool CostsMore(const SCollapseCandidate& a, const SCollapseCandidate& b) { return a.Cost > b.Cost; }

// The collapse queue with lazy deletion: costs[slot] is the current cost of
// each directed collapse, so a popped candidate is checked in constant time.
class CCollapseQueue {
 public:
  // The three arguments are held by reference and must outlive the queue. The edge count is read
  // once here and sizes the cost table, so the mesh must already be built.
  CCollapseQueue(const CMeshUV& mesh, const std::vector<CVector3>& contracted,
                 const std::vector<CMatrix4>& quadrics)
      : m_mesh(mesh),
        m_contracted(contracted),
        m_quadrics(quadrics),
        m_edgesNB(mesh.GetEdgesNB()),
        m_costs(2 * static_cast<std::size_t>(m_edgesNB), 0.0) {}

  // Both directions of every edge, in edge id order.
  void InitCollapseQueue() {
    m_heap.clear();
    for (std::uint32_t e = 0; e < m_edgesNB; ++e) {
      const CEdgeUV& edge = m_mesh.GetEdge(e);
      Push(edge.GetVertID(0), edge.GetVertID(1), e);
      Push(edge.GetVertID(1), edge.GetVertID(0), e);
    }
  }

  // Fresh costs for both directions of every edge of v that still joins two
  // live vertices and holds a triangle.
  void UpdateCollapseQueue(std::uint32_t v) {
    // Call this after a collapse into v, once the mesh and v's quadric are both up to date. Both
    // directions are recomputed because v's quadric enters the shape term either way. Collapses
    // along edges that do not touch v keep their stored costs.
    const CVertexUV& vertex = m_mesh.GetVert(v);
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
      const std::uint32_t e = vertex.GetEdgeID(i);
      const CEdgeUV& edge = m_mesh.GetEdge(e);
      if (edge.GetID() == kNoID) continue;
      const std::uint32_t w = OtherEnd(edge, v);
      if (w == kNoID || !IsLive(m_mesh, v) || !IsLive(m_mesh, w)) continue;
      // An edge in v's list may no longer be the one the mesh finds between the two vertices. The
      // main loop looks edges up the same way and would reject such a candidate.
      if (m_mesh.FindEdge(v, w) != e || edge.GetTrisNB() == 0) continue;
      Push(v, w, e);
      Push(w, v, e);
    }
  }

  bool Empty() const { return m_heap.empty(); }

  SCollapseCandidate Pop() {
    // Needs a non-empty heap. pop_heap only moves the cheapest candidate to the back, from where
    // it is copied and dropped.
    std::pop_heap(m_heap.begin(), m_heap.end(), CostsMore);
    const SCollapseCandidate top = m_heap.back();
    m_heap.pop_back();
    return top;
  }

  bool IsCurrent(const SCollapseCandidate& candidate) const {
    // The exact comparison of doubles is intended: both sides are copies of one computed value, so
    // they differ only if a later Push stored another cost.
    return candidate.Cost == m_costs[Slot(candidate.Edge, candidate.From, candidate.To)];
  }

 private:
  std::size_t Slot(std::uint32_t e, std::uint32_t from, std::uint32_t to) const {
    // The order of the two vertex indices tells the directions apart. With 10 edges, edge 3
    // between vertices 2 and 7 uses slot 3 for 2 into 7 and slot 13 for 7 into 2.
    return from <= to ? e : static_cast<std::size_t>(m_edgesNB) + e;
  }

  void Push(std::uint32_t from, std::uint32_t to, std::uint32_t e) {
    const double cost = ShapeCost(m_quadrics, m_contracted, from, to) +
                        0.1 * SamplingCost(m_mesh, m_contracted, from, to);
    // Overwriting the slot is what retires older heap entries of this direction; they stay in the
    // heap until popped and then fail IsCurrent.
    m_costs[Slot(e, from, to)] = cost;
    m_heap.push_back({cost, from, to, e});
    std::push_heap(m_heap.begin(), m_heap.end(), CostsMore);
  }

  const CMeshUV& m_mesh;
  const std::vector<CVector3>& m_contracted;
  const std::vector<CMatrix4>& m_quadrics;
  std::uint32_t m_edgesNB;
  std::vector<double> m_costs;
  std::vector<SCollapseCandidate> m_heap;
};

}  // namespace

void BuildTriangleMesh(CProgress& progress, const CSubMesh& island, CMeshUV& mesh) {
  std::vector<CVector3> positions(island.GetVertsNB());
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) positions[v] = island.GetVert(v).GetXYZ();
  std::vector<CMVector<4, std::uint32_t>> triangles(island.GetTrisNB());
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    triangles[t].Resize(3);
    for (std::uint32_t k = 0; k < 3; ++k) triangles[t][k] = island.GetVertSubID(tri.GetVertID(k));
  }
  if (triangles.empty()) {
    // The build drops vertices without triangles; here every vertex stays a
    // node of its own.
    mesh.Build(progress, {}, {});
    // Adding in sub-id order gives the same vertex numbering that the triangle path has to check
    // for.
    for (const CVector3& position : positions) mesh.AddVert(position);
    progress.SetValue(1.0);
    return;
  }
  mesh.Build(progress, positions, triangles);
  // Vertex i must stay the island's vertex i: a repair that adds or drops
  // vertices would attach clusters to the wrong island vertices.
  if (mesh.GetVertsNB() != island.GetVertsNB()) {
    throw CEx(
        "BuildTriangleMesh: the island's triangles do not give one vertex per island vertex.");
  }
}

void ComputeEdgeLineQuadrics(const CMeshUV& mesh, const std::vector<CVector3>& contracted,
                             std::vector<CMatrix4>& quadrics) {
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) {
    const CVertexUV& vertex = mesh.GetVert(i);
    for (std::uint32_t k = 0; k < vertex.GetEdgesNB(); ++k) {
      const std::uint32_t j = OtherEnd(mesh.GetEdge(vertex.GetEdgeID(k)), i);
      // The direction comes from the uncontracted mesh while the line passes through the
      // contracted position. Contracted neighbours may nearly coincide and would give no
      // dependable direction.
      CVector3 a = mesh.GetVert(j).GetXYZ() - vertex.GetXYZ();
      // Two vertices at one place give no direction and no line.
      a.Normalize(true);
      const CVector3 b = a.Cross(contracted[i]);
      // K p is the cross product of the line's direction with (p - P[i]),
      // whose squared length is the squared distance from p to the line.
      const double rows[3][4] = {
          {0.0, -a.z, a.y, -b.x}, {a.z, 0.0, -a.x, -b.y}, {-a.y, a.x, 0.0, -b.z}};
      // The product of K transposed with K makes p'(K'K)p the squared distance. For direction
      // (1,0,0) through the origin and p = (0,3,4), K p is (0,-4,3), giving 25, the square of
      // distance 5.
      CMatrix4 ktk;
      for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
          ktk.At(r, c) =
              rows[0][r] * rows[0][c] + rows[1][r] * rows[1][c] + rows[2][r] * rows[2][c];
        }
      }
      quadrics[i].Add(ktk);
    }
  }
}

double ShapeCost(const std::vector<CMatrix4>& quadrics, const std::vector<CVector3>& contracted,
                 std::uint32_t from, std::uint32_t to) {
  const CVector3& target = contracted[to];
  const CVector4 p(target.x, target.y, target.z, 1.0);
  // Both quadrics are evaluated where the merged vertex will sit. Before anything is merged into
  // it, the target's own term is zero up to rounding, since its lines all pass through that point.
  return p.Dot(quadrics[from].Multiply(p)) + p.Dot(quadrics[to].Multiply(p));
}

double SamplingCost(const CMeshUV& mesh, const std::vector<CVector3>& contracted,
                    std::uint32_t from, std::uint32_t to) {
  const CVertexUV& vertex = mesh.GetVert(from);
  double around = 0.0;
  for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
    const std::uint32_t k = OtherEnd(mesh.GetEdge(vertex.GetEdgeID(i)), from);
    if (k == kNoID || !IsLive(mesh, k)) continue;
    // The target is itself a neighbour and counts in the sum. With edges of length 2 to the target
    // and 3 and 5 to the others, the result is 2 x (2 + 3 + 5) = 20, which adds 2 to the queue's
    // cost.
    around += (contracted[from] - contracted[k]).Length();
  }
  return (contracted[from] - contracted[to]).Length() * around;
}

void BuildSegments(const CSubMesh& island, const SkeletonClusters& clusters,
                   std::vector<std::uint32_t>& allBorders,
                   std::vector<std::vector<std::uint32_t>>& borders) {
  borders.clear();
  allBorders.clear();
  const std::uint32_t vertsNB = island.GetVertsNB();
  std::vector<std::uint32_t> clusterOf(vertsNB, kNoID);
  for (std::uint32_t c = 0; c < clusters.size(); ++c) {
    for (const std::uint32_t v : clusters[c]) {
      // A vertex listed in several clusters belongs to the first one; vertices in no cluster keep
      // kNoID and cast no vote below.
      if (v < vertsNB && clusterOf[v] == kNoID) clusterOf[v] = c;
    }
  }

  std::vector<std::uint32_t> segmentOf(island.GetPolysNB(), kNoID);
  std::vector<std::uint32_t> counts(clusters.size(), 0);
  std::vector<std::uint32_t> touched;
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
    const CPolyUV& polygon = island.GetPoly(p);
    touched.clear();
    for (std::uint32_t i = 0; i < polygon.GetEdgesNB(); ++i) {
      const std::uint32_t global = polygon.GetVertID(i);
      if (global == kNoID) continue;
      const std::uint32_t sub = island.GetVertSubID(global);
      // The sub-id must lead back to the same global ID, otherwise it names another vertex of the
      // island and the vote would go to the wrong cluster.
      if (sub >= vertsNB || island.GetVert(sub).GetID() != global) continue;
      const std::uint32_t c = clusterOf[sub];
      if (c == kNoID) continue;
      if (counts[c]++ == 0) touched.push_back(c);
    }
    std::uint32_t best = kNoID;
    for (const std::uint32_t c : touched) {
      // Corners in clusters 4, 2, 2, 4 give two votes each: 4 is taken first, then 2 replaces it
      // as the lower index on a tie.
      if (best == kNoID || counts[c] > counts[best] || (counts[c] == counts[best] && c < best)) {
        best = c;
      }
    }
    // Only the touched counters are cleared, so the work per polygon follows its corner count and
    // not the number of clusters.
    for (const std::uint32_t c : touched) counts[c] = 0;
    segmentOf[p] = best;
  }

  borders.assign(clusters.size(), {});
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    if (edge.GetTrisNB() < 2) continue;
    const std::uint32_t p0 = edge.GetPolyID(0);
    const std::uint32_t p1 = edge.GetPolyID(1);
    if (p0 == kNoID || p1 == kNoID) continue;
    const std::uint32_t s0 = island.GetPolySubID(p0);
    const std::uint32_t s1 = island.GetPolySubID(p1);
    // A fill-in polygon closing a hole is no polygon of the island.
    if (s0 >= segmentOf.size() || s1 >= segmentOf.size()) continue;
    if (island.GetPoly(s0).GetID() != p0 || island.GetPoly(s1).GetID() != p1) continue;
    const std::uint32_t h = segmentOf[s0];
    const std::uint32_t g = segmentOf[s1];
    // Equal segments also cover an edge whose two sides lie in the same polygon, so such an edge
    // never becomes a border.
    if (h == kNoID || g == kNoID || h == g) continue;
    borders[h].push_back(e);
    borders[g].push_back(e);
    allBorders.push_back(e);
  }
}

bool ExtractSkeleton(const CSubMesh& island, CProgress& progress,
                     const std::vector<CVector3>& contracted, CMultiMeshUV& skeletonMesh,
                     std::vector<std::vector<std::uint32_t>>& segmentBorders) {
  if (contracted.size() != island.GetVertsNB()) {
    throw CEx(
        "ExtractSkeleton: the contracted positions must hold one position per vertex of "
        "the island.");
  }
  // A NaN cost never equals its stored copy and breaks the heap's order.
  for (const CVector3& p : contracted) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      throw CEx("ExtractSkeleton: the contracted positions must be finite.");
    }
  }
  // The queue refers to this copy for the whole run, so it must stay alive and unchanged until the
  // collapses end.
  const std::vector<CVector3> positions = contracted;
  skeletonMesh.Assign(CMultiMeshUV(island.GetMultiMesh().GetParent()));
  BuildTriangleMesh(progress.SubProgress(0.1), island, skeletonMesh);
  progress.SetValue(0.1);

  const std::uint32_t vertsNB = skeletonMesh.GetVertsNB();
  std::vector<CMatrix4> quadrics(vertsNB);
  ComputeEdgeLineQuadrics(skeletonMesh, positions, quadrics);

  std::vector<bool> removed(vertsNB, false);
  std::vector<std::vector<std::uint32_t>> collapseLists(vertsNB);
  CCollapseQueue queue(skeletonMesh, positions, quadrics);
  queue.InitCollapseQueue();

  CTessora* lib = FindLibrary(island);
  CProgress& collapseProgress = progress.SubProgress(0.6);
  collapseProgress.SetValue(0.0);
  const std::uint32_t edgesNB = skeletonMesh.GetEdgesNB();
  const auto progressStep = static_cast<std::uint64_t>(0.6 * edgesNB);
  std::uint64_t collapses = 0;
  while (!queue.Empty()) {
    const SCollapseCandidate candidate = queue.Pop();
    const std::uint32_t u = candidate.From;
    const std::uint32_t v = candidate.To;
    if (!queue.IsCurrent(candidate)) continue;
    if (!IsLive(skeletonMesh, u) || !IsLive(skeletonMesh, v)) continue;
    const std::uint32_t e = skeletonMesh.FindEdge(u, v);
    // The ID comparison comes first because FindEdge may find no edge; only an edge equal to the
    // candidate's own is then read.
    if (e != candidate.Edge || skeletonMesh.GetEdge(e).GetID() == kNoID ||
        skeletonMesh.GetEdge(e).GetTrisNB() == 0) {
      continue;
    }
    if (lib != nullptr && lib->IsCancelled()) return false;
    skeletonMesh.CollapseEdge(e, u);
    // Must come before the queue update, which reads this sum: v now also carries the lines of
    // everything merged into u.
    quadrics[v].Add(quadrics[u]);
    queue.UpdateCollapseQueue(v);
    removed[u] = true;
    // Only the direct merge is noted. If 5 goes into 3 and 3 later into 8, the lists are {5} at 3
    // and {3} at 8, so 5 is reached from 8 only through 3.
    collapseLists[v].push_back(u);
    ++collapses;
    if (progressStep != 0 && collapses % progressStep != 0) {
      collapseProgress.SetValue(static_cast<double>(collapses) / edgesNB);
    }
  }

  progress.SetValue(0.7);
  MergeJunctions(island, skeletonMesh, collapseLists, removed);
  PruneChainNodes(island, skeletonMesh, collapseLists, removed);

  progress.SetValue(0.95);
  SkeletonClusters clusters;
  std::vector<std::uint32_t> survivors;
  // Has to follow both cleanup steps, which work on the same removal flags and collapse lists.
  BuildClusters(removed, collapseLists, clusters, survivors);
  PlaceNodesAtCentroids(island, skeletonMesh, survivors, clusters);
  std::vector<std::uint32_t> allBorders;
  // Clusters and borders share one index, so list i belongs to cluster i. The combined list is
  // needed only by the call and is dropped here.
  BuildSegments(island, clusters, allBorders, segmentBorders);
  progress.SetValue(1.0);
  return true;
}

bool ExtractSkeleton(const CSubMesh& island, CProgress& progress, const SContraction& contraction,
                     CMultiMeshUV& skeletonMesh,
                     std::vector<std::vector<std::uint32_t>>& segmentBorders) {
  return ExtractSkeleton(island, progress, contraction.Positions, skeletonMesh, segmentBorders);
}

}  // namespace NTZR::CAutoTools
