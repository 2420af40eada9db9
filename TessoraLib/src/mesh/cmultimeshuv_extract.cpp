#include "mesh/cmultimeshuv.h"

#include "mesh/cdatasym.h"
#include "mesh/ndatamap.h"
#include "mesh/csubmesh.h"
#include "value/cex.h"

namespace NTZR {

namespace {

// The same bits for vertices, edges and triangles.
constexpr std::uint32_t kVisibleSelected =
    CVertexUV::PROPERTY_VISIBLE | CVertexUV::PROPERTY_SELECTED;

// Whether the polygon's elements of kind are all visible and selected.
// Polygon kind is refused; the other kinds take every polygon.
bool PassesSelectionTest(const CMultiMeshUV& mesh, const CPolyUV& poly, PRIMTYPES kind) {
  switch (kind) {
    case PRIMTYPE_VERTEX:
      for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c) {
        const std::uint32_t v = poly.GetVertID(c);
        if (v == kNoID ||
            (mesh.GetVert(v).GetProperties() & kVisibleSelected) != kVisibleSelected) {
          return false;
        }
      }
      return true;
    case PRIMTYPE_EDGE:
      for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c) {
        if (!mesh.GetEdge(poly.GetEdgeID(c)).HasProperty(kVisibleSelected)) return false;
      }
      return true;
    case PRIMTYPE_TRIANGLE: {
      const CMVector<4, std::uint32_t> tris = poly.GetTriIDs();
      for (std::uint32_t k = 0; k < tris.size(); ++k) {
        const std::uint32_t t = tris[k];
        if (t == kNoID || !mesh.GetTri(t).HasProperty(kVisibleSelected)) return false;
      }
      return true;
    }
    case PRIMTYPE_POLYGON:
      NTZR_THROW_CODE_EX("Polygons type are not allowed for this task");
    default:
      return true;
  }
}

}  // namespace

CRef CMultiMeshUV::ExtractMultiMesh(CProgress& progress, PRIMTYPES kind, bool filterSelected,
                                    bool filterVisible, CREATE_MODES mode,
                                    const std::vector<std::string>& mapNames) {
  // A copy: reading the symmetry map of the new mesh later must not disturb
  // the one the island types were computed from.
  const std::vector<int> symMap = dynamic_cast<const CDataSym&>(*Get("DataSym")).GetSymMap();
  std::vector<std::uint32_t> islands;
  GetIslandIDs(islands, filterSelected, filterVisible, true);

  std::vector<int> polys;
  std::vector<int> symTypes;
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = GetIsland(i);
    const int symType = CDataSym::GetSymType(symMap, island);
    const bool half = (mode & CREATE_SYM_HALF) != 0 && (symType == 2 || symType == 3);
    for (std::uint32_t j = 0; j < island.GetPolysNB(); ++j) {
      const CPolyUV& poly = island.GetPoly(j);
      if (poly.HasProperty(CPolyUV::PROPERTY_FILLIN) && (mode & CREATE_WITH_FILLIN) == 0) continue;
      if (half && !poly.GetTri(0).HasProperty(CTriUV::PROPERTY_SYM_POSITIVE)) continue;
      if (!PassesSelectionTest(*this, poly, kind)) continue;
      polys.push_back(static_cast<int>(poly.GetID()));
      symTypes.push_back(symType);
    }
  }

  std::vector<CMVector<4, std::uint32_t>> cornerLists;
  std::vector<std::uint32_t> triangulation;
  cornerLists.reserve(polys.size());
  for (const int p : polys) {
    const CPolyUV& poly = GetPoly(static_cast<std::uint32_t>(p));
    CMVector<4, std::uint32_t> corners;
    for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c) corners.Append(poly.GetVertID(c));
    cornerLists.push_back(corners);
    const CMVector<4, std::uint32_t> tris = poly.GetTriIDs();
    for (std::uint32_t k = 0; k < tris.size(); ++k) {
      const CTriUV& tri = GetTri(tris[k]);
      for (std::uint32_t c = 0; c < 3; ++c) triangulation.push_back(tri.GetVertID(c));
    }
  }

  // New ids in the order the triangulation meets the source vertices; the
  // new mesh keeps apart what the source keeps apart (both sides of a seam).
  std::vector<std::uint32_t> newIDs(GetVertsNB(), kNoID);
  std::vector<std::uint32_t> sourceIDs;
  auto renumber = [&](std::uint32_t& v) {
    if (newIDs[v] == kNoID) {
      newIDs[v] = static_cast<std::uint32_t>(sourceIDs.size());
      sourceIDs.push_back(v);
    }
    v = newIDs[v];
  };
  for (std::uint32_t& v : triangulation) renumber(v);
  for (CMVector<4, std::uint32_t>& corners : cornerLists) {
    for (std::uint32_t c = 0; c < corners.size(); ++c) renumber(corners[c]);
  }

  std::vector<CVector3> positions;
  positions.reserve(sourceIDs.size());
  for (const std::uint32_t v : sourceIDs) positions.push_back(GetVert(v).GetUVW());

  CRef result(new CMultiMeshUV(this));
  auto& extracted = static_cast<CMultiMeshUV&>(*result);
  extracted.BuildFromTriangulatedPolygons(progress, positions, cornerLists, triangulation,
                                          (mode & CREATE_FILL_HOLES) != 0);
  // The build nudged degenerate triangles in UV space; XYZ come back from the
  // source, the nudge flags stay.
  for (std::uint32_t v = 0; v < sourceIDs.size(); ++v) {
    extracted.GetVert(v).SetXYZ(GetVert(sourceIDs[v]).GetXYZ());
  }

  Refresh();
  *extracted.GetNodeForWrite("SymPlane") = *Get("SymPlane");
  extracted.GetIntsRefByPath("CreationInfo.PolyIDToParentPolyIDs") = polys;
  extracted.GetIntsRefByPath("CreationInfo.SymTypeByPoly") = symTypes;
  extracted.GetIntRefByPath("CreationInfo.Mode") = static_cast<int>(mode);
  dynamic_cast<CDataSym&>(*extracted.GetNodeForWrite("DataSym")).UpdateSymFlags();
  for (const std::string& name : mapNames) NDataMap::Copy(*this, extracted, polys, name);
  return result;
}

}  // namespace NTZR
