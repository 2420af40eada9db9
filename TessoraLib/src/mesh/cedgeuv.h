#pragma once

#include <cstdint>
#include <string>

#include "mesh/cmvector.h"
#include "mesh/elementid.h"
#include "value/cvector3.h"

namespace NTZR {

// An edge of the UV mesh, oriented from VA to VB, with the triangles that use
// it and the sister edge across a UV seam. A plain record held in the mesh's
// edge array; it reaches its neighbours through the mesh it points to.
//
// A frontier edge is one with PROPERTY_FRONTIER or PROPERTY_OPENING (mask
// FRONTIER_MASK): it bounds the real surface of its island.
class CEdgeUV {
 public:
  static constexpr std::uint32_t PROPERTY_VISIBLE = 0x1;
  static constexpr std::uint32_t PROPERTY_SELECTED = 0x2;
  static constexpr std::uint32_t PROPERTY_HIGHLIGHTED = 0x4;
  // At most one triangle (kept by AddTriID and RemoveTriID).
  static constexpr std::uint32_t PROPERTY_FRONTIER = 0x8;
  // Exactly one of its triangles fills a hole (kept by AddTriID, RemoveTriID).
  static constexpr std::uint32_t PROPERTY_OPENING = 0x20;
  // A diagonal added inside a polygon by its triangulation, not a side.
  static constexpr std::uint32_t PROPERTY_POLY_INTERIOR = 0x40;
  // Scratch mark of the select task.
  static constexpr std::uint32_t PROPERTY_SELECT_MARK = 0x80;
  static constexpr std::uint32_t PROPERTY_CONSTRAINED_H = 0x100;
  static constexpr std::uint32_t PROPERTY_CONSTRAINED_V = 0x200;
  static constexpr std::uint32_t PROPERTY_SYM_SELECTED = 0x800;
  static constexpr std::uint32_t PROPERTY_SISTER_SELECTED = 0x1000;
  static constexpr std::uint32_t PROPERTY_SYM_POSITIVE = 0x2000;
  static constexpr std::uint32_t PROPERTY_SYM_NEGATIVE = 0x4000;
  static constexpr std::uint32_t PROPERTY_SYM_ON_PLANE = 0x8000;
  static constexpr std::uint32_t PROPERTY_CUT_WELD = 0x20000;
  static constexpr std::uint32_t FRONTIER_MASK = PROPERTY_FRONTIER | PROPERTY_OPENING;

  CEdgeUV() = default;
  CEdgeUV(CMeshElements* mesh, std::uint32_t id, std::uint32_t va, std::uint32_t vb,
          std::uint32_t properties)
      : m_id(id), VA(va), VB(vb), m_properties(properties | 0x9), m_mesh(mesh) {}

  std::uint32_t GetID() const { return m_id; }
  void SetID(std::uint32_t id) { m_id = id; }
  CMeshElements* GetMesh() const { return m_mesh; }
  void SetMesh(CMeshElements* mesh) { m_mesh = mesh; }

  // Property word: a request with several bits asks for all of them.
  std::uint32_t GetProperties() const { return m_properties; }
  bool HasProperty(std::uint32_t mask) const { return (m_properties & mask) == mask; }
  // Both return whether every bit of mask was set before.
  bool SetProperty(std::uint32_t mask) {
    const bool had = HasProperty(mask);
    m_properties |= mask;
    return had;
  }
  bool ClearProperty(std::uint32_t mask) {
    const bool had = HasProperty(mask);
    m_properties &= ~mask;
    return had;
  }
  // Clears the bits when all were set, else sets them; returns whether they
  // are all set now.
  bool ToggleProperty(std::uint32_t mask) {
    if (HasProperty(mask)) {
      m_properties &= ~mask;
      return mask == 0;
    }
    m_properties |= mask;
    return true;
  }
  bool IsFrontier() const { return (m_properties & FRONTIER_MASK) != 0; }

  // Ends: i = 0 gives VA, anything else VB.
  std::uint32_t GetVertID(std::uint32_t i) const { return i == 0 ? VA : VB; }
  CVertexUV& GetVert(std::uint32_t i) const;
  // The end that is not v (v is not checked: anything but VA gives VA).
  CVertexUV& GetOtherVert(std::uint32_t v) const;
  bool Connects(std::uint32_t a, std::uint32_t b) const {
    return (VA == a && VB == b) || (VA == b && VB == a);
  }
  // A writable end (0: VA, 1: VB). The corner caches of the edge's triangles
  // and of their polygons are dropped first, since the corners may change.
  // Any other i throws CCodeEx "Bad vertCtdID" (after the caches are dropped).
  std::uint32_t& SetVertID(std::uint32_t i);

