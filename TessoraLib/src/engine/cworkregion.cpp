/*
 * Gathers the vertices a pass may move and the triangles around them, pins the outer corners of
 * those triangles, and undoes its marks when destroyed. A gather fills m_verts first and derives
 * m_tris from it; exporting ids and making patches then read these sets without changing them. The
 * mesh is held by reference, so it must outlive the region, and its vertex ids must stay valid
 * until the destructor has run.
 */
#include "engine/cworkregion.h"

#include <algorithm>
#include <set>

#include "engine/cmeshio.h"
#include "mesh/cmeshuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR {

namespace {

constexpr char kSubMeshPropSets[] = "SubMeshPropSets";
constexpr char kProcessedVertIDs[] = "ProcessedVertIDs";

// The hold is the same bit as a user's pin, so the bit alone cannot tell who set it; m_held keeps
// that knowledge.
constexpr std::uint32_t kHeld = CVertexUV::PROPERTY_PINNED;
constexpr std::uint32_t kSelected = CVertexUV::PROPERTY_SELECTED;

// Stops at the first island with a selected vertex; an empty island list gives false.
bool AnyVertexSelected(const CMultiMeshUV& mesh, const std::vector<std::uint32_t>& islands) {
  for (const std::uint32_t i : islands) {
    if (mesh.GetIsland(i).CountWithProperty(PRIMTYPE_VERTEX, kSelected) > 0) return true;
  }
  return false;
}

// The UV ids, in the record's one UV set, of the polygon corners at the
// given vertices; hole fillers have no corners in the file.
std::set<int> ImportedUVIDs(const CMeshIO& record, const CMultiMeshUV& mesh,
                            const std::vector<std::uint32_t>& verts) {
  // With several sets the caller could not tell which numbering it got.
  if (record.UVSets.size() != 1) {
    throw CEx(
        "UseImportedPolygonUVW is not compatible yet when working with several UV channels "
        "at a time.");
  }
  const CMeshIO::CUVSet& uvSet = record.GetUVSet(0);
  std::set<int> ids;
  for (const std::uint32_t v : verts) {
    const CVertexUV& vert = mesh.GetVert(v);
    // A polygon cut into several triangles can be met more than once at the same vertex; the set
    // absorbs the repeats.
    for (std::uint32_t k = 0; k < vert.GetTrisNB(); ++k) {
      const std::uint32_t polyID = vert.GetTri(k).GetPolyID();
      // Must come before GetPoly, which is given only ids below the polygon count.
      if (polyID >= mesh.GetPolysNB()) continue;
      const CPolyUV& poly = mesh.GetPoly(polyID);
      if (poly.HasProperty(CPolyUV::PROPERTY_FILLIN)) continue;
      // The corner's position in the mesh polygon indexes the record's polygon directly, so both
      // must share polygon ids and corner order: corner 2 of polygon 7 reads UVPolygons[7][2].
      const std::uint32_t corner = poly.FindVert(v);
      // The polygon id is tested before it is used to reach the corner list, so the order of these
      // tests matters.
      if (corner == kNoID || polyID >= uvSet.UVPolygons.size() ||
          corner >= uvSet.UVPolygons[polyID].size()) {
        NTZR_THROW_CODE_EX(
            "API Implementation problem when converting vertex ids from internal mesh into "
            "internal IOmesh.");
      }
      ids.insert(static_cast<int>(uvSet.UVPolygons[polyID][corner]));
    }
  }
  return ids;
}

}  // namespace

CWorkRegion::CWorkRegion(CMultiMeshUV& mesh) : m_mesh(mesh) {}

CWorkRegion::~CWorkRegion() {
  if (m_patchesRegistered) m_mesh.Remove(kSubMeshPropSets, false);
  for (const std::uint32_t v : m_held) {
    CVertexUV& vert = m_mesh.GetVert(v);
    // Reads the properties afresh and clears one bit, so other bits changed during the pass
    // survive.
    vert.SetProperties(vert.GetProperties() & ~kHeld);
  }
}

void CWorkRegion::Hold(std::uint32_t v) {
  CVertexUV& vert = m_mesh.GetVert(v);
  // Also makes a second call for the same vertex do nothing. A ring vertex shared by several
  // triangles thus enters m_held once.
  if (vert.GetProperties() & kHeld) return;
  vert.SetProperties(vert.GetProperties() | kHeld);
  m_held.push_back(v);
}

// Needs m_verts complete: a vertex added afterwards could already have been pinned as part of the
// ring.
void CWorkRegion::AddTrisAroundVerts() {
  CMeshUV::GetTrisOfVerts(m_mesh, m_verts, m_tris);
  for (const std::uint32_t t : m_tris) {
    const CTriUV& tri = m_mesh.GetTri(t);
    for (std::uint32_t c = 0; c < 3; ++c) {
      // With region vertices 4 and 5, triangle (4, 5, 9) holds vertex 9 only.
      if (!m_verts.contains(tri.GetVertID(c))) Hold(tri.GetVertID(c));
    }
  }
}

