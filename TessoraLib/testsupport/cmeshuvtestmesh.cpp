/*
 * Lays out polygon fans on the full mesh class and gives tests the means to compare and check
 * meshes after an operation. Each vertex's index is first stored in its U; the keys then read
 * these tags instead of ids, so a key taken before a renumbering can be compared with one taken
 * after it. The keys mean nothing until the tags are set, and they hold only while U is left
 * alone. The mesh check needs no tags and reports the first broken rule it meets as text.
 */
#include "testsupport/cmeshuvtestmesh.h"

#include <algorithm>

#include "value/cex.h"

namespace NTZRTest {

std::uint32_t CMeshUVTestMesh::EdgeBetween(std::uint32_t a, std::uint32_t b, std::uint32_t flags) {
  // The flags apply only when the edge is made here; one already there is returned unchanged.
  const std::uint32_t found = FindEdge(a, b);
  return found != NTZR::kNoID ? found : AddEdge(a, b, flags);
}

std::uint32_t CMeshUVTestMesh::AddTriByVerts(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                             std::uint32_t triFlags) {
  // Made in this order, so that new edges get predictable ids.
  const std::uint32_t ab = EdgeBetween(a, b);
  const std::uint32_t bc = EdgeBetween(b, c);
  const std::uint32_t ca = EdgeBetween(c, a);
  return AddTri(ab, bc, ca, NTZR::kNoID, triFlags, false);
}

std::uint32_t CMeshUVTestMesh::AddFanPolygon(const std::vector<std::uint32_t>& corners,
                                             std::uint32_t triFlags, std::uint32_t polyFlags) {
  const std::uint32_t id = GetPolysNB();
  const std::size_t n = corners.size();
  NTZR::CPolyUV polygon(this, id);
  std::vector<std::uint32_t> sides;
  for (std::size_t i = 0; i < n; ++i) {
    sides.push_back(EdgeBetween(corners[i], corners[(i + 1) % n]));
    polygon.AddEdgeID(sides.back());
  }
  // Stored before the fan is added, so that the id handed to AddTri already names a polygon in the
  // array.
  m_polys.push_back(polygon);
  m_polys.back().SetProperty(polyFlags);
  std::uint32_t previousDiagonal = sides[0];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // n corners give n - 2 triangles and n - 3 diagonals. For a pentagon, i = 1 and i = 2 make the
    // diagonals 2 -> 0 and 3 -> 0, and i = 3 closes on side 4.
    const std::uint32_t closing =
        i + 2 == n ? sides[n - 1]
                   : AddEdge(corners[i + 1], corners[0], NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR);
    AddTri(previousDiagonal, sides[i], closing, id, triFlags, false);
    previousDiagonal = closing;
  }
  return id;
}

void CMeshUVTestMesh::TagVertsWithIndex() {
  // Overwrites whatever UVs the vertices had, so fixtures that need their own UVs can't be tagged
  // as well.
  for (std::uint32_t v = 0; v < GetVertsNB(); ++v) GetVert(v).InitUVW(v, 0, 0);
}

void BuildMeshFromObj(CMeshUVTestMesh& mesh, const SObjPolygons& obj) {
  for (const NTZR::CVector3& p : obj.positions) mesh.AddVert(p);
  for (const auto& polygon : obj.polygons) mesh.AddFanPolygon(polygon);
}

void BuildMeshGrid(CMeshUVTestMesh& mesh, std::uint32_t columns, std::uint32_t rows) {
  for (std::uint32_t j = 0; j <= rows; ++j) {
    for (std::uint32_t i = 0; i <= columns; ++i) mesh.AddVert(NTZR::CVector3(i, j, 0));
  }
  const std::uint32_t stride = columns + 1;
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < columns; ++i) {
      const std::uint32_t v = j * stride + i;
      mesh.AddFanPolygon({v, v + 1, v + 1 + stride, v + stride});
    }
  }
}

int Tag(const NTZR::CMeshUV& mesh, std::uint32_t v) {
  return static_cast<int>(mesh.GetVert(v).GetU());
}

std::vector<int> CycleKey(std::vector<int> cycle) {
  // {7, 2, 5} becomes {2, 5, 7}, while the reversed loop {7, 5, 2} becomes {2, 7, 5}: the winding
  // stays part of the key. An empty cycle comes back empty.
  std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
  return cycle;
}

std::vector<int> TriKey(const NTZR::CMeshUV& mesh, const NTZR::CTriUV& tri) {
  return CycleKey(
      {Tag(mesh, tri.GetVertID(0)), Tag(mesh, tri.GetVertID(1)), Tag(mesh, tri.GetVertID(2))});
}

std::vector<int> PolyKey(const NTZR::CMeshUV& mesh, const NTZR::CPolyUV& polygon) {
  std::vector<int> cycle;
  for (std::uint32_t i = 0; i < polygon.GetEdgesNB(); ++i) {
    cycle.push_back(Tag(mesh, polygon.GetVertID(i)));
  }
  return CycleKey(cycle);
}

std::pair<int, int> EdgeKey(const NTZR::CMeshUV& mesh, const NTZR::CEdgeUV& edge) {
  const int a = Tag(mesh, edge.GetVertID(0));
  const int b = Tag(mesh, edge.GetVertID(1));
  // Smaller tag first, so unlike the loop keys this one ignores the direction. Two edges over the
  // same pair of tags get the same key.
  return {std::min(a, b), std::max(a, b)};
}

