#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "mesh/cmvector.h"
#include "mesh/elementid.h"
#include "value/cvector3.h"
#include "value/primtypes.h"

namespace NTZR {

// A vertex of the UV mesh: its 3D position (XYZ), its texture coordinates
// (UVW), its incident edges and triangles, and a property word. A plain
// record, copied by value, held in the mesh's vertex array; it reaches its
// neighbours through the mesh it points to (not owned).
//
// The record keeps no normal: a soup of unconnected triangles has three
// records per triangle, and a kept normal would go stale when XYZ moves.
class CVertexUV {
 public:
  static constexpr std::uint32_t PROPERTY_VISIBLE = 0x1;
  static constexpr std::uint32_t PROPERTY_SELECTED = 0x2;
  static constexpr std::uint32_t PROPERTY_HIGHLIGHTED = 0x4;
  // None of the vertex's edges is a frontier edge (kept by SortEdges).
  static constexpr std::uint32_t PROPERTY_INTERIOR = 0x8;
  static constexpr std::uint32_t PROPERTY_SYM_SELECTED = 0x20;
  static constexpr std::uint32_t PROPERTY_PINNED = 0x40;
  static constexpr std::uint32_t PROPERTY_SYM_POSITIVE = 0x80;
  static constexpr std::uint32_t PROPERTY_SYM_NEGATIVE = 0x100;
  static constexpr std::uint32_t PROPERTY_SYM_ON_PLANE = 0x200;
  static constexpr std::uint32_t PROPERTY_SYM_PAIRED = 0x400;
  static constexpr std::uint32_t PROPERTY_XYZ_NUDGED = 0x800;
  static constexpr std::uint32_t PROPERTY_TOPO_ERROR = 0x1000;
  // Set for one unfold or optimise run: the run writes no UV to the vertex.
  static constexpr std::uint32_t PROPERTY_UV_NOT_WRITTEN = 0x2000;

  CVertexUV() = default;
  // UVW and XYZ both p; the mesh assigns the id and the link.
  explicit CVertexUV(const CVector3& p) : m_uvw(p), m_xyz(p) {}

  // Identity and link, assigned by the mesh that holds the record.
  std::uint32_t GetID() const { return m_id; }
  void SetID(std::uint32_t id) { m_id = id; }
  CMeshElements* GetMesh() const { return m_mesh; }
  void SetMesh(CMeshElements* mesh) { m_mesh = mesh; }

  // The property word, read and written directly with the PROPERTY_ masks.
  std::uint32_t GetProperties() const { return m_properties; }
  void SetProperties(std::uint32_t properties) { m_properties = properties; }
  bool IsInterior() const { return (m_properties & PROPERTY_INTERIOR) != 0; }
  // Selected as seen by a selection of kind: Vertex its own bit, Edge some
  // edge of it selected, Triangle some triangle of it selected; false for
  // every other kind.
  bool IsSelectedAs(PRIMTYPES kind) const;

  // Incident edges and triangles; indices are unchecked.
  std::uint32_t GetEdgesNB() const { return EdgeIDs.size(); }
  std::uint32_t GetEdgeID(std::uint32_t i) const { return EdgeIDs[i]; }
  CEdgeUV& GetEdge(std::uint32_t i) const;
  // Index of edge e in the edge list, or -1.
  std::uint32_t FindEdge(std::uint32_t e) const;
  std::uint32_t GetTrisNB() const { return TriIDs.size(); }
  std::uint32_t GetTriID(std::uint32_t i) const { return TriIDs[i]; }
  CTriUV& GetTri(std::uint32_t i) const;
  const CMVector<6, std::uint32_t>& GetTriIDs() const { return TriIDs; }

  // Appends e; with unique, nothing happens when e is already listed.
  void AddEdgeID(std::uint32_t e, bool unique);
  // Removes the first occurrence of e, keeping the order of the rest.
  void RemoveEdgeID(std::uint32_t e);
  void ClearEdgeIDs() { EdgeIDs.Resize(0); }

  // Coordinates.
  const CVector3& GetUVW() const { return m_uvw; }
  const CVector3& GetXYZ() const { return m_xyz; }
  const CVector3& GetCoord(bool xyz) const { return xyz ? m_xyz : m_uvw; }
  double GetU() const { return m_uvw.x; }
  double GetV() const { return m_uvw.y; }
  double GetW() const { return m_uvw.z; }

