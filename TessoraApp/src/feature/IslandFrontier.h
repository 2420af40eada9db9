#pragma once

#include <vector>

namespace NTZR {
class CSubMesh;
}

// Appends to points one line per frontier edge of the island (flags holding
// NTZR::CEdgeUV::FRONTIER_MASK: its borders and the rims of its filled
// holes), each line the UVW positions of its two ends as six floats. The
// lines come in no set order or direction. Reads the mesh records only,
// never the value tree, so threads may outline different islands at once.
void AddFrontierLines(const NTZR::CSubMesh& island, std::vector<float>& points);
