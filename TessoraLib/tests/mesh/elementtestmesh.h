#pragma once

#include <cstdint>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmeshelements.h"
#include "mesh/objtestreader.h"
#include "value/cex.h"

namespace NTZRTest {

// A mesh for the record tests: the element arrays with just enough building
// to lay out fixtures (vertices, edges, triangles, fan-triangulated polygons),
// and a log of the vertex change notifications.
class CElementTestMesh : public NTZR::CMeshElements {
 public:
  struct SNotification {
    bool uv;
    std::uint32_t vertex;
    NTZR::CVector3 uvwBefore;  // what the vertex held when told
    NTZR::CVector3 xyzBefore;
  };

  std::uint32_t AddVert(const NTZR::CVector3& p) {
    const std::uint32_t id = GetVertsNB();
    NTZR::CVertexUV vertex(p);
    vertex.SetID(id);
    vertex.SetMesh(this);
    m_verts.push_back(vertex);
    return id;
  }

  std::uint32_t AddEdge(std::uint32_t a, std::uint32_t b, std::uint32_t flags = 0) {
    const std::uint32_t id = GetEdgesNB();
    m_edges.emplace_back(this, id, a, b, flags);
    m_verts[a].AddEdgeID(id, false);
    m_verts[b].AddEdgeID(id, false);
    return id;
  }

  std::uint32_t AddTri(std::uint32_t e0, std::uint32_t e1, std::uint32_t e2,
                       std::uint32_t poly = NTZR::kNoID, std::uint32_t flags = 0) {
    const std::uint32_t id = GetTrisNB();
    m_tris.emplace_back(this, id, e0, e1, e2, poly, flags);
    for (std::uint32_t e : {e0, e1, e2}) m_edges[e].AddTriID(id, false);
    return id;
  }

  // The edge joining a and b in either direction, made a -> b when missing.
  std::uint32_t EdgeBetween(std::uint32_t a, std::uint32_t b, std::uint32_t flags = 0) {
    const std::uint32_t found = m_verts[a].FindEdgeTo(b);
    return found != NTZR::kNoID ? found : AddEdge(a, b, flags);
  }

  // A triangle with corners (a, b, c), reusing existing edges.
  std::uint32_t AddTriByVerts(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                              std::uint32_t flags = 0) {
    // In order: the evaluation order of call arguments is unspecified.
    const std::uint32_t ab = EdgeBetween(a, b);
    const std::uint32_t bc = EdgeBetween(b, c);
    const std::uint32_t ca = EdgeBetween(c, a);
    return AddTri(ab, bc, ca, NTZR::kNoID, flags);
  }

  // A polygon record over the given sides, without triangles.
  std::uint32_t AddPolygon(const std::vector<std::uint32_t>& sides) {
    const std::uint32_t id = GetPolysNB();
    NTZR::CPolyUV polygon(this, id);
    for (std::uint32_t side : sides) polygon.AddEdgeID(side);
    m_polys.push_back(polygon);
    return id;
  }

  // A polygon over the corner loop, split into the fan from corner 0; the
  // fan's diagonals are new interior edges.
  std::uint32_t AddFanPolygon(const std::vector<std::uint32_t>& corners,
                              std::uint32_t triFlags = 0) {
    const std::size_t n = corners.size();
    std::vector<std::uint32_t> sides;
    for (std::size_t i = 0; i < n; ++i)
      sides.push_back(EdgeBetween(corners[i], corners[(i + 1) % n]));
    const std::uint32_t id = AddPolygon(sides);
    std::uint32_t previousDiagonal = sides[0];
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const std::uint32_t closing =
          i + 2 == n ? sides[n - 1]
                     : AddEdge(corners[i + 1], corners[0], NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR);
      AddTri(previousDiagonal, sides[i], closing, id, triFlags);
      previousDiagonal = closing;
    }
    return id;
  }

  void RefreshAdjacency() {
    for (NTZR::CVertexUV& vertex : m_verts) {
      vertex.SortEdges();
      vertex.RebuildTriIDs();
    }
  }

  void OnVertUVChanged(std::uint32_t vertex) override { Notify(true, vertex); }
  void OnVertXYZChanged(std::uint32_t vertex) override { Notify(false, vertex); }

  std::vector<SNotification> notifications;

 private:
  void Notify(bool uv, std::uint32_t vertex) {
    notifications.push_back({uv, vertex, m_verts[vertex].GetUVW(), m_verts[vertex].GetXYZ()});
  }
};

// Positions and polygon corner loops (0-based) of an OBJ file.
struct SObjPolygons {
  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> polygons;
};

inline SObjPolygons ReadObjPolygons(const std::string& fileName) {
  const SObjSoup soup = ReadObjSoup(fileName);
  SObjPolygons obj;
  obj.positions = soup.positions;
  for (const auto& polygon : soup.polygons) {
    std::vector<std::uint32_t>& corners = obj.polygons.emplace_back();
    for (std::uint32_t i = 0; i < polygon.size(); ++i) corners.push_back(polygon[i]);
  }
  return obj;
}

// The OBJ file's polygons as fans, with the vertex rings sorted.
inline void BuildFromObj(CElementTestMesh& mesh, const SObjPolygons& obj, bool refresh = true) {
  for (const NTZR::CVector3& p : obj.positions) mesh.AddVert(p);
  for (const auto& polygon : obj.polygons) mesh.AddFanPolygon(polygon);
  if (refresh) mesh.RefreshAdjacency();
}

// A grid of columns x rows unit quads in the plane z = 0, counter-clockwise
// seen from +z; vertex (i, j) has id j * (columns + 1) + i, and quad (i, j),
// added row by row, is split by the diagonal from its corner (i, j).
inline void BuildGrid(CElementTestMesh& mesh, std::uint32_t columns, std::uint32_t rows) {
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
  mesh.RefreshAdjacency();
}

// Runs f and returns the CCodeEx message it throws ("" when it does not).
template <class F>
std::string CodeExMessage(F&& f) {
  try {
    f();
  } catch (const NTZR::CCodeEx& error) {
    return error.GetCodeMessage();
  }
  return "";
}

}  // namespace NTZRTest