// The order of the checks matters: each id is tested against its array's size before it is used as
// an index, and the first failure returns at once.
std::string CheckMesh(const NTZR::CMeshUV& mesh) {
  using NTZR::CEdgeUV;
  using NTZR::CTriUV;
  const std::uint32_t verts = mesh.GetVertsNB();
  const std::uint32_t edges = mesh.GetEdgesNB();
  const std::uint32_t tris = mesh.GetTrisNB();
  const std::uint32_t polys = mesh.GetPolysNB();
  for (std::uint32_t v = 0; v < verts; ++v) {
    const NTZR::CVertexUV& vertex = mesh.GetVert(v);
    if (vertex.GetID() != v || vertex.GetMesh() != &mesh)
      return "vertex id or link " + vertex.ToString(1);
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
      const std::uint32_t e = vertex.GetEdgeID(i);
      if (e >= edges) return "vertex lists a missing edge " + vertex.ToString(1);
      const CEdgeUV& edge = mesh.GetEdge(e);
      if (edge.GetVertID(0) != v && edge.GetVertID(1) != v)
        return "vertex lists a foreign edge " + vertex.ToString(1);
    }
  }
  // Counts, per polygon, the triangles that carry its id; filled in the triangle pass and compared
  // in the polygon pass.
  std::vector<std::uint32_t> polyTris(polys, 0);
  for (std::uint32_t e = 0; e < edges; ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (edge.GetID() != e || edge.GetMesh() != &mesh) return "edge id or link " + edge.ToString(1);
    for (std::uint32_t end = 0; end < 2; ++end) {
      const std::uint32_t v = edge.GetVertID(end);
      if (v >= verts || mesh.GetVert(v).FindEdge(e) == NTZR::kNoID)
        return "edge not listed by its end " + edge.ToString(1);
    }
    // Exactly one fill-in triangle makes an edge an opening, so an edge between two fill-ins must
    // not have the bit, and one between a fill-in and an ordinary triangle must.
    std::uint32_t fillIns = 0;
    for (std::uint32_t k = 0; k < edge.GetTrisNB(); ++k) {
      const std::uint32_t t = edge.GetTriID(k);
      if (t >= tris || mesh.GetTri(t).FindEdge(e) < 0)
        return "edge lists a foreign triangle " + edge.ToString(1);
      if (mesh.GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN)) ++fillIns;
    }
    // An edge without triangles counts as frontier too.
    if (edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER) != (edge.GetTrisNB() <= 1))
      return "frontier bit " + edge.ToString(2);
    if (edge.HasProperty(CEdgeUV::PROPERTY_OPENING) != (fillIns == 1))
      return "opening bit " + edge.ToString(2);
    const std::uint32_t s = edge.GetSisterEdgeID();
    // Having no sister is valid; otherwise the sister must name this edge in return.
    if (s != NTZR::kNoID && (s >= edges || mesh.GetEdge(s).GetSisterEdgeID() != e))
      return "sister " + edge.ToString(1);
  }
  for (std::uint32_t t = 0; t < tris; ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    if (tri.GetID() != t || tri.GetMesh() != &mesh) return "triangle id or link " + tri.ToString(1);
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t e = tri.GetEdgeID(k);
      if (e >= edges) return "triangle on a missing edge " + tri.ToString(1);
      const CEdgeUV& edge = mesh.GetEdge(e);
      bool listed = false;
      for (std::uint32_t i = 0; i < edge.GetTrisNB(); ++i) listed = listed || edge.GetTriID(i) == t;
      if (!listed) return "triangle not listed by its edge " + tri.ToString(1);
    }
    try {
      for (std::uint32_t k = 0; k < 3; ++k) {
        // Compares the corner worked out by DoGetVertID with the one GetVertID gives. A CCodeEx
        // thrown on the way is reported as an open triangle, so the check returns text rather than
        // passing the exception on.
        if (tri.DoGetVertID(k) != tri.GetVertID(k)) return "stale corner cache " + tri.ToString(2);
      }
    } catch (const NTZR::CCodeEx&) {
      return "open triangle " + tri.ToString(1);
    }
    // A triangle may belong to no polygon, as those of AddTriByVerts do; it is then left out of
    // the counts.
    if (tri.GetPolyID() != NTZR::kNoID) {
      if (tri.GetPolyID() >= polys) return "triangle of a missing polygon " + tri.ToString(1);
      ++polyTris[tri.GetPolyID()];
    }
  }
  for (std::uint32_t p = 0; p < polys; ++p) {
    const NTZR::CPolyUV& polygon = mesh.GetPoly(p);
    if (polygon.GetID() != p || polygon.GetMesh() != &mesh)
      return "polygon id or link " + polygon.ToString();
    const NTZR::CMVector<4, std::uint32_t> own = polygon.GetTriIDs();
    std::uint32_t found = 0;
    for (std::uint32_t i = 0; i < own.size(); ++i) {
      if (own[i] == NTZR::kNoID || own[i] >= tris || mesh.GetTri(own[i]).GetPolyID() != p)
        return "polygon fan " + polygon.ToString();
      ++found;
    }
    // The loop above finds listed triangles that carry another id; this finds those that carry p
    // but aren't listed. With two listed and three carrying p, 2 differs from 3 and the polygon is
    // reported.
    if (found != polyTris[p]) return "polygon triangle count " + polygon.ToString();
    for (std::uint32_t i = 0; i < polygon.GetEdgesNB(); ++i) {
      // Each side needs a triangle of the fan as well as an existing edge.
      if (polygon.GetEdgeID(i) >= edges || polygon.GetTriID(i) == NTZR::kNoID)
        return "polygon side " + polygon.ToString();
    }
  }
  return "";
}

}  // namespace NTZRTest