  // Triangles using the edge; indices are unchecked.
  std::uint32_t GetTrisNB() const { return TriIDs.size(); }
  std::uint32_t GetTriID(std::uint32_t i) const { return TriIDs[i]; }
  CTriUV& GetTri(std::uint32_t i) const;
  std::uint32_t GetPolyID(std::uint32_t i) const;
  CPolyUV& GetPoly(std::uint32_t i) const;
  // Appends t (with unique, nothing happens when t is listed already) and
  // recomputes PROPERTY_FRONTIER and PROPERTY_OPENING.
  void AddTriID(std::uint32_t t, bool unique);
  // Removes the first occurrence of t and recomputes the two bits.
  void RemoveTriID(std::uint32_t t);
  // Empties the list and sets PROPERTY_FRONTIER.
  void ClearTriIDs() {
    TriIDs.Resize(0);
    m_properties |= PROPERTY_FRONTIER;
  }

  std::uint32_t GetSisterEdgeID() const { return SisterEdgeID; }
  void SetSisterEdgeID(std::uint32_t e) { SisterEdgeID = e; }

  // Orientation in triangle i: c when the triangle's corners c, c + 1 are VA,
  // VB (forward), c + 3 when they are VB, VA (backward), -1 when the edge is
  // not a side of it.
  int GetSideInTri(std::uint32_t i) const;
  // More than two triangles, or two that use the edge in the same direction.
  bool HasOrientationConflict() const;

  // Frontier walks. The real triangle of a frontier edge is its only one, or
  // the one that is not FILLIN; other edges throw CCodeEx.
  // Start and end of the edge in the direction its real triangle runs.
  std::uint32_t GetOrigID() const;
  // t = -1 uses the real triangle; 0 or 1 names the edge's first or second
  // triangle, without the frontier test.
  std::uint32_t GetDestID(int t = -1) const;
  // The next and previous frontier edge along the frontier loop.
  std::uint32_t GetNextID() const;
  std::uint32_t GetPrevID() const;
  // The same for the sister edge; -1 without a sister.
  std::uint32_t GetSisterOrigID() const;
  std::uint32_t GetSisterDestID() const;

  // Geometry: position(VB) - position(VA), in XYZ or in UVW.
  CVector3 GetVector(bool xyz) const;
  double GetLength(bool xyz) const { return GetVector(xyz).Length(); }
  double GetLength3D() const { return GetLength(true); }
  double GetLengthUV() const { return GetLength(false); }
  // The dihedral measure used by crease searches: the angle in [0, pi] between
  // the unnormalised normals of triangles 0 and 1; 0 with fewer than two
  // triangles. The ratio is that angle over pi, and 1 with fewer than two
  // triangles (a border counts as the sharpest crease).
  double GetNormalAngle(bool xyz) const;
  double GetNormalAngleRatio(bool xyz) const;

  // Fixed estimate of the record's memory for the undo budget.
  std::uint32_t GetSizeInMem() const { return 36; }
  // "E<id>", with more detail as level grows (0, 1, 2).
  std::string ToString(int level) const;

 private:
  // Index of the triangle in TriIDs that stands for the edge on its frontier.
  std::uint32_t GetRealTriIndex() const;
  // GetSideInTri of the real triangle, or of triangle t; -1 throws.
  int GetRealSide(int t) const;
  // The first frontier edge other than this one at vertex v.
  std::uint32_t FindOtherFrontierEdge(std::uint32_t v) const;
  void UpdateFrontierBits();

  [[no_unique_address]] CMVector<2, std::uint32_t> TriIDs;
  std::uint32_t m_id = kNoID;
  std::uint32_t VA = kNoID;
  std::uint32_t VB = kNoID;
  std::uint32_t SisterEdgeID = kNoID;
  std::uint32_t m_properties = PROPERTY_VISIBLE | PROPERTY_FRONTIER;
  CMeshElements* m_mesh = nullptr;
};

}  // namespace NTZR

// The accessors that reach other records through the mesh are defined inline
// there, once every record type is complete.
#include "mesh/cmeshelements.h"
