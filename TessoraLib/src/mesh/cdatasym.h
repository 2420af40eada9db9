#pragma once

#include <cstdint>
#include <vector>

#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR {

class CMultiMeshUV;
class CSubMesh;

// The symmetry map of a document mesh (its child "DataSym"): an ints value
// with, for every vertex, the id of its mirror vertex across the mesh's
// "SymPlane", or -1; a vertex on the plane maps to itself. The map is empty
// while symmetry is off ("SymPlane.Enabled" false, or a zero "Normal").
//
// It is a derived value: it depends on the topology stamp ("<PolygonVertIDs")
// and on the plane and its entries, and rebuilds itself (Compute) on the
// first read after one of them changed. Pairs are trusted only where they are
// mutual (map[map[v]] == v); the queries below check that.
//
// The plane's normal is normalised wherever it is used, so a plane given
// with a normal of any non-zero length mirrors correctly.
//
// The side flags (UpdateSymFlags) and the UV symmetrisation (SymmetrizeUVs)
// are in cdatasym_sides.cpp.
//
// Threads: runs on the library worker, like the mesh that holds it. Compute
// spreads its two polygon loops over OpenMP threads from 4096 polygons on;
// those threads only read the records and share the grid cells through the
// program-wide critical section.
class CDataSym : public CVal {
 public:
  // What GetSymType returns.
  enum SYM_TYPES : int {
    SYM_TYPE_NONE = 0,      // not symmetric
    SYM_TYPE_DISABLED = 1,  // symmetry off
    SYM_TYPE_SELF = 2,      // symmetric with itself, crossing the plane along edges
    SYM_TYPE_MIRRORED = 3,  // mirrored by another island
  };

  // An empty map under parent (normally its document mesh; null is ignored),
  // with its six dependencies declared, so the first read computes it.
  explicit CDataSym(CVal* parent);
  ~CDataSym() override;

  // A CDataSym with the same map, stamp and dependencies, and no parent.
  CVal* Clone() const override;

  // Rebuilds the map from the parent document mesh (throws CEx when the
  // parent is not one) and sets or clears CVertexUV::PROPERTY_SYM_PAIRED on
  // every vertex; with symmetry off the map is emptied and the flags left
  // alone. Polygons are paired by their centroids (nearest mirrored centroid
  // in a uniform grid over "BBox3D"), then the corners of each pair by the
  // nearest mirrored position within "SymPlane.Threshold"; the polygon with
  // the highest id decides for a shared vertex. Every island of type 0 then
  // loses its entries. A "Threshold" that does not convert to a double
  // throws the value tree's CExBadType.
  void Compute() override;

  // ---- Mirror geometry on a plane value ("Point", "Normal") -------------------

  // x mirrored across the plane. A zero normal leaves x where it is.
  static CVector3 Mirror(const CVal& plane, const CVector3& x);
  // Signed distance d = (Point - x) . N (negative on the side the normal
  // points to) and, in projected, the foot of x on the plane (x + d N).
  static double ProjectOnPlane(const CVal& plane, const CVector3& x, CVector3& projected);
  // False when "Enabled" is false or "Normal" has no length.
  static bool IsSymmetryOn(const CVal& plane);

  // ---- Queries ----------------------------------------------------------------
  // map is GetSymMap() or any array of the same form. Element ids are global;
  // kNoID (all bits set) stands for -1.

