// Deletion of mesh records (the arrays stay dense) and the weld of cut edges.
#include "mesh/cmeshuv.h"

#include <algorithm>
#include <vector>

#include "value/cex.h"

namespace NTZR {

namespace {

// Sets every end of edge that is vertex `from` to `to`; the edge's corner
// caches are dropped on the way.
void MoveEdgeEnd(CEdgeUV& edge, std::uint32_t from, std::uint32_t to) {
  if (edge.GetVertID(0) == from) edge.SetVertID(0) = to;
  if (edge.GetVertID(1) == from) edge.SetVertID(1) = to;
}

// Moves every edge of vertex `from` but `keep` to vertex `to`.
void MoveVertEdges(CMeshUV& mesh, std::uint32_t from, std::uint32_t to, std::uint32_t keep) {
  CVertexUV& source = mesh.GetVert(from);
  std::vector<std::uint32_t> edges;
  edges.reserve(source.GetEdgesNB());
  for (std::uint32_t i = 0; i < source.GetEdgesNB(); ++i) edges.push_back(source.GetEdgeID(i));
  for (const std::uint32_t u : edges) {
    if (u == keep) continue;
    mesh.GetVert(from).RemoveEdgeID(u);
    mesh.GetVert(to).AddEdgeID(u, false);
    MoveEdgeEnd(mesh.GetEdge(u), from, to);
  }
}

// The triangle of a frontier edge that stands for it: its only one, or the
// one that does not fill a hole.
std::uint32_t RealTriID(const CEdgeUV& edge) {
  if (edge.GetTrisNB() == 2 && edge.GetTri(0).HasProperty(CTriUV::PROPERTY_FILLIN)) {
    return edge.GetTriID(1);
  }
  return edge.GetTriID(0);
}

}  // namespace

void CMeshUV::DelVert(std::uint32_t v) {
  if (m_verts[v].GetEdgesNB() != 0) NTZR_THROW_CODE_EX("The vertex is still connected to an edge");
  const std::uint32_t last = GetVertsNB() - 1;
  if (v != last) {
    CVertexUV& moved = m_verts[last];
    // One end per listing: a loop edge is listed twice and so gets both.
    for (std::uint32_t i = 0; i < moved.GetEdgesNB(); ++i) {
      CEdgeUV& edge = m_edges[moved.GetEdgeID(i)];
      if (edge.GetVertID(0) == last) {
        edge.SetVertID(0) = v;
      } else {
        edge.SetVertID(1) = v;
      }
    }
    moved.SetID(v);
    m_verts[v] = std::move(moved);
  }
  m_verts.pop_back();
}

std::uint32_t CMeshUV::DelEdge(std::uint32_t e, bool deleteIsolatedVerts) {
  if (m_edges[e].GetTrisNB() != 0) {
    NTZR_THROW_CODE_EX("the edge is still connected to some triangles");
  }
  const std::uint32_t va = m_edges[e].GetVertID(0);
  m_verts[va].RemoveEdgeID(e);
  if (deleteIsolatedVerts && m_verts[va].GetEdgesNB() == 0) DelVert(va);
  // Read again: deleting VA may have moved VB into its slot.
  const std::uint32_t vb = m_edges[e].GetVertID(1);
  m_verts[vb].RemoveEdgeID(e);
  if (deleteIsolatedVerts && m_verts[vb].GetEdgesNB() == 0) DelVert(vb);

  const std::uint32_t sister = m_edges[e].GetSisterEdgeID();
  if (sister != kNoID) m_edges[sister].SetSisterEdgeID(kNoID);

  const std::uint32_t last = GetEdgesNB() - 1;
  if (e == last) {
    m_edges.pop_back();
    TouchTopology();
    return kNoID;
  }

  CEdgeUV& moved = m_edges[last];
  for (std::uint32_t i = 0; i < 2; ++i) {
    CVertexUV& end = m_verts[moved.GetVertID(i)];
    end.RemoveEdgeID(last);
    end.AddEdgeID(e, false);
  }
  for (std::uint32_t k = 0; k < moved.GetTrisNB(); ++k) {
    CTriUV& tri = moved.GetTri(k);
    if (tri.GetPolyID() != kNoID) tri.GetPoly().ReplaceEdgeID(last, e);
  }
  // Every slot: a triangle being deleted by DelTri may already hold e in
  // another slot (an earlier edge of it moved there), and then names the
  // moved edge twice.
  for (std::uint32_t k = 0; k < moved.GetTrisNB(); ++k) moved.GetTri(k).ReplaceEdgeID(last, e);
  moved.SetID(e);
  const std::uint32_t movedSister = moved.GetSisterEdgeID();
  m_edges[e] = std::move(moved);
  m_edges.pop_back();
  if (movedSister != kNoID) m_edges[movedSister].SetSisterEdgeID(e);
  TouchTopology();
  return last;
}

std::uint32_t CMeshUV::DelTri(std::uint32_t t, bool deleteEmptiedEdges, bool deleteIsolatedVerts) {
  for (std::uint32_t k = 0; k < 3; ++k) {
    // Read at each step: deleting an edge may have renumbered a later one.
    const std::uint32_t e = m_tris[t].GetEdgeID(k);
    m_edges[e].RemoveTriID(t);
    if (deleteEmptiedEdges && m_edges[e].GetTrisNB() == 0) DelEdge(e, deleteIsolatedVerts);
  }

  const std::uint32_t last = GetTrisNB() - 1;
  std::uint32_t result = kNoID;
  if (t == last) {
    m_tris.pop_back();
  } else {
    // The moved record takes its slot before its edges relist it, since they
    // read its FILLIN bit when they update their own bits.
    CTriUV moved = std::move(m_tris[last]);
    m_tris.pop_back();
    moved.SetID(t);
    moved.InvalidateVertIDs();
    m_tris[t] = moved;
    for (std::uint32_t k = 0; k < 3; ++k) {
      CEdgeUV& edge = m_edges[m_tris[t].GetEdgeID(k)];
      edge.RemoveTriID(last);
      edge.AddTriID(t, false);
    }
    result = last;
  }
  TouchTopology();
  return result;
}

void CMeshUV::DelPoly(std::uint32_t p) {
  std::vector<std::uint32_t> remaining;
  {
    const CMVector<4, std::uint32_t> tris = m_polys[p].GetTriIDs();
    for (std::uint32_t i = 0; i < tris.size(); ++i) {
      if (tris[i] != kNoID) remaining.push_back(tris[i]);
    }
  }
  std::sort(remaining.begin(), remaining.end());
  remaining.erase(std::unique(remaining.begin(), remaining.end()), remaining.end());
  while (!remaining.empty()) {
    // Highest id first: the triangles at the end of the array then leave
    // without moving anything.
    const std::uint32_t t = remaining.back();
    const std::uint32_t moved = DelTri(t, true, true);
    const auto found = std::find(remaining.begin(), remaining.end(), moved);
    if (moved != kNoID && found != remaining.end()) {
      // A triangle of p now stands in slot t, which stays listed.
      remaining.erase(found);
    } else {
      remaining.pop_back();
    }
  }

  const std::uint32_t last = GetPolysNB() - 1;
  if (p != last) {
    CPolyUV& moved = m_polys[last];
    const CMVector<4, std::uint32_t> tris = moved.GetTriIDs();
    for (std::uint32_t i = 0; i < tris.size(); ++i) {
      if (tris[i] == kNoID) continue;
      m_tris[tris[i]].SetPolyID(p);
      m_tris[tris[i]].InvalidateVertIDs();
    }
    moved.SetID(p);
    moved.InvalidateVertIDs();
    m_polys[p] = std::move(moved);
  }
  m_polys.pop_back();
  TouchTopology();
}

void CMeshUV::UnlinkEdge(std::uint32_t e) {
  CEdgeUV& edge = m_edges[e];
  m_verts[edge.GetVertID(0)].RemoveEdgeID(e);
  m_verts[edge.GetVertID(1)].RemoveEdgeID(e);
  edge.SetID(kNoID);
}

void CMeshUV::WeldEdges(const std::vector<std::uint32_t>& edges) {
  TouchTopology();
  for (CEdgeUV& edge : m_edges) edge.ClearProperty(CEdgeUV::PROPERTY_CUT_WELD);
  for (const std::uint32_t e : edges) m_edges[e].SetProperty(CEdgeUV::PROPERTY_CUT_WELD);

  const std::uint32_t count = GetEdgesNB();
  for (std::uint32_t e = 0; e < count; ++e) {
    const CEdgeUV& edge = m_edges[e];
    const std::uint32_t s = edge.GetSisterEdgeID();
    if (!edge.HasProperty(CEdgeUV::PROPERTY_CUT_WELD) || edge.GetTrisNB() != 1 || s == kNoID) {
      continue;
    }
    // Each side in the direction its own triangle runs: the sister runs A to
    // C, this edge D to B, so A lies on B and C on D.
    const CEdgeUV& sister = m_edges[s];
    const std::uint32_t a = sister.GetOrigID();
    const std::uint32_t c = sister.GetDestID(-1);
    const std::uint32_t d = edge.GetOrigID();
    const std::uint32_t b = edge.GetDestID(-1);
    const std::uint32_t t = RealTriID(sister);

    MoveVertEdges(*this, a, b, s);
    MoveVertEdges(*this, c, d, s);

    CTriUV& tri = m_tris[t];
    const int slot = tri.FindEdge(s);
    if (slot >= 0) tri.SetEdgeID(static_cast<std::uint32_t>(slot), e);
    if (tri.GetPolyID() != kNoID) tri.GetPoly().ReplaceEdgeID(s, e);
    m_edges[e].AddTriID(t, false);

    m_edges[s].ClearTriIDs();
    m_edges[e].SetSisterEdgeID(kNoID);
    m_edges[s].SetSisterEdgeID(kNoID);
  }

  // The emptied sister edges go, with the sister-side vertices once they have
  // no edge left; the last edge moves into each hole, so look again.
  std::uint32_t e = 0;
  while (e < GetEdgesNB()) {
    m_edges[e].ClearProperty(CEdgeUV::PROPERTY_CUT_WELD);
    if (m_edges[e].GetTrisNB() == 0) {
      DelEdge(e, true);
    } else {
      ++e;
    }
  }
}

}  // namespace NTZR
