/*
 * Collects the ids of mesh elements whose flags match, with one linear scan per call from index 0
 * upward, which is what makes the results ascending. Edges, polygons and islands are asked through
 * HasProperty, while vertices are tested on their raw property word. Nothing is cached, so a list
 * describes the mesh at the time of the call.
 */
#include "testsupport/flaggedelements.h"

#include "mesh/cedgeuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"

namespace NTZRTest {

std::vector<std::uint32_t> EdgesWith(const NTZR::CMultiMeshUV& mesh, std::uint32_t mask) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    if (mesh.GetEdge(e).HasProperty(mask)) out.push_back(e);
  }
  return out;
}

std::vector<std::uint32_t> SelectedEdges(const NTZR::CMultiMeshUV& mesh) {
  return EdgesWith(mesh, NTZR::CEdgeUV::PROPERTY_SELECTED);
}

std::vector<std::uint32_t> SelectedVerts(const NTZR::CMultiMeshUV& mesh) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    // Masking leaves only the selection bit, so other flags on the vertex don't matter.
    if ((mesh.GetVert(v).GetProperties() & NTZR::CVertexUV::PROPERTY_SELECTED) != 0) {
      out.push_back(v);
    }
  }
  return out;
}

std::vector<std::uint32_t> SelectedPolys(const NTZR::CMultiMeshUV& mesh) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    if (mesh.GetPoly(p).HasProperty(NTZR::CPolyUV::PROPERTY_SELECTED)) out.push_back(p);
  }
  return out;
}

std::vector<std::uint32_t> SelectedIslands(const NTZR::CMultiMeshUV& mesh) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    if (mesh.GetIsland(i).HasProperty(NTZR::CSubMesh::PROPERTY_SELECTED)) out.push_back(i);
  }
  return out;
}

}  // namespace NTZRTest