  // The map, recomputed first when the topology or the plane changed.
  const std::vector<int>& GetSymMap() const;
  // map[v] when v is below the map's size and has a mutual mirror, else
  // kNoID.
  static std::uint32_t GetSymVertID(const std::vector<int>& map, std::uint32_t v);
  // False for an empty map (and for v past its end); else map[v] == v.
  static bool IsOnSymPlane(const std::vector<int>& map, std::uint32_t v);
  // The edge joining the mirrors of e's ends: the first in the ring order of
  // the mirror of VA that the mirror of VB also lists. kNoID when an end has
  // no mirror or no such edge exists.
  std::uint32_t GetSymEdgeID(const std::vector<int>& map, std::uint32_t e) const;
  // The triangle whose three edges are the mirror edges of t's, found through
  // the mirror edges in order; kNoID when an edge has no mirror or no
  // triangle fits.
  std::uint32_t GetSymTriID(const std::vector<int>& map, std::uint32_t t) const;
  // The polygon, reached through the triangles of the mirror sides, with as
  // many sides as p, all of them mirror sides of p; kNoID otherwise.
  std::uint32_t GetSymPolyID(const std::vector<int>& map, std::uint32_t p) const;
  // The island holding the mirror of the island's first polygon; -1 for an
  // island without polygons. Throws CCodeEx "Symmetry problem" when that
  // polygon has no mirror (ask only for islands of type 3).
  std::int32_t GetSymSubMeshID(const std::vector<int>& map, const CSubMesh& island) const;
  // The island's symmetry type (SYM_TYPES) with the current map;
  // SYM_TYPE_DISABLED when symmetry is off.
  int GetSymType(const CSubMesh& island) const;
  // The type with the given map, without looking at the plane: 0 as soon as a
  // vertex lacks a mutual mirror or differs from it in its number of loop
  // edges (edges that are not polygon diagonals); otherwise 2 when a loop
  // edge joins two self-mapped vertices and no mirror lies in another island,
  // 3 when no such edge exists and some mirror lies in another island, else 0.
  static int GetSymType(const std::vector<int>& map, const CSubMesh& island);

  // ---- Sides and UV symmetrisation (cdatasym_sides.cpp) ------------------------

  // Sets the symmetry side bits of the parent document mesh's vertices, edges
  // and triangles (PROPERTY_SYM_POSITIVE, _NEGATIVE, _ON_PLANE, and the
  // triangles' _STRADDLING), island by island for the visible islands of
  // type 2 or 3; every other visible island has them cleared and hidden
  // islands keep theirs. The positive side is the one the normal points to.
  // A mesh extracted with CREATE_SYM_HALF ("CreationInfo.Mode" bit 0x1)
  // instead ORs in the bits of its source polygons (its parent document
  // mesh). Missing or mistyped "SymPlane" entries throw the value tree's
  // errors.
  void UpdateSymFlags();
  // Fills uvPlane (a symmetry-plane value) with the island's UV symmetry
  // axis: "Normal" (1, 0, 0) and "Point" the mean UVW of the island's
  // self-mapped vertices (true), or (upos, 0, 0) when it has none (false).
  bool ComputeUVSymPlane(const CSubMesh& island, CVal& uvPlane, double upos) const;
  // Makes the island's UVs symmetric across a vertical axis in UV space. Type
  // 2: the positive and on-plane vertices lead (run UpdateSymFlags first):
  // each writes the mirror of its UVW to its partner, unless the partner is
  // pinned and it is not; on-plane vertices move onto the axis; returns -1.
  // Type 3: the mirror island takes the mirror of this island's UVs (and,
  // with "SymPlane.LocalMode", is moved back to its old UV box centre);
  // returns that island's index, or -1 when it has none. Other types, and an
  // island without vertices, change nothing and return -1.
  std::int32_t SymmetrizeUVs(CSubMesh& island);

 private:
  // A plane value read once: its point and unit normal; hasNormal is false
  // for a normal without length (then normal is zero).
  struct SPlaneFrame {
    CVector3 point;
    CVector3 normal;
    bool hasNormal = false;

    CVector3 Mirror(const CVector3& x) const {
      return x + normal * (2.0 * (point - x).Dot(normal));
    }
    double SignedDistance(const CVector3& x) const { return (point - x).Dot(normal); }
  };
  static SPlaneFrame ReadPlaneFrame(const CVal& plane);

  // A copy of a parentless value (see Clone).
  struct CopyTag {};
  CDataSym(const CVal& source, CopyTag) : CVal(source) {}

  // The parent document mesh; throws CEx when there is none.
  const CMultiMeshUV& GetMesh() const;
  CMultiMeshUV& GetMesh();
};

}  // namespace NTZR
