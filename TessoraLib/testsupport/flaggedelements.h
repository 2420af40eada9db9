#pragma once

// The ids of document elements that carry a flag, for checks of what a
// selection or another flag-writing task left behind.
#include <cstdint>
#include <vector>

#include "mesh/cmultimeshuv.h"

namespace NTZRTest {

// Ascending ids of the edges with every bit of mask set.
std::vector<std::uint32_t> EdgesWith(const NTZR::CMultiMeshUV& mesh, std::uint32_t mask);
// Ascending ids of the selected edges.
std::vector<std::uint32_t> SelectedEdges(const NTZR::CMultiMeshUV& mesh);
// Ascending ids of the selected vertices.
std::vector<std::uint32_t> SelectedVerts(const NTZR::CMultiMeshUV& mesh);
// Ascending ids of the selected polygons.
std::vector<std::uint32_t> SelectedPolys(const NTZR::CMultiMeshUV& mesh);
// Ascending indices of the selected islands.
std::vector<std::uint32_t> SelectedIslands(const NTZR::CMultiMeshUV& mesh);

}  // namespace NTZRTest
