/*
 * Copies an island's UVWs out and writes them back, with one change notice after the last vertex.
 */
#include "mesh/islanduvws.h"

#include <cstdint>

#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"

namespace NTZR {

std::vector<CVector3> SaveUVWs(const CSubMesh& island) {
  std::vector<CVector3> saved(island.GetVertsNB());
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) saved[i] = island.GetVert(i).GetUVW();
  return saved;
}

void RestoreUVWs(CSubMesh& island, const std::vector<CVector3>& saved) {
  // saved is indexed directly, so it needs an entry for each current vertex.
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) island.GetVert(i).SetUVW(saved[i]);
  island.OnUVChanged();
}

}  // namespace NTZR
