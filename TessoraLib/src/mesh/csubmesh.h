#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "mesh/cmvector.h"
#include "value/cval.h"
#include "value/cvector2.h"
#include "value/cvector3.h"
#include "value/primtypes.h"

namespace NTZR {

class CMultiMeshUV;
class CTransform;
class CVertexUV;
class CEdgeUV;
class CTriUV;
class CPolyUV;

// An island: one connected set of triangles of the document mesh, seen through
// a dense numbering of its own (sub-ids 0 to n - 1 per element kind). It owns
// no geometry: the records belong to the document mesh, reached through the
// island's parent chain (island -> "Islands" table -> CMultiMeshUV). The
// island keeps its sub-id -> global id tables for vertices, edges and
// polygons; its triangle table is the mesh's TriGroupIDs list of IslandID, and
// global -> sub-id lookups read the mesh's pair tables.
//
// It is a table value under "Islands.<index>", with these children (made
// when the table is first read or written: until then the island costs no
// value nodes, and its own stamp moves for every change of its markers):
//   "UVCoords", "3DCoords"  empty doubles: change markers whose stamps move on
//                           every UVW / XYZ change of the island's vertices
//   "TopoStable"            settings that survive topology changes
//   "Cache"                 left to callers
//   "BBox3D", "BBoxUV"      boxes of the XYZ / UVW positions, recomputed after
//                           their marker moved
//   and the further derived measures (areas, stretch, distortion, overlaps,
//   genus) under their keys.
//
// Global -> sub-id lookups answer for elements of this island only: they do
// not check which island the mesh's pair names. Sub-ids and global ids are
// not range-tested.
//
// Threads: runs on the library worker. Parallel loops may read through an
// island; the only write a read makes is filling the mesh link, which is
// atomic.
class CSubMesh : public CVal {
 public:
  // Island flag bits. The island stores HIGHLIGHTED (the select task's
  // highlight mode) and CUT_WELD (touched by the last cut or weld) without
  // interpreting them.
  static constexpr std::uint32_t PROPERTY_VISIBLE = 0x1;
  static constexpr std::uint32_t PROPERTY_SELECTED = 0x2;
  static constexpr std::uint32_t PROPERTY_HIGHLIGHTED = 0x4;
  static constexpr std::uint32_t PROPERTY_CUT_WELD = 0x8;

  // ---- Lifecycle -------------------------------------------------------------

  // An empty island (IslandID -1, flags visible) with its children, under
  // parent (null is ignored; a parent that is not a table throws CEx).
  explicit CSubMesh(CVal* parent);
  // An empty value, then Assign(other): no parent, no mesh link yet.
  CSubMesh(const CSubMesh& other);
  ~CSubMesh() override;

  using CVal::operator=;
  // A CSubMesh copy of this island (property sets included: only the island
  // part is copied).
  CVal* Clone() const override;

  // The children (deep copy), the three sub-id tables, IslandID, the outline,
  // the loop list and the flags. The mesh link stays as it was: the copy
  // reaches elements through its own parent chain.
  virtual void Assign(const CSubMesh& other);

  // The children below, made at the island's first look into its table.
  void AddDeferredChildren() override;

  // ---- Change markers --------------------------------------------------------

  // Moves the stamp of "UVCoords" (resp. "3DCoords") so that every derived
  // value depending on it is recomputed at its next read.
  virtual void OnUVChanged();
  virtual void On3DChanged();

  // ---- Ids -------------------------------------------------------------------

  std::int32_t GetIslandID() const { return IslandID; }
  // Replaces IslandID and the three sub-id tables (sub-id -> global id).
  void SetSubIDTables(std::int32_t islandID, const std::vector<std::uint32_t>& verts,
                      const std::vector<std::uint32_t>& edges,
                      const std::vector<std::uint32_t>& polys);

  std::uint32_t GetVertsNB() const { return static_cast<std::uint32_t>(VertSubIDToGlobID.size()); }
  std::uint32_t GetEdgesNB() const { return static_cast<std::uint32_t>(EdgeSubIDToGlobID.size()); }
  std::uint32_t GetPolysNB() const { return static_cast<std::uint32_t>(PolySubIDToGlobID.size()); }
  // The length of the mesh's triangle list of this island; 0 for an island
  // that names no list (IslandID -1 or past the lists).
  virtual std::uint32_t GetTrisNB() const;

