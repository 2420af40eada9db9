#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "value/cvector2.h"

namespace NTZR {

class CSubMesh;

// Lays patches of quads out as regular rectangular grids in UV: the quad-grid
// straightening of the move task.
namespace NQuadGrid {

// One placed vertex: its sub-id in the island and its new UV position.
struct SGridVertex {
  std::uint32_t SubVertID = 0;
  CVector2 UV;
};

// Walks the listed polygons of island (island sub-ids; duplicates and
// non-quads are allowed and ignored) through their shared sides, depth
// first, into patches of quads; the seed of each patch is the pending quad
// with the lowest sub-id. Every quad gets an integer column and row and the
// side that faces the row below. Columns are as wide as the mean 3D width
// of their quads and rows as high as the mean 3D height of theirs; every
// corner goes onto the grid lines, and the grid of each patch is then fitted
// onto the patch's current UVs by the least-squares similarity. With mode
// "Horizontalize" (resp. "Verticalize") the fitted grid is turned about the
// centre of its box onto the nearest angle that puts its long side
// horizontal (resp. vertical); any other mode keeps the fitted grid.
//
// Returns, patch after patch in the order the patches were started, one
// entry per placed vertex in ascending mesh-wide id order. Only the
// occupied cells are stored (rows and columns are sparse maps), so time is
// O(n log n) and memory O(n) in the listed quads, whatever shape the patch
// has.
//
// Throws CCodeEx "Polygons are not connected" when a neighbouring quad does
// not list the current quad among its own neighbours; nothing is returned
// then. Listed sub-ids must be polygons of the island (not checked).
//
// Reads the island only; runs on the library worker.
std::vector<SGridVertex> LayOutQuadGrids(const CSubMesh& island,
                                         const std::vector<unsigned>& polygons,
                                         const std::string& mode);

}  // namespace NQuadGrid
}  // namespace NTZR