  // The setters do nothing when the value does not change; otherwise they tell
  // the mesh first (it drops what depends on the position), then write.
  void SetUVW(const CVector3& uvw);
  void SetUVW(double u, double v, double w) { SetUVW(CVector3(u, v, w)); }
  void SetW(double w);
  void TranslateUVW(const CVector3& delta);
  void SetUVWFromXYZ() { SetUVW(m_xyz); }
  // UVW := (1 - weight) UVW + weight target.
  void BlendUVW(const CVector3& target, double weight);
  void BlendUVW(double u, double v, double w, double weight) {
    BlendUVW(CVector3(u, v, w), weight);
  }
  void SetXYZ(const CVector3& xyz);
  // Sets UVW without telling the mesh: for filling records being built.
  void InitUVW(double u, double v, double w) { m_uvw.Set(u, v, w); }

  // Ring navigation.
  // The other end of edge i; throws CCodeEx when that edge does not touch
  // this vertex.
  std::uint32_t GetVertID(std::uint32_t i) const;
  CVertexUV& GetVert(std::uint32_t i) const;
  // The first edge (in list order) with w at one of its ends, or -1.
  std::uint32_t FindEdgeTo(std::uint32_t w) const;
  // The edge after e around this vertex, turning the way the triangles run
  // (counter-clockwise for counter-clockwise triangles): the edge arriving here
  // in the first triangle that leaves this vertex along e. -1 at the end of an
  // open fan. Throws CCodeEx when e does not touch this vertex.
  std::uint32_t NextEdgeID(std::uint32_t e) const;
  // Puts the edges in ring order and sets or clears PROPERTY_INTERIOR. On a
  // border the list starts with the edge along which the fan leaves this
  // vertex. Throws CCodeEx on a non-manifold edge or vertex, or on a ring that
  // cannot be walked; the list is then unchanged.
  void SortEdges();
  // Rebuilds the triangle list from the sorted edges: triangle k lies between
  // edges k and k + 1 (and the last between the last edge and the first on an
  // interior vertex).
  void RebuildTriIDs();
  // The other edge at this vertex in e's first and in its second triangle,
  // each -1 when absent.
  std::array<std::uint32_t, 2> GetAdjacentEdgeIDs(std::uint32_t e) const;
  // Continues an edge loop across this vertex from e: on a frontier the next
  // frontier edge, otherwise the most nearly straight continuation (in XYZ
  // or UVW). Diagonals inside polygons are never taken. -1 when none.
  std::uint32_t GetStraightestEdgeID(std::uint32_t e, bool xyz) const;
  // The loop rule on quads: across a regular vertex with four loop edges the
  // edge opposite e, along a border with three loop edges the other border
  // edge; -1 elsewhere.
  std::uint32_t GetOppositeEdgeID(std::uint32_t e) const;

  // The vertex's sub-id in its island (-1 as all bits set for an isolated
  // vertex). Throws CCodeEx when the mesh link is not a document mesh.
  std::uint32_t GetSubID() const;

  // Normal: the incident triangles' normals weighted by their angle here.
  CVector3 ComputeNormal(bool xyz) const;
  // The same, computed on every call in XYZ as in UVW.
  CVector3 GetNormal(bool xyz) const { return ComputeNormal(xyz); }

  // Fixed estimate of the record's memory for the undo budget.
  std::uint32_t GetSizeInMem() const { return 133 + 4 * (EdgeIDs.size() + TriIDs.size()); }
  // "V <id>", with more detail as level grows (0, 1, 2).
  std::string ToString(int level) const;

 private:
  // Tail padding of the id lists holds the small fields that follow them.
  [[no_unique_address]] CMVector<6, std::uint32_t> EdgeIDs;
  std::uint32_t m_id = kNoID;
  [[no_unique_address]] CMVector<6, std::uint32_t> TriIDs;
  std::uint32_t m_properties = PROPERTY_VISIBLE;
  CMeshElements* m_mesh = nullptr;
  CVector3 m_uvw;
  CVector3 m_xyz;
};

}  // namespace NTZR

// The accessors that reach other records through the mesh are defined inline
// there, once every record type is complete.
#include "mesh/cmeshelements.h"