  // Sub-id of a global element id (-1 as all bits set for none). The island
  // answers the sub-id half of the mesh's pair without checking its island.
  virtual std::uint32_t GetTriSubID(std::uint32_t glob) const;
  virtual std::uint32_t GetVertSubID(std::uint32_t glob) const;
  virtual std::uint32_t GetEdgeSubID(std::uint32_t glob) const;
  virtual std::uint32_t GetPolySubID(std::uint32_t glob) const;

  // ---- Element access by sub-id (unchecked) ----------------------------------

  CVertexUV& GetVert(std::uint32_t sub);
  const CVertexUV& GetVert(std::uint32_t sub) const;
  CEdgeUV& GetEdge(std::uint32_t sub);
  const CEdgeUV& GetEdge(std::uint32_t sub) const;
  CPolyUV& GetPoly(std::uint32_t sub);
  const CPolyUV& GetPoly(std::uint32_t sub) const;
  virtual CTriUV& GetTri(std::uint32_t sub);
  virtual const CTriUV& GetTri(std::uint32_t sub) const;

  // True when none of the vertex's edges is a frontier edge.
  virtual bool IsVertInterior(std::uint32_t sub) const;
  // The vertex's triangle ids (global), in the record's order.
  virtual void GetVertTriIDs(std::uint32_t sub, CMVector<6, std::uint32_t>& out) const;

  // ---- Outline and openings --------------------------------------------------

  // Vertex sub-ids of the outer frontier loop, in walking order.
  virtual std::span<const std::uint32_t> GetVertsOnOpening() const;
  // One entry per frontier loop: the loop's smallest edge sub-id, ascending.
  std::span<const std::uint32_t> GetOpeningEdgeSubIDs() const {
    return {Openings.begin() + m_outlineLength, Openings.end()};
  }

  // Finding the loops, choosing the outer one, filling holes and the frontier
  // queries (defined in csubmesh_openings.cpp). Property sets answer these for
  // their patch.
  //
  // True when the outline has at least three vertices.
  virtual bool HasOpening() const;
  // Finds the frontier loops, sets the loop list and the outline, and
  // with fillHoles closes every other loop of three or more vertices with a
  // hole-filling polygon appended to the mesh (and to this island's tables).
  virtual void BuildOpenings(bool fillHoles);
  // Of the given loop start edges, the one whose loop is longest in XYZ (ties
  // to the earlier); -1 for an empty list.
  virtual std::uint32_t FindOpeningEdgeSubID(const std::vector<std::uint32_t>& loopEdges);
  // Length of the frontier loop through edgeSub: in XYZ for uv 0, else UVW.
  virtual double Integrate(std::uint32_t edgeSub, std::uint32_t uv) const;
  // Empties out, then the loop's edge sub-ids in walking order from
  // startEdgeSub.
  void GetOpeningEdgeSubIDs(std::uint32_t startEdgeSub, std::vector<std::uint32_t>& out) const;
  // The outline in UV: the outer loop's U, V when the island is flat in W and
  // has an opening, else the four corners of "BBoxUV".
  virtual std::vector<CVector2> GetOutline() const;
  // Exactly one triangle.
  virtual bool IsEdgeOnFrontier(std::uint32_t edgeSub) const;
  // Two triangles, at least one of them hole-filling: the rim of a filled
  // hole.
  virtual bool IsEdgeOnOpening(std::uint32_t edgeSub) const;

  // ---- What the island stands for ---------------------------------------------

  // True: an island is its whole island (a property set may be a part).
  virtual bool IsWholeIsland() const;
  // The island this sub-mesh lies on: itself.
  virtual CSubMesh& GetRealSubMesh();
  virtual const CSubMesh& GetRealSubMesh() const;

  // ---- Mesh link -------------------------------------------------------------

  // The document mesh: the parent's parent, cached on first use. Throws CEx
  // when the island has no parent or its grandparent is not a document mesh
  // (a cloned island must be placed in a mesh's table first).
  CMultiMeshUV& GetMultiMesh();
  const CMultiMeshUV& GetMultiMesh() const;

  // ---- Island flags ----------------------------------------------------------

  // True when the flags hold every bit of mask.
  bool HasProperty(std::uint32_t mask) const { return (m_properties & mask) == mask; }
  // Both return whether every bit of mask was set before.
  bool SetProperty(std::uint32_t mask);
  bool ClearProperty(std::uint32_t mask);

  // ---- Element flags ---------------------------------------------------------

