// Edge collapse on working copies of a mesh: removed records stay in place,
// dead (id -1), so that ids held by the caller stay valid.
#include "mesh/cmeshuv.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "value/cex.h"

namespace NTZR {

namespace {

bool IsDead(const CEdgeUV& edge) { return edge.GetID() == kNoID; }

bool HasEnd(const CEdgeUV& edge, std::uint32_t v) {
  return edge.GetVertID(0) == v || edge.GetVertID(1) == v;
}

// One triangle on the collapsed edge: its side at the removed vertex (eR),
// which merges into its side at the kept vertex (eK).
struct SCollapsedTri {
  std::uint32_t tri;
  std::uint32_t keptSide;
  std::uint32_t removedSide;
  // The first triangle still on the removed side once the collapsed
  // triangles are gone, or -1.
  std::uint32_t survivor = kNoID;
};

// Puts triangle t on edge `to` in place of edge `from`.
void MoveTriToEdge(CMeshUV& mesh, std::uint32_t t, std::uint32_t from, std::uint32_t to) {
  mesh.GetTri(t).ReplaceEdgeID(from, to);
  mesh.GetEdge(from).RemoveTriID(t);
  mesh.GetEdge(to).AddTriID(t, true);
}

void DetachEdge(CMeshUV& mesh, std::uint32_t e) {
  CEdgeUV& edge = mesh.GetEdge(e);
  mesh.GetVert(edge.GetVertID(0)).RemoveEdgeID(e);
  mesh.GetVert(edge.GetVertID(1)).RemoveEdgeID(e);
  edge.SetID(kNoID);
}

}  // namespace

bool CMeshUV::CollapseEdge(std::uint32_t e, std::uint32_t vertexToRemove) {
  const CEdgeUV& edge = m_edges[e];
  if (IsDead(edge)) {
    NTZR_THROW_CODE_EX(
        "The edge to collapse is not valid. Its internal edge ID is dererenced (CEdge::ID == -1).");
  }
  std::uint32_t removed = 0;
  std::uint32_t kept = 0;
  if (vertexToRemove == edge.GetVertID(0)) {
    removed = edge.GetVertID(0);
    kept = edge.GetVertID(1);
  } else if (vertexToRemove == edge.GetVertID(1)) {
    removed = edge.GetVertID(1);
    kept = edge.GetVertID(0);
  } else {
    NTZR_THROW_CODE_EX("The edge to collapse its not connected to the vertex to remove.");
  }

  std::vector<SCollapsedTri> collapsed;
  collapsed.reserve(edge.GetTrisNB());
  for (std::uint32_t i = 0; i < edge.GetTrisNB(); ++i) {
    const std::uint32_t t = edge.GetTriID(i);
    const CTriUV& tri = m_tris[t];
    const int slot = tri.FindEdge(e);
    const std::uint32_t next = tri.GetEdgeID(static_cast<std::uint32_t>(slot + 1) % 3);
    const std::uint32_t after = tri.GetEdgeID(static_cast<std::uint32_t>(slot + 2) % 3);
    if (IsDead(m_edges[next]) || IsDead(m_edges[after])) {
      throw CEx(edge.ToString(1) + "\n" + m_edges[next].ToString(1) + "\n" +
                m_edges[after].ToString(1));
    }
    if (HasEnd(m_edges[next], kept)) {
      collapsed.push_back({t, next, after});
    } else {
      collapsed.push_back({t, after, next});
    }
  }

  // Every edge of both ends, for the kept vertex's new list.
  std::vector<std::uint32_t> allEdges;
  for (const std::uint32_t v : {removed, kept}) {
    const CVertexUV& vertex = m_verts[v];
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) allEdges.push_back(vertex.GetEdgeID(i));
  }
  std::sort(allEdges.begin(), allEdges.end());
  allEdges.erase(std::unique(allEdges.begin(), allEdges.end()), allEdges.end());

  for (const SCollapsedTri& side : collapsed) {
    CTriUV& tri = m_tris[side.tri];
    for (std::uint32_t k = 0; k < 3; ++k) m_edges[tri.GetEdgeID(k)].RemoveTriID(side.tri);
    tri.SetID(kNoID);
    tri.InvalidateVertIDs();
  }
  for (SCollapsedTri& side : collapsed) {
    const CEdgeUV& removedSide = m_edges[side.removedSide];
    if (removedSide.GetTrisNB() > 0) side.survivor = removedSide.GetTriID(0);
  }

  DetachEdge(*this, e);

  // Each removed side hands its remaining triangle to its kept partner and
  // dies.
  for (const SCollapsedTri& side : collapsed) {
    if (side.survivor != kNoID) {
      MoveTriToEdge(*this, side.survivor, side.removedSide, side.keptSide);
    }
  }
  for (const SCollapsedTri& side : collapsed) {
    if (!IsDead(m_edges[side.removedSide]) && side.removedSide != side.keptSide) {
      DetachEdge(*this, side.removedSide);
    }
  }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> loops;
  if (removed != kept) {
    CVertexUV& keptVertex = m_verts[kept];
    keptVertex.ClearEdgeIDs();
    for (const std::uint32_t u : allEdges) {
      if (!IsDead(m_edges[u])) keptVertex.AddEdgeID(u, false);
    }
    for (std::uint32_t i = 0; i < keptVertex.GetEdgesNB(); ++i) {
      const std::uint32_t u = keptVertex.GetEdgeID(i);
      CEdgeUV& moved = m_edges[u];
      bool changed = false;
      for (std::uint32_t end = 0; end < 2; ++end) {
        if (moved.GetVertID(end) == removed) {
          moved.SetVertID(end) = kept;
          changed = true;
        }
      }
      // A second edge between the two ends has become a loop on the kept
      // vertex; it goes the same way below.
      if (changed && moved.GetVertID(0) == moved.GetVertID(1)) loops.emplace_back(u, kept);
    }
    m_verts[removed].ClearEdgeIDs();
    m_verts[removed].SetID(kNoID);
  }

  for (const auto& [loop, vertex] : loops) CollapseEdge(loop, vertex);

  // Two triangles on the same three vertices: their kept sides now join the
  // same two vertices, so the second one goes.
  if (collapsed.size() == 2 && collapsed[0].removedSide == collapsed[1].removedSide &&
      collapsed[0].keptSide != collapsed[1].keptSide) {
    const std::uint32_t first = collapsed[0].keptSide;
    const std::uint32_t second = collapsed[1].keptSide;
    while (m_edges[second].GetTrisNB() > 0) {
      const std::uint32_t t = m_edges[second].GetTriID(0);
      CTriUV& tri = m_tris[t];
      for (std::uint32_t k = 0; k < 3; ++k) {
        if (tri.GetEdgeID(k) == second) tri.SetEdgeID(k, first);
      }
      m_edges[first].AddTriID(t, true);
      m_edges[second].RemoveTriID(t);
    }
    UnlinkEdge(second);
  }
  return true;
}

}  // namespace NTZR
