/*
 * Builds small meshes by appending records straight to the element arrays, each new id being the
 * array's size before the append. Edges enter the lists of both end vertices and triangles the
 * lists of their three edges, which is what later lookups by vertex pair rely on. Polygons and the
 * two fixture builders rest on these steps, so vertices must exist before edges, and edges before
 * triangles. The vertex rings are put in order afterwards, in one pass.
 */
#include "testsupport/celementtestmesh.h"

namespace NTZRTest {

std::uint32_t CElementTestMesh::AddVert(const NTZR::CVector3& p) {
  const std::uint32_t id = GetVertsNB();
  NTZR::CVertexUV vertex(p);
  vertex.SetID(id);
  vertex.SetMesh(this);
  m_verts.push_back(vertex);
  return id;
}

std::uint32_t CElementTestMesh::AddEdge(std::uint32_t a, std::uint32_t b, std::uint32_t flags) {
  const std::uint32_t id = GetEdgesNB();
  m_edges.emplace_back(this, id, a, b, flags);
  m_verts[a].AddEdgeID(id, false);
  m_verts[b].AddEdgeID(id, false);
  return id;
}

std::uint32_t CElementTestMesh::AddTri(std::uint32_t e0, std::uint32_t e1, std::uint32_t e2,
                                       std::uint32_t poly, std::uint32_t flags) {
  const std::uint32_t id = GetTrisNB();
  m_tris.emplace_back(this, id, e0, e1, e2, poly, flags);
  for (std::uint32_t e : {e0, e1, e2}) m_edges[e].AddTriID(id, false);
  return id;
}

std::uint32_t CElementTestMesh::EdgeBetween(std::uint32_t a, std::uint32_t b, std::uint32_t flags) {
  // Searching from a alone finds edges made in either direction, since AddEdge lists an edge at
  // both ends. A found edge keeps its own flags; the flags passed here reach new edges only.
  const std::uint32_t found = m_verts[a].FindEdgeTo(b);
  return found != NTZR::kNoID ? found : AddEdge(a, b, flags);
}

std::uint32_t CElementTestMesh::AddTriByVerts(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                              std::uint32_t flags) {
  // In order: the evaluation order of call arguments is unspecified.
  const std::uint32_t ab = EdgeBetween(a, b);
  const std::uint32_t bc = EdgeBetween(b, c);
  const std::uint32_t ca = EdgeBetween(c, a);
  return AddTri(ab, bc, ca, NTZR::kNoID, flags);
}

std::uint32_t CElementTestMesh::AddPolygon(const std::vector<std::uint32_t>& sides) {
  const std::uint32_t id = GetPolysNB();
  NTZR::CPolyUV polygon(this, id);
  for (std::uint32_t side : sides) polygon.AddEdgeID(side);
  m_polys.push_back(polygon);
  return id;
}

std::uint32_t CElementTestMesh::AddFanPolygon(const std::vector<std::uint32_t>& corners,
                                              std::uint32_t triFlags) {
  const std::size_t n = corners.size();
  std::vector<std::uint32_t> sides;
  for (std::size_t i = 0; i < n; ++i)
    sides.push_back(EdgeBetween(corners[i], corners[(i + 1) % n]));
  // Made after the sides and before the triangles, which carry its id. The polygon record lists
  // the sides only, never the diagonals.
  const std::uint32_t id = AddPolygon(sides);
  std::uint32_t previousDiagonal = sides[0];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // The last triangle closes on the loop's last side, the others on a new diagonal back to
    // corner 0. For a quad, i = 1 gives side 0, side 1 and the diagonal 2 -> 0, and i = 2 gives
    // that diagonal, side 2 and side 3.
    const std::uint32_t closing =
        i + 2 == n ? sides[n - 1]
                   : AddEdge(corners[i + 1], corners[0], NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR);
    AddTri(previousDiagonal, sides[i], closing, id, triFlags);
    previousDiagonal = closing;
  }
  return id;
}

void CElementTestMesh::RefreshAdjacency() {
  for (NTZR::CVertexUV& vertex : m_verts) {
    vertex.SortEdges();
    vertex.RebuildTriIDs();
  }
}

void CElementTestMesh::Notify(bool uv, std::uint32_t vertex) {
  notifications.push_back({uv, vertex, m_verts[vertex].GetUVW(), m_verts[vertex].GetXYZ()});
}

void BuildFromObj(CElementTestMesh& mesh, const SObjPolygons& obj, bool refresh) {
  for (const NTZR::CVector3& p : obj.positions) mesh.AddVert(p);
  for (const auto& polygon : obj.polygons) mesh.AddFanPolygon(polygon);
  if (refresh) mesh.RefreshAdjacency();
}

void BuildGrid(CElementTestMesh& mesh, std::uint32_t columns, std::uint32_t rows) {
  for (std::uint32_t j = 0; j <= rows; ++j) {
    for (std::uint32_t i = 0; i <= columns; ++i) mesh.AddVert(NTZR::CVector3(i, j, 0));
  }
  const std::uint32_t stride = columns + 1;
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < columns; ++i) {
      // With 3 columns the stride is 4, so quad (1, 2) has v = 9 and the corners 9, 10, 14, 13.
      const std::uint32_t v = j * stride + i;
      mesh.AddFanPolygon({v, v + 1, v + 1 + stride, v + stride});
    }
  }
  mesh.RefreshAdjacency();
}

}  // namespace NTZRTest