  // Number of the island's elements of kind (Vertex, Edge, Triangle, Polygon)
  // whose flags hold every bit of mask (polygons: CPolyUV::HasProperty).
  // Triangles are those of GetTri, so a property set counts its own. Any
  // other kind throws CEx with an empty message.
  std::uint32_t CountWithProperty(PRIMTYPES kind, std::uint32_t mask) const;
  // The same, counting only elements with none of the bits of exclude
  // (polygons: not CPolyUV::HasAnyProperty(exclude)).
  std::uint32_t CountWithPropertyExcluding(PRIMTYPES kind, std::uint32_t mask,
                                           std::uint32_t exclude) const;

  // Global ids of the elements whose flags hold mask, in sub-id order; with
  // clearFirst the output is emptied first.
  void CollectVertsWithProperty(std::uint32_t mask, std::unordered_set<std::uint32_t>& out,
                                bool clearFirst) const;
  void CollectVertsWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                                bool clearFirst) const;
  void CollectEdgesWithProperty(std::uint32_t mask, std::unordered_set<std::uint32_t>& out,
                                bool clearFirst) const;
  void CollectEdgesWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                                bool clearFirst) const;
  void CollectTrisWithProperty(std::uint32_t mask, std::unordered_set<std::uint32_t>& out,
                               bool clearFirst) const;
  void CollectTrisWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                               bool clearFirst) const;
  // The same with sub-ids.
  void CollectVertSubIDsWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                                     bool clearFirst) const;
  void CollectEdgeSubIDsWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                                     bool clearFirst) const;
  // True when some edge is constrained horizontally or vertically (packing
  // leaves such islands out).
  bool HasConstrainedEdge() const;

  // ---- Geometry --------------------------------------------------------------

  // Area of triangle triSub with corners taken from coords, an array indexed
  // by vertex sub-id (positions of a parametrisation, for one).
  double GetTriArea(const std::vector<CVector3>& coords, std::uint32_t triSub) const;
  // coords[sub(VB)] - coords[sub(VA)] of edge edgeSub.
  void GetEdgeVector(CVector3& out, const std::vector<CVector3>& coords,
                     std::uint32_t edgeSub) const;
  // True when every vertex has |W| <= 1e-7 (an island without vertices too).
  bool IsFlatW() const;
  // Applies t (planar or 3D, through its 3D point map) to the UVW of every
  // vertex through the vertex setter, so the mesh hears of each change.
  void TransformUV(const CTransform& t);
  // UVW := XYZ for every vertex where they differ (the mesh is told first).
  void CopyXYZToUVW();

 protected:
  // The mesh link: null until GetMultiMesh fills it; never copied.
  mutable std::atomic<CMultiMeshUV*> m_multiMesh{nullptr};
  // Sub-id -> global id. Held inline up to a quad's: a soup of unconnected
  // triangles has one island per triangle. The island id sits in the tail
  // padding of the first.
  [[no_unique_address]] CMVector<4, std::uint32_t> VertSubIDToGlobID;
  std::int32_t IslandID = -1;
  // The flag word and the outline's length sit in the tail padding of these
  // two.
  [[no_unique_address]] CMVector<4, std::uint32_t> EdgeSubIDToGlobID;
  std::uint32_t m_properties = PROPERTY_VISIBLE;
  [[no_unique_address]] CMVector<2, std::uint32_t> PolySubIDToGlobID;
  std::uint32_t m_outlineLength = 0;
  // The outline (vertex sub-ids of the outer loop, in walking order), then
  // the loop list: one list, inline for a triangle or a quad with its one
  // loop, so that an island of a soup needs no block for either and stays
  // within a smaller heap chunk.
  CMVector<5, std::uint32_t> Openings;

  // Replaces the outline and the loop list; either may point into them.
  void SetOpenings(std::span<const std::uint32_t> outline, std::span<const std::uint32_t> loops);

 private:
  CMultiMeshUV& FindMultiMesh() const;
  // This island's own outline (property sets answer GetVertsOnOpening for
  // their patch).
  std::span<const std::uint32_t> OwnOutline() const {
    return {Openings.begin(), Openings.begin() + m_outlineLength};
  }
  // The two counts; with excluding, exclude applies (polygons: not
  // HasAnyProperty(exclude), which holds for an empty mask).
  std::uint32_t CountElements(PRIMTYPES kind, std::uint32_t mask, std::uint32_t exclude,
                              bool excluding) const;
};

}  // namespace NTZR
