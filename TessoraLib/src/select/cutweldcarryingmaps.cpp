#include "select/cutweldcarryingmaps.h"

#include "mesh/cmultimeshuv.h"
#include "mesh/ndatamap.h"
#include "value/cprogress.h"
#include "value/cref.h"

namespace NTZR {

void CutOrWeldCarryingMaps(CMultiMeshUV& mesh, const std::vector<std::uint32_t>& edges, bool cut,
                           bool fillHoles) {
  NDataMap::MoveAllToMesh(mesh);
  const CRef savedVertexMaps = NDataMap::ConvertVertexMapsToPolyNodeMaps(mesh);
  // The change's own progress is of no interest to the pipeline.
  CProgress detached;
  mesh.CutOrWeld(detached, edges, cut, fillHoles);
  NDataMap::ConvertPolyNodeMapsToVertexMaps(mesh, savedVertexMaps);
  NDataMap::MoveAllToIslands(mesh);
}

}  // namespace NTZR
