#pragma once

#include <cstdint>
#include <vector>

namespace NTZR {

class CMultiMeshUV;

// CMultiMeshUV::CutOrWeld of edges (global ids; cut or weld, fillHoles for
// the island rebuild) with the data maps carried across: every map moves to
// the mesh, the vertex maps are kept per polygon corner (corners keep their
// polygon and order through the change, vertices do not), and after the
// change the vertex maps are rebuilt from the corners and every map moves
// back into the islands. Throws what CutOrWeld and the maps throw.
//
// Threads: runs on the library worker.
void CutOrWeldCarryingMaps(CMultiMeshUV& mesh, const std::vector<std::uint32_t>& edges, bool cut,
                           bool fillHoles);

}  // namespace NTZR
