#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cmvector.h"
#include "mesh/elementid.h"
#include "value/cvector3.h"

namespace NTZR {

// A polygon of the UV mesh: its sides in order (side i joins corner i and
// corner i + 1, the last side closes the loop). The polygon is stored as a
// fan of triangles carrying its id; the diagonals between them are edges with
// CEdgeUV::PROPERTY_POLY_INTERIOR, not sides. Corner ids are derived from the
// sides on first use and cached. A plain record held in the mesh's polygon
// array.
//
// Reads may run on several threads at once (the parallel loops read records
// without changing them): the first reader to find the corner cache cold
// claims it and fills it, and readers that come while it does compute the
// corners they need from the sides instead of waiting. Every edit needs
// exclusive access.
class CPolyUV {
 public:
  // Masks of the polygon's property operations. Only FILLIN is a bit of the
  // polygon's own word; selection and visibility are those of its triangles.
  static constexpr std::uint32_t PROPERTY_FILLIN = 0x1;
  static constexpr std::uint32_t PROPERTY_SELECTED = 0x2;
  static constexpr std::uint32_t PROPERTY_VISIBLE = 0x4;

  explicit CPolyUV(CMeshElements* mesh = nullptr, std::uint32_t id = kNoID)
      : m_id(id), m_mesh(mesh) {}
  // Copies every field, the corner cache included.
  CPolyUV(const CPolyUV& other);
  CPolyUV(CPolyUV&& other) noexcept;
  // Assignment copies everything but the corner cache, which is emptied.
  CPolyUV& operator=(const CPolyUV& other);
  CPolyUV& operator=(CPolyUV&& other);

  std::uint32_t GetID() const { return m_id; }
  void SetID(std::uint32_t id) { m_id = id; }
  CMeshElements* GetMesh() const { return m_mesh; }
  void SetMesh(CMeshElements* mesh) { m_mesh = mesh; }

  // Property operations, translated to the triangles for SELECTED and
  // VISIBLE (see the masks above). An empty mask always holds; a mask of other
  // bits only never does.
  bool HasProperty(std::uint32_t mask) const;
  bool HasAnyProperty(std::uint32_t mask) const;
  // Both also OR the mask into, or clear it from, the polygon's own word (its
  // low 16 bits: higher ones are never held), and return whether that word
  // held every bit of the mask before.
  bool SetProperty(std::uint32_t mask);
  bool ClearProperty(std::uint32_t mask);
  std::uint32_t GetProperties() const { return m_properties; }

  // Sides.
  std::uint32_t GetEdgesNB() const { return EdgeIDs.size(); }
  // Side i; throws CCodeEx "Bad edgeCtdID" when i is not below the side count.
  std::uint32_t GetEdgeID(std::uint32_t i) const;
  CEdgeUV& GetEdge(std::uint32_t i) const;
  // Index of side e, or -1.
  std::uint32_t FindEdge(std::uint32_t e) const;
  // Same number of sides, each of them a side of p.
  bool HasSameEdges(const CPolyUV& p) const;
  void AddEdgeID(std::uint32_t e);
  // Replaces the first occurrence; true when there was one.
  bool ReplaceEdgeID(std::uint32_t oldEdge, std::uint32_t newEdge);
  // On a quad, the side across from side e; -1 on other polygons or when e is
  // not a side.
  std::uint32_t GetOppositeEdgeID(std::uint32_t e) const;

  // Corners: corner j is the vertex shared by sides j - 1 and j, -1 where they
  // share none.
  // Corner i; throws CCodeEx "Bad vertCtdID" when i is not below the corner
  // count.
  std::uint32_t GetVertID(std::uint32_t i) const;
  // Throws CCodeEx when corner i is -1 (the sides do not close).
  CVertexUV& GetVert(std::uint32_t i) const;
  // Index of the first corner holding v, or -1.
  std::uint32_t FindVert(std::uint32_t v) const;
  // Drops the cached corners; the next corner query recomputes them.
  void InvalidateVertIDs() {
    VertIDs.Resize(0);
    m_cornerState.store(kCornersCold, std::memory_order_relaxed);
  }

