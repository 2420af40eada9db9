/*
 * Finds out whether, and which, elements of a kind are both visible and selected in a mesh. The
 * yes/no test gets the ids of the visible islands and scans each island's own vertices, edges or
 * triangles until one matches, while the list of ids comes from a single call to the mesh.
 */
#include "panellogic/ElementSelection.h"

#include <cstdint>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"

namespace {

// Elements of every kind flag visibility and selection with the same bits.
constexpr std::uint32_t kVisibleSelected =
    NTZR::CEdgeUV::PROPERTY_VISIBLE | NTZR::CEdgeUV::PROPERTY_SELECTED;

template <class ELEMENT_AT>
bool HasFlaggedElement(std::uint32_t count, ELEMENT_AT elementAt) {
  for (std::uint32_t sub = 0; sub < count; ++sub) {
    // Both bits must be set: a selected but hidden element has only one of them, so the masked
    // value differs and the scan goes on.
    if ((elementAt(sub).GetProperties() & kVisibleSelected) == kVisibleSelected) return true;
  }
  return false;
}

bool IslandHasSelected(const NTZR::CSubMesh& island, NTZR::PRIMTYPES kind) {
  switch (kind) {
    case NTZR::PRIMTYPE_VERTEX:
      return HasFlaggedElement(
          island.GetVertsNB(), [&](std::uint32_t sub) -> const auto& {
            // The explicit reference return type matters: with a plain deduced one the lambda
            // would copy every element it tests.
            return island.GetVert(sub);
          });
    case NTZR::PRIMTYPE_EDGE:
      return HasFlaggedElement(
          island.GetEdgesNB(), [&](std::uint32_t sub) -> const auto& {
            return island.GetEdge(sub);
          });
    case NTZR::PRIMTYPE_TRIANGLE:
      return HasFlaggedElement(
          island.GetTrisNB(), [&](std::uint32_t sub) -> const auto& { return island.GetTri(sub); });
    default:
      return false;
  }
}

}  // namespace

bool HasVisibleSelectedElements(const NTZR::CMultiMeshUV& mesh, NTZR::PRIMTYPES kind) {
  // Islands must be answered here, since IslandHasSelected handles only vertices, edges and
  // triangles and returns false for them.
  if (kind == NTZR::PRIMTYPE_ISLAND) return mesh.HasVisibleSelectedIslands();
  std::vector<std::uint32_t> visibleIslands;
  mesh.GetIslandIDs(visibleIslands, false, true, true);
  for (const std::uint32_t i : visibleIslands) {
    if (IslandHasSelected(mesh.GetIsland(i), kind)) return true;
  }
  return false;
}

std::vector<std::uint32_t> GetVisibleSelectedElements(const NTZR::CMultiMeshUV& mesh,
                                                      NTZR::PRIMTYPES kind) {
  std::vector<std::uint32_t> ids;
  // Islands count by their own selection; elements by theirs, in any visible
  // island, and never every island when none is selected.
  mesh.GetPrimIDs(ids, kind, kind == NTZR::PRIMTYPE_ISLAND, true, false);
  return ids;
}
