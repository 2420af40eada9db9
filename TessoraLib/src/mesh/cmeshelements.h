#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"

namespace NTZR {

// The four element arrays of a UV mesh, and what the element records need of
// the mesh that holds them: their neighbours by id, and the notifications of
// vertex moves. CMeshUV derives from it and does the building and editing;
// records link to this part of their mesh.
//
// Every record in the arrays has its position as id and this object as mesh.
// Lookups are unchecked: an id out of range is the caller's error.
class CMeshElements {
 public:
  CMeshElements(const CMeshElements&) = delete;
  CMeshElements& operator=(const CMeshElements&) = delete;

  std::uint32_t GetVertsNB() const { return static_cast<std::uint32_t>(m_verts.size()); }
  std::uint32_t GetTrisNB() const { return static_cast<std::uint32_t>(m_tris.size()); }
  std::uint32_t GetEdgesNB() const { return static_cast<std::uint32_t>(m_edges.size()); }
  std::uint32_t GetPolysNB() const { return static_cast<std::uint32_t>(m_polys.size()); }

  CVertexUV& GetVert(std::uint32_t i) { return m_verts[i]; }
  const CVertexUV& GetVert(std::uint32_t i) const { return m_verts[i]; }
  CTriUV& GetTri(std::uint32_t i) { return m_tris[i]; }
  const CTriUV& GetTri(std::uint32_t i) const { return m_tris[i]; }
  CEdgeUV& GetEdge(std::uint32_t i) { return m_edges[i]; }
  const CEdgeUV& GetEdge(std::uint32_t i) const { return m_edges[i]; }
  CPolyUV& GetPoly(std::uint32_t i) { return m_polys[i]; }
  const CPolyUV& GetPoly(std::uint32_t i) const { return m_polys[i]; }

  // Called by the vertex setters before a vertex's UVW or XYZ changes, so that
  // a mesh can drop what it derived from the old position. Nothing here.
  virtual void OnVertUVChanged(std::uint32_t vertex);
  virtual void OnVertXYZChanged(std::uint32_t vertex);

 protected:
  CMeshElements() = default;
  ~CMeshElements() = default;

  std::vector<CVertexUV> m_verts;
  std::vector<CTriUV> m_tris;
  std::vector<CEdgeUV> m_edges;
  std::vector<CPolyUV> m_polys;
};

// The arrays grow by moving records; a throwing move would make std::vector
// copy every id list instead.
static_assert(std::is_nothrow_move_constructible_v<CVertexUV>);
static_assert(std::is_nothrow_move_constructible_v<CEdgeUV>);
static_assert(std::is_nothrow_move_constructible_v<CTriUV>);
static_assert(std::is_nothrow_move_constructible_v<CPolyUV>);

// Record accessors that go through the mesh, inline since every walk uses
// them.

inline CEdgeUV& CVertexUV::GetEdge(std::uint32_t i) const { return m_mesh->GetEdge(EdgeIDs[i]); }
inline CTriUV& CVertexUV::GetTri(std::uint32_t i) const { return m_mesh->GetTri(TriIDs[i]); }
inline CVertexUV& CVertexUV::GetVert(std::uint32_t i) const {
  return m_mesh->GetVert(GetVertID(i));
}

inline CVertexUV& CEdgeUV::GetVert(std::uint32_t i) const {
  return m_mesh->GetVert(i == 0 ? VA : VB);
}
inline CVertexUV& CEdgeUV::GetOtherVert(std::uint32_t v) const {
  return m_mesh->GetVert(v == VA ? VB : VA);
}
inline CTriUV& CEdgeUV::GetTri(std::uint32_t i) const { return m_mesh->GetTri(TriIDs[i]); }
inline std::uint32_t CEdgeUV::GetPolyID(std::uint32_t i) const { return GetTri(i).GetPolyID(); }
inline CPolyUV& CEdgeUV::GetPoly(std::uint32_t i) const { return m_mesh->GetPoly(GetPolyID(i)); }
inline CVector3 CEdgeUV::GetVector(bool xyz) const {
  return m_mesh->GetVert(VB).GetCoord(xyz) - m_mesh->GetVert(VA).GetCoord(xyz);
}

inline CEdgeUV& CTriUV::GetEdge(std::uint32_t i) const { return m_mesh->GetEdge(EdgeIDs[i]); }
inline CPolyUV& CTriUV::GetPoly() const { return m_mesh->GetPoly(PolyID); }
inline CVertexUV& CTriUV::GetVert(std::uint32_t i) const { return m_mesh->GetVert(GetVertID(i)); }
inline const CVector3& CTriUV::GetCorner(std::uint32_t i, bool xyz) const {
  return GetVert(i).GetCoord(xyz);
}

inline CEdgeUV& CPolyUV::GetEdge(std::uint32_t i) const { return m_mesh->GetEdge(EdgeIDs[i]); }

}  // namespace NTZR