void CWorkRegion::GatherBrushStroke(const CBrush& brush, PRIMTYPES primType, bool processSelection,
                                    bool allIfNoneSelected) {
  std::vector<std::uint32_t> islands;
  m_mesh.GetIslandIDs(islands, primType == PRIMTYPE_ISLAND, true, true);
  bool selectedOnly = processSelection;
  // Decided once for all the islands together: one selected vertex in one island is enough to shut
  // out unselected vertices in the others.
  if (selectedOnly && allIfNoneSelected) selectedOnly = AnyVertexSelected(m_mesh, islands);
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = m_mesh.GetIsland(i);
    for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
      const CVertexUV& vert = island.GetVert(v);
      if (selectedOnly && !(vert.GetProperties() & kSelected)) continue;
      double distance = 0.0;
      // The loop index v counts within the island, so the vertex's own id is stored instead.
      if (brush.IsInside(vert.GetUVW(), distance)) m_verts.insert(vert.GetID());
    }
  }
  AddTrisAroundVerts();
}

void CWorkRegion::GatherSelection(PRIMTYPES primType, bool freeBorders) {
  std::vector<std::uint32_t> verts;
  m_mesh.GetVertIDsOfPrims(verts, primType, false, true, false, true);
  m_verts.insert(verts.begin(), verts.end());
  if (!freeBorders) {
    AddTrisAroundVerts();
    return;
  }
  for (const std::uint32_t v : m_verts) {
    const CVertexUV& vert = m_mesh.GetVert(v);
    for (std::uint32_t k = 0; k < vert.GetTrisNB(); ++k) {
      const CTriUV& tri = vert.GetTri(k);
      // With vertices 1, 2 and 3 gathered, triangle (1, 2, 3) is taken and (2, 3, 8) is not. If no
      // triangle has all its corners gathered, IsEmpty is true although GetVerts still returns
      // vertices.
      if (m_verts.contains(tri.GetVertID(0)) && m_verts.contains(tri.GetVertID(1)) &&
          m_verts.contains(tri.GetVertID(2))) {
        m_tris.insert(tri.GetID());
      }
    }
  }
}

std::vector<std::uint32_t> CWorkRegion::GetVerts() const {
  std::vector<std::uint32_t> sorted(m_verts.begin(), m_verts.end());
  // The hash set has no dependable order, so sorting is what makes the result repeatable.
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

void CWorkRegion::ExportVertIDs(const CMeshIO& record, bool useImportedUVs, CVal& result) const {
  const std::vector<std::uint32_t> verts = GetVerts();
  std::vector<int> ids;
  if (useImportedUVs) {
    // All ids are worked out before result is touched, so a throw in here leaves it unchanged.
    const std::set<int> imported = ImportedUVIDs(record, m_mesh, verts);
    ids.assign(imported.begin(), imported.end());
  } else {
    ids.assign(verts.begin(), verts.end());
  }
  if (!result.Exists(kProcessedVertIDs)) result.Add(kProcessedVertIDs, NewVal(std::vector<int>()));
  // With 3, 8 already listed and 1, 5 new, imported ids give 1, 5, 3, 8 and vertex ids give 3, 8,
  // 1, 5. Repeats between strokes are not removed.
  std::vector<int>& out = result.GetIntsRefByPath(kProcessedVertIDs);
  // A stroke's ids in the file's numbering go in front of the earlier
  // strokes' ids; nothing an earlier stroke reported is dropped.
  out.insert(useImportedUVs ? out.begin() : out.end(), ids.begin(), ids.end());
}

CRef CWorkRegion::CreatePatches() {
  if (m_patchesRegistered) NTZR_THROW_CODE_EX("The work region's patches were made already.");
  std::unordered_set<std::uint32_t> kept;
  // Filters into a separate set, so GetTris and IsEmpty still count hole fillers. A region made
  // only of fillers is not empty, yet passes no triangles on to the patches.
  CMeshUV::FilterTrisByProperty(kept, m_mesh, m_tris, CTriUV::PROPERTY_FILLIN, false);
  std::vector<std::uint32_t> tris(kept.begin(), kept.end());
  std::sort(tris.begin(), tris.end());
  CRef patches;
  m_mesh.CreateSubMeshPropSets(patches, tris);
  m_mesh.Add(kSubMeshPropSets, patches);
  // Set only once Add has returned, so after an earlier throw the destructor does not try to
  // remove the entry.
  m_patchesRegistered = true;
  return patches;
}

}  // namespace NTZR