  // Triangles of the fan.
  // The first triangle of side i that belongs to this polygon, or -1.
  std::uint32_t GetTriID(std::uint32_t i) const;
  // Throws CCodeEx when side i has no triangle of this polygon.
  CTriUV& GetTri(std::uint32_t i) const;
  // The polygon's triangles. Triangles and quads are answered from their
  // sides without allocating; larger polygons are flood-filled across their
  // diagonals. A triangle or quad missing a triangle on the sides asked lists
  // -1 in its place.
  CMVector<4, std::uint32_t> GetTriIDs() const;
  std::vector<CTriUV*> GetTris() const;
  // Inserts the ids of GetTriIDs into tris.
  void GetTris(std::unordered_set<std::uint32_t>& tris) const;
  // The polygon across side i, or -1 on a border.
  std::uint32_t GetNeighbourPolyID(std::uint32_t i) const;

  // Sub-ids in the polygon's island (-1 as all bits set for none): of the
  // polygon itself, and of its side i (i is not checked). Both throw CCodeEx
  // when the mesh link is not a document mesh.
  std::uint32_t GetSubID() const;
  std::uint32_t GetEdgeSubID(std::uint32_t i) const;

  // Normal: the normalised sum of the triangles' unit normals. The division
  // is unguarded: a folded polygon whose normals cancel has no direction.
  CVector3 ComputeNormal(bool xyz) const;
  // The same, computed on every call: a soup of unconnected triangles has a
  // polygon per triangle, and a kept normal would go stale when XYZ moves.
  CVector3 GetNormal(bool xyz) const { return ComputeNormal(xyz); }

  // Fixed estimate of the record's memory for the undo budget (the cached
  // corners count once filled).
  std::uint32_t GetSizeInMem() const {
    return 12 + 4 * (EdgeIDs.size() + (HasCachedCorners() ? VertIDs.size() : 0));
  }
  // "Poly <id>" with its corners, sides, triangles per side and neighbours.
  std::string ToString() const;

 private:
  // States of the corner cache.
  static constexpr std::uint8_t kCornersCold = 0;
  static constexpr std::uint8_t kCornersFilling = 1;
  static constexpr std::uint8_t kCornersReady = 2;

  bool HasCachedCorners() const {
    return m_cornerState.load(std::memory_order_acquire) == kCornersReady;
  }
  // The cached corners, filled first when this reader is the first to find
  // them cold; null while another reader fills them.
  const CMVector<4, std::uint32_t>* GetCachedCorners() const;
  // Corner j from sides j - 1 and j, without the cache.
  std::uint32_t ComputeVertID(std::uint32_t j) const;
  // Whether some triangle has every bit of triMask.
  bool AnyTriHas(std::uint32_t triMask) const;
  void SetOnTris(std::uint32_t triMask, bool set);
  // Property bits of mask that hold (among FILLIN, SELECTED and VISIBLE).
  std::uint32_t HeldProperties(std::uint32_t mask) const;

  [[no_unique_address]] CMVector<4, std::uint32_t> EdgeIDs;
  std::uint32_t m_id = kNoID;
  // Written only by the reader that moved m_cornerState from cold to
  // filling, and read only once the state is ready (acquire).
  [[no_unique_address]] mutable CMVector<4, std::uint32_t> VertIDs;
  // Sixteen bits, so that the word and the corner state share the tail of
  // VertIDs: a soup import holds one record per triangle at its peak.
  std::uint16_t m_properties = 0;
  mutable std::atomic<std::uint8_t> m_cornerState = kCornersCold;
  CMeshElements* m_mesh = nullptr;
};

}  // namespace NTZR

// The accessors that reach other records through the mesh are defined inline
// there, once every record type is complete.
#include "mesh/cmeshelements.h"
