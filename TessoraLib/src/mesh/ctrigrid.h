#pragma once

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "value/cbox2d.h"
#include "value/cvector2.h"

// Finding triangles that overlap other triangles in UV (or in the x-y
// projection of XYZ): a uniform grid of cells bins the triangles by their
// bounding boxes, so that each triangle is tested only against the triangles
// of the cells its box covers. Used for the island's "OverlappedTriIDs", the
// selection of overlapping triangles and the seam pipeline's overlap state.

namespace NTZR {

class CMultiMeshUV;
class CSubMesh;
class CTriUV;

namespace NGeomTools {

// A grid of nx x ny cells over a box, each cell a list of ids. Cell (i, j)
// covers [xmin + i w, xmin + (i + 1) w) x [ymin + j h, ...) with w = width / nx,
// h = height / ny; a box's cell range runs from the cell of its minimum corner
// to the cell of its maximum corner. Positions outside the grid (a point on
// the box's maximum edge included) share one outside list, so ids binned
// there are found by every query that leaves the grid too.
//
// A grid box without width or height has no cells that a coordinate can be
// divided into: everything then lands in the outside list, and queries answer
// every id (slow but complete).
class CTriGrid {
 public:
  CTriGrid(std::uint32_t nx, std::uint32_t ny, const CBox2D& box);

  // Appends id to every cell of box's range (and to the outside list once per
  // outside position of the range).
  void Insert(const CBox2D& box, std::uint32_t id);
  // Clears ids, then adds every id binned in the cells of box's range (and the
  // outside list when the range leaves the grid).
  void Query(const CBox2D& box, std::unordered_set<std::uint32_t>& ids) const;
  // The same ids into a list, each once, ascending; the list's storage is
  // reused, so a caller querying in a loop allocates nothing per query.
  void Query(const CBox2D& box, std::vector<std::uint32_t>& ids) const;

 private:
  // Cell position of coordinate value along an axis of `count` cells starting
  // at `min` with extent `size`. Positions before the grid become -1 and
  // after it `count`, so that a far-off (or non-finite) box costs one outside
  // position rather than millions.
  static std::int64_t CellPosition(double value, double min, double size, std::uint32_t count);

  template <class Visit>
  void ForEachCell(const CBox2D& box, Visit visit) const;
  // visit(list) for the list of every cell of box's range, then for the
  // outside list once when the range leaves the grid.
  template <class Visit>
  void ForEachQueriedList(const CBox2D& box, Visit visit) const;

  std::uint32_t m_nx;
  std::uint32_t m_ny;
  CBox2D m_box;
  std::vector<std::vector<std::uint32_t>> m_cells;  // cell (i, j) at i + j nx
  std::vector<std::uint32_t> m_outside;
};

// Whether triangles p and q overlap: an edge of one crosses an edge of the
// other properly, or a corner of one lies inside the other, its edges
// included but its corners excluded. So triangles that only share an edge or
// a corner do not overlap, while a corner resting on the other's edge does,
// and so do two triangles of non-zero area on the same three corners.
bool TrianglesOverlap2D(const std::array<CVector2, 3>& p, const std::array<CVector2, 3>& q);

// The same for two triangles of a mesh, with the first two coordinates of
// their corners' XYZ (in3D) or UVW.
bool TrisOverlap(const CTriUV& p, const CTriUV& q, bool in3D);

// The finders build a cellsPerSide x cellsPerSide grid over the "BBox3D"
// (in3D) or "BBoxUV" value of the island or mesh, bin every candidate
// triangle under the box of its corners, and put a candidate's id into the
// result when some other binned triangle that passes the finder's rule
// overlaps it. cellsPerSide must be at least 1. With 4096 candidates or more
// the search runs on every processor (the result does not depend on it).

// Global polygon ids of the island's triangles that overlap a triangle of
// another polygon of the island.
std::unordered_set<std::uint32_t> FindOverlappingPolys(const CSubMesh& island, bool in3D,
                                                       std::uint32_t cellsPerSide);

// Global triangle ids of the island's triangles that overlap another of its
// triangles (of the same polygon or not). The island's "OverlappedTriIDs".
std::unordered_set<std::uint32_t> FindOverlappedTris(const CSubMesh& island, bool in3D,
                                                     std::uint32_t cellsPerSide);

// Whether any two of the triangles overlap (TrianglesOverlap2D), over a grid
// of cellsPerSide x cellsPerSide cells around them all.
bool AnyTrianglesOverlap2D(const std::vector<std::array<CVector2, 3>>& triangles,
                           std::uint32_t cellsPerSide);

// Triangle ids of the mesh's visible, non-fill-in triangles of its visible
// islands (with selectedOnly, of its visible selected islands, or of all
// visible islands when none is selected) that overlap another such triangle.
std::unordered_set<std::uint32_t> FindOverlappedMeshTris(const CMultiMeshUV& mesh, bool in3D,
                                                         std::uint32_t cellsPerSide,
                                                         bool selectedOnly);

}  // namespace NGeomTools
}  // namespace NTZR
