#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh/csubmesh.h"
#include "value/cbox3d.h"
#include "value/cvector2.h"

namespace NTZR {

// A property set: a sub-mesh made of an arbitrary connected patch of
// triangles of one island (the part under a brush stroke, a selection the
// optimiser or the unfold step works on). Every algorithm written for islands
// runs on it unchanged: the patch has dense sub-ids of its own, answers -1
// for elements outside it, its frontier is the border of the patch, and its
// derived measures cover only its triangles.
//
// The document mesh makes property sets (CreateSubMeshPropSets), each built
// with the mesh's "Islands" table as parent so that the mesh link is found at
// once, and filled once with SetTris; a result table then adopts it. It is
// never an entry of "Islands". While it lives it is registered with the mesh,
// so that vertex changes move its change markers too.
//
// IslandID stays -1, and the island's loop list and outline fields stay
// empty: the patch outline is computed on demand (GetVertsOnOpening).
//
// Threads: created, used and destroyed on the library worker only
// (registration changes the mesh's list). The outline is cached on first
// read, so even const use is not safe from two threads at once.
class CSubMeshPropSet : public CSubMesh {
 public:
  // An empty patch under parent, registered with the document mesh that
  // parent leads to (the mesh's "Islands" table). Throws CEx when parent does
  // not lead to a document mesh.
  explicit CSubMeshPropSet(CVal* parent);
  // A registered copy would be needed for a copy to hear of vertex changes;
  // copies go through Clone or Assign instead.
  CSubMeshPropSet(const CSubMeshPropSet&) = delete;
  // Unregisters from the mesh (unless the mesh is gone).
  ~CSubMeshPropSet() override;

  // A property set with the same patch and island part, built under the
  // mesh's "Islands" table as the document builds its sets and registered
  // with the same document mesh. Throws CEx when the mesh is gone.
  CVal* Clone() const override;

  // Called by the document mesh as it is destroyed: drops the link to it.
  // Every later use that needs the mesh throws CEx; destruction stays safe.
  void OnDocumentDestroyed();
  bool IsDocumentDestroyed() const { return m_documentGone; }

  using CVal::operator=;
  using CSubMesh::Assign;
  // The island part (CSubMesh::Assign), then the patch tables, maps and
  // outline cache of other. This set moves to the end of the mesh's
  // registered list.
  virtual void Assign(const CSubMeshPropSet& other);

  // The patch: triangle sub-id i is tris[i], and likewise for verts, edges
  // and polys (global ids, distinct). Called once, after construction.
  void SetTris(const std::vector<std::uint32_t>& tris, const std::vector<std::uint32_t>& verts,
               const std::vector<std::uint32_t>& edges, const std::vector<std::uint32_t>& polys);

  // ---- Ids -------------------------------------------------------------------

  std::uint32_t GetTrisNB() const override {
    return static_cast<std::uint32_t>(TriSubIDToGlobID.size());
  }
  // Sub-id of a global id, or -1 (all bits set) for an element outside the
  // patch.
  std::uint32_t GetTriSubID(std::uint32_t glob) const override;
  std::uint32_t GetVertSubID(std::uint32_t glob) const override;
  std::uint32_t GetEdgeSubID(std::uint32_t glob) const override;
  std::uint32_t GetPolySubID(std::uint32_t glob) const override;

  CTriUV& GetTri(std::uint32_t sub) override;
  const CTriUV& GetTri(std::uint32_t sub) const override;

  // True when the vertex is inside its island (not on its border) and all of
  // its triangles lie in the patch.
  bool IsVertInterior(std::uint32_t sub) const override;
  // The vertex's triangles that lie in the patch, in the record's order.
  void GetVertTriIDs(std::uint32_t sub, CMVector<6, std::uint32_t>& out) const override;

  // ---- Outline and frontier ----------------------------------------------------

  // The outline of the patch: vertex sub-ids of its longest frontier loop (in
  // XYZ), one per loop edge, in walking order. Computed on the first call and
  // kept. Throws CCodeEx "Problem in SubMeshPropset" or "Problem in
  // SubMeshPropset subfrontier" when the frontier cannot be walked (a broken
  // patch); the next call then tries again.
  std::span<const std::uint32_t> GetVertsOnOpening() const override;
  // True when the island has an opening, or when the patch is only part of
  // it (a part of a closed island has the rest of the island as opening).
  bool HasOpening() const override;
  // An edge with fewer than two triangles, or with one outside the patch.
  bool IsEdgeOnFrontier(std::uint32_t edgeSub) const override;
  // An edge inside the patch that borders a hole-filling triangle.
  bool IsEdgeOnOpening(std::uint32_t edgeSub) const override;

  // ---- What the patch stands for -------------------------------------------------

  // The patch has as many vertices and triangles as its island.
  bool IsWholeIsland() const override;
  // The island the patch lies on: the island of its first triangle. Throws
  // CCodeEx "CSubMeshPropSet Contains no triangles" for an empty patch.
  CSubMesh& GetRealSubMesh() override;
  const CSubMesh& GetRealSubMesh() const override;

  // ---- Island operations a patch does not have -------------------------------------
  // Each throws CCodeEx "Not implemented".

  std::uint32_t FindOpeningEdgeSubID(const std::vector<std::uint32_t>& loopEdges) override;
  double Integrate(std::uint32_t edgeSub, std::uint32_t uv) const override;
  std::vector<CVector2> GetOutline() const override;
  virtual void Upgrade();
  virtual CBox3D CompFrontierBBox() const;

 private:
  // The document mesh; CEx once it has been destroyed.
  CMultiMeshUV& Mesh();
  const CMultiMeshUV& Mesh() const;
  void CheckDocument() const;

  // Sub-id of glob in map, or -1.
  static std::uint32_t Lookup(const std::unordered_map<std::uint32_t, std::uint32_t>& map,
                              std::uint32_t glob);

  std::vector<std::uint32_t> TriSubIDToGlobID;
  // Set when the document mesh was destroyed before this set. The set then
  // hangs under m_detachedParent, a table of its own, so that the inherited
  // island code finds no mesh (CEx) instead of following a freed parent.
  bool m_documentGone = false;
  CRef m_detachedParent;
  // The outline cache, filled by the first GetVertsOnOpening.
  mutable std::vector<std::uint32_t> SubFrontierVerts;
  mutable bool SubFrontierDone = false;
  // Global id -> sub-id, the inverses of the four sub-id tables.
  std::unordered_map<std::uint32_t, std::uint32_t> VertGlobIDToSubID;
  std::unordered_map<std::uint32_t, std::uint32_t> EdgeGlobIDToSubID;
  std::unordered_map<std::uint32_t, std::uint32_t> TriGlobIDToSubID;
  std::unordered_map<std::uint32_t, std::uint32_t> PolyGlobIDToSubID;
};

}  // namespace NTZR
