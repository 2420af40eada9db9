#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "mesh/elementid.h"
#include "value/cvector3.h"

namespace NTZR {

// A triangle of the UV mesh, made of three edges: edge i runs from corner i to
// corner (i + 1) mod 3, so the cyclic order of the edges is the orientation.
// The corner vertex ids are derived from the edges on first use and cached.
// A plain record held in the mesh's triangle array.
//
// Reads may run on several threads at once (the parallel loops read records
// without changing them): the corner cache is filled on first read through
// atomics, so two threads that find it cold both compute the same corners
// and publish them without a race. Every write (edges, flags, invalidation)
// needs exclusive access.
class CTriUV {
 public:
  static constexpr std::uint32_t PROPERTY_VISIBLE = 0x1;
  static constexpr std::uint32_t PROPERTY_SELECTED = 0x2;
  static constexpr std::uint32_t PROPERTY_HIGHLIGHTED = 0x4;
  // Part of a polygon that fills a hole.
  static constexpr std::uint32_t PROPERTY_FILLIN = 0x8;
  static constexpr std::uint32_t PROPERTY_SYM_POSITIVE = 0x20;
  static constexpr std::uint32_t PROPERTY_SYM_NEGATIVE = 0x80;
  static constexpr std::uint32_t PROPERTY_SYM_STRADDLING = 0x100;
  static constexpr std::uint32_t PROPERTY_SYM_SELECTED = 0x200;

  CTriUV() = default;
  CTriUV(CMeshElements* mesh, std::uint32_t id, std::uint32_t e0, std::uint32_t e1,
         std::uint32_t e2, std::uint32_t polyID, std::uint32_t properties)
      : m_id(id),
        PolyID(polyID),
        EdgeIDs{e0, e1, e2},
        m_properties(properties | PROPERTY_VISIBLE),
        m_mesh(mesh) {}
  // Copies every field, the corner cache included.
  CTriUV(const CTriUV& other);
  CTriUV(CTriUV&& other) noexcept : CTriUV(static_cast<const CTriUV&>(other)) {}
  // Assignment copies everything but the corner cache, which stays invalid.
  CTriUV& operator=(const CTriUV& other);
  CTriUV& operator=(CTriUV&& other) noexcept { return *this = other; }

  std::uint32_t GetID() const { return m_id; }
  void SetID(std::uint32_t id) { m_id = id; }
  CMeshElements* GetMesh() const { return m_mesh; }
  void SetMesh(CMeshElements* mesh) { m_mesh = mesh; }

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

  // Edges; i below 3, unchecked.
  std::uint32_t GetEdgeID(std::uint32_t i) const { return EdgeIDs[i]; }
  CEdgeUV& GetEdge(std::uint32_t i) const;
  // Slot 0 to 2 of edge e, or -1.
  int FindEdge(std::uint32_t e) const {
    for (int i = 0; i < 3; ++i) {
      if (EdgeIDs[i] == e) return i;
    }
    return -1;
  }
  // Every edge of this triangle is one of t's three.
  bool HasSameEdges(const CTriUV& t) const {
    return t.FindEdge(EdgeIDs[0]) >= 0 && t.FindEdge(EdgeIDs[1]) >= 0 &&
           t.FindEdge(EdgeIDs[2]) >= 0;
  }
  // Sets edge i (unchecked) to e; throws CCodeEx "Bad edgeID" when e is not an
  // edge of the mesh, leaving the triangle unchanged.
  void SetEdgeID(std::uint32_t i, std::uint32_t e);
  // Replaces every slot holding oldEdge; true when any did.
  bool ReplaceEdgeID(std::uint32_t oldEdge, std::uint32_t newEdge);
  // Reverses the orientation: the corners become (old 1, old 0, old 2).
  void Flip() {
    std::swap(EdgeIDs[1], EdgeIDs[2]);
    InvalidateVertIDs();
  }

  std::uint32_t GetPolyID() const { return PolyID; }
  void SetPolyID(std::uint32_t p) { PolyID = p; }
  CPolyUV& GetPoly() const;

  // Corners; i below 3, unchecked. Throws CCodeEx when the edges do not close.
  std::uint32_t GetVertID(std::uint32_t i) const {
    if (VertIDs[0].load(std::memory_order_acquire) == kNoID) FillVertIDs();
    return VertIDs[i].load(std::memory_order_relaxed);
  }
  CVertexUV& GetVert(std::uint32_t i) const;
  // Corner 0 to 2 holding vertex v, or -1.
  int FindVert(std::uint32_t v) const {
    if (VertIDs[0].load(std::memory_order_acquire) == kNoID) FillVertIDs();
    for (int i = 0; i < 3; ++i) {
      if (VertIDs[i].load(std::memory_order_relaxed) == v) return i;
    }
    return -1;
  }
  // Corner i computed from the edges, bypassing the cache: the vertex shared
  // by edges i - 1 and i. Throws CCodeEx when they share none.
  std::uint32_t DoGetVertID(std::uint32_t i) const;
  // Drops the cached corners; the next corner query recomputes them.
  void InvalidateVertIDs() { VertIDs[0].store(kNoID, std::memory_order_relaxed); }

  // Geometry, in XYZ (xyz true) or in UVW.
  // Interior angle at corner k in radians; pi/2 at a corner that coincides
  // with another, pi/3 everywhere when all three coincide.
  double GetAngle(std::uint32_t k, bool xyz) const;
  // Half the length of (P1 - P0) x (P2 - P0); with isSigned, negative when the
  // cross product's third component is (in UV: a clockwise triangle).
  double GetArea(bool xyz, bool isSigned) const;
  CVector3 GetNormal(bool xyz, bool keepZero) const;
  CVector3 GetCentroid(bool xyz) const;
  // Orthonormal frame of the triangle's plane: e1 along P1 - P0, n the normal,
  // e2 = n x e1. Returns |P1 - P0|.
  double GetLocalFrame(CVector3& e1, CVector3& e2, CVector3& n, bool xyz) const;
  // The triangle laid flat in its own frame: corner 0 at (0, 0), corner 1 at
  // (x1, 0), corner 2 at (x2, y2). Returns y2.
  double GetPlanarCoords(double& x1, double& x2, double& y2, bool xyz) const;
  // Clockwise in UV.
  bool IsFlippedUV() const;

  // Fixed estimate of the record's memory for the undo budget.
  std::uint32_t GetSizeInMem() const { return 16; }
  // "T<id>", with more detail as level grows (0, 1, 2).
  std::string ToString(int level) const;

 private:
  void FillVertIDs() const;
  const CVector3& GetCorner(std::uint32_t i, bool xyz) const;

  std::uint32_t m_id = kNoID;
  std::uint32_t PolyID = kNoID;
  // Valid while entry 0 is not kNoID; entry 0 is written last (release) and
  // read first (acquire), so a reader that sees it sees the other two.
  mutable std::atomic<std::uint32_t> VertIDs[3] = {kNoID, kNoID, kNoID};
  std::uint32_t EdgeIDs[3] = {kNoID, kNoID, kNoID};
  std::uint32_t m_properties = PROPERTY_VISIBLE;
  CMeshElements* m_mesh = nullptr;
};

}  // namespace NTZR

// The accessors that reach other records through the mesh are defined inline
// there, once every record type is complete.
#include "mesh/cmeshelements.h"
