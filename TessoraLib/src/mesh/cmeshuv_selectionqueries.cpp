/*
 * Read-only queries on a mesh: they pick triangles by property, gather the triangles around
 * vertices, and measure distances along edges from seed vertices. Each result replaces what the
 * caller's container held before. The functions share no state and need no order of calls.
 */
#include "mesh/cmeshuv.h"

#include <functional>
#include <limits>
#include <queue>
#include <string>
#include <utility>

#include "mesh/cedgeuv.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "value/cex.h"

namespace NTZR {

void CMeshUV::FilterTrisByProperty(std::unordered_set<std::uint32_t>& out, const CMeshUV& mesh,
                                   const std::unordered_set<std::uint32_t>& in, std::uint32_t mask,
                                   bool keep) {
  // With one set as input and output, the clear below would empty the input before it is read, so
  // erase in place.
  if (&out == &in) {
    std::erase_if(out, [&](std::uint32_t t) { return mesh.GetTri(t).HasProperty(mask) != keep; });
    return;
  }
  out.clear();
  for (const std::uint32_t t : in) {
    if (mesh.GetTri(t).HasProperty(mask) == keep) out.insert(t);
  }
}

// verts must not be the same set as out, which is cleared first. A triangle reached from several
// vertices is kept once.
void CMeshUV::GetTrisOfVerts(const CMeshUV& mesh, const std::unordered_set<std::uint32_t>& verts,
                             std::unordered_set<std::uint32_t>& out) {
  out.clear();
  for (const std::uint32_t v : verts) {
    const CVertexUV& vertex = mesh.GetVert(v);
    for (std::uint32_t i = 0; i < vertex.GetTrisNB(); ++i) out.insert(vertex.GetTriID(i));
  }
}

// Unreached vertices hold the largest double. A vertex just past maxDistance still gets its
// distance but is not expanded: with a limit of 5, an edge of length 3 from a vertex at 4 stores 7
// and stops there.
void CMeshUV::GetVertDistances(const CMeshUV& mesh, const std::vector<std::uint32_t>& seeds,
                               std::vector<double>& out, bool xyz, double maxDistance) {
  constexpr double kUnreached = std::numeric_limits<double>::max();
  const std::uint32_t count = mesh.GetVertsNB();
  // Checked before out is touched, so a throw leaves it as it was.
  for (const std::uint32_t seed : seeds) {
    if (seed >= count) {
      NTZR_THROW_CODE_EX("CMeshUV::GetVertDistances: seed " + std::to_string(seed) +
                         " is not a vertex of the mesh (" + std::to_string(count) + " vertices)");
    }
  }
  out.assign(count, kUnreached);
  // Dijkstra: a vertex is expanded once, when it leaves the heap with its
  // final distance. Entries made stale by a later improvement are skipped.
  // Every improvement within the limit is queued, including one for a vertex
  // that was first reached beyond the limit: its fall-off must follow the
  // shorter path.
  std::vector<bool> settled(count, false);
  using SEntry = std::pair<double, std::uint32_t>;
  std::priority_queue<SEntry, std::vector<SEntry>, std::greater<SEntry>> pending;
  for (const std::uint32_t seed : seeds) {
    out[seed] = 0.0;
    pending.emplace(0.0, seed);
  }
  while (!pending.empty()) {
    const auto [distance, v] = pending.top();
    pending.pop();
    if (settled[v] || distance > out[v]) continue;
    settled[v] = true;
    const CVertexUV& vertex = mesh.GetVert(v);
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
      const std::uint32_t e = vertex.GetEdgeID(i);
      if (e >= mesh.GetEdgesNB()) continue;
      const CEdgeUV& edge = mesh.GetEdge(e);
      if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      // On a loop edge w is v itself, already settled, so it is skipped.
      const std::uint32_t w = edge.GetVertID(0) == v ? edge.GetVertID(1) : edge.GetVertID(0);
      if (settled[w]) continue;
      const double reached = distance + edge.GetLength(xyz);
      // Negated so that a NaN length is rejected too.
      if (!(reached < out[w])) continue;
      out[w] = reached;
      if (reached <= maxDistance) pending.emplace(reached, w);
    }
  }
}

}  // namespace NTZR
