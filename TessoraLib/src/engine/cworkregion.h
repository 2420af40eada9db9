#pragma once

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "value/cref.h"
#include "value/primtypes.h"

namespace NTZR {

class CBrush;
class CMeshIO;
class CMultiMeshUV;
class CVal;

// The work region of one pass of a task that moves UVs (unfold, optimise):
// the vertices a brush stroke or a selection lets the pass move, the
// triangles around them, and the ring of other corners of those triangles,
// which is held still (CVertexUV::PROPERTY_PINNED) so that the patch stays
// attached to the rest of its island.
//
// A region lives for one pass. While it lives it owns two marks on the
// document, and takes both back when it is destroyed, whether the pass
// returns or throws:
//  - the hold bit on ring vertices that did not carry it before; a bit the
//    vertex already had (a user's pin, any other mark) is neither set nor
//    cleared by the region, so nothing outside the pass is lost;
//  - the document's "SubMeshPropSets" entry made by CreatePatches.
//
// A region is gathered once, by GatherBrushStroke or GatherSelection; an
// ungathered region is empty. Vertices are global vertex ids, triangles global triangle ids of the
// document mesh the region was made on. Ids are collected once each.
//
// Threads: runs on the library worker, like the tasks that use it; not
// shareable between threads.
class CWorkRegion {
 public:
  explicit CWorkRegion(CMultiMeshUV& mesh);
  CWorkRegion(const CWorkRegion&) = delete;
  CWorkRegion& operator=(const CWorkRegion&) = delete;
  // Removes "SubMeshPropSets" when CreatePatches made it, then clears the
  // hold bits this region set.
  ~CWorkRegion();

  // The region of one brush stroke. Islands: the visible ones, the selected
  // ones only when primType is PRIMTYPE_ISLAND and some visible island is
  // selected. With processSelection only selected vertices count, unless
  // allIfNoneSelected and no vertex of those islands is selected. The
  // region's vertices are the counting vertices whose UVW lies in the brush
  // (CBrush::IsInside); its triangles every triangle around them; the ring
  // every other corner of those triangles. A stroke that reaches no vertex
  // gives an empty region.
  void GatherBrushStroke(const CBrush& brush, PRIMTYPES primType, bool processSelection,
                         bool allIfNoneSelected);

  // The region of the selection: the vertices of the selected visible
  // elements of primType (CMultiMeshUV::GetVertIDsOfPrims; islands give
  // every vertex of the selected islands). Without freeBorders the
  // triangles are every triangle around those vertices and the ring is held;
  // with it only triangles whose three corners are selected are taken, so
  // no ring arises and the selection's border moves freely.
  void GatherSelection(PRIMTYPES primType, bool freeBorders);

  // The region's vertices, in ascending id order.
  std::vector<std::uint32_t> GetVerts() const;
  const std::unordered_set<std::uint32_t>& GetTris() const { return m_tris; }
  // No triangle to work on.
  bool IsEmpty() const { return m_tris.empty(); }

  // Reports the region's vertices into result's "ProcessedVertIDs" (ints,
  // created empty when missing), keeping what earlier strokes reported.
  // Without useImportedUVs the vertex ids, ascending, are appended. With it
  // the vertices are given in the numbering of the imported file instead:
  // for every polygon around a vertex that is not a hole filler, the UV id
  // of that polygon's corner at the vertex in the UV polygons of the
  // record's one UV set; each id once, ascending, put in front of the ids
  // already there.
  // Throws CEx when the record holds more or fewer than one UV set, and
  // CCodeEx when a polygon around a vertex has no such corner in the record
  // (the document no longer matches the imported file); result is then left
  // as it was.
  void ExportVertIDs(const CMeshIO& record, bool useImportedUVs, CVal& result) const;

  // The connected patches of the region's triangles, hole fillers left out
  // (CMultiMeshUV::CreateSubMeshPropSets over the ids in ascending order, so
  // patches are numbered alike on every run): a table of CSubMeshPropSet,
  // registered as the document's "SubMeshPropSets" until the region is
  // destroyed. Call at most once per region; a second call throws CCodeEx.
  CRef CreatePatches();

 private:
  // Collects the triangles around the region's vertices, holding the
  // corners outside the region.
  void AddTrisAroundVerts();
  // Sets the hold bit on vertex v unless it carries it already.
  void Hold(std::uint32_t v);

  CMultiMeshUV& m_mesh;
  std::unordered_set<std::uint32_t> m_verts;
  std::unordered_set<std::uint32_t> m_tris;
  // Vertices whose hold bit this region set.
  std::vector<std::uint32_t> m_held;
  bool m_patchesRegistered = false;
};

}  // namespace NTZR
