#include "mesh/ctrigrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "geometry/ngeomtools_segments.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "value/cbox3d.h"

namespace NTZR::NGeomTools {

namespace {

// Below this many candidates the search stays on one thread.
constexpr std::int64_t kParallelCandidates = 4096;

std::array<CVector2, 3> TriCorners2D(const CTriUV& tri, bool in3D) {
  return {tri.GetVert(0).GetCoord(in3D).GetXY(), tri.GetVert(1).GetCoord(in3D).GetXY(),
          tri.GetVert(2).GetCoord(in3D).GetXY()};
}

bool SameCorner(const CVector2& a, const CVector2& b) { return a.x == b.x && a.y == b.y; }

// Every corner of p is a corner of q and the other way round.
bool SameCorners(const std::array<CVector2, 3>& p, const std::array<CVector2, 3>& q) {
  const auto covers = [](const std::array<CVector2, 3>& a, const std::array<CVector2, 3>& b) {
    for (const CVector2& corner : a) {
      if (!SameCorner(corner, b[0]) && !SameCorner(corner, b[1]) && !SameCorner(corner, b[2])) {
        return false;
      }
    }
    return true;
  };
  return covers(p, q) && covers(q, p);
}

bool HasArea(const std::array<CVector2, 3>& t) {
  return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x) != 0.0;
}

CBox2D BoxOf(const std::array<CVector2, 3>& corners) {
  CBox2D box;
  for (const CVector2& corner : corners) box.Extend(corner);
  return box;
}

// The grid box of an island or mesh: the x and y bounds of its "BBox3D" or
// "BBoxUV" value.
CBox2D GridBox(const CVal& owner, bool in3D) {
  return owner.GetBox3dByPath(in3D ? "BBox3D" : "BBoxUV").GetBox2D();
}

// One candidate triangle of a finder: the id it stands for in the result, its
// record and its corners.
struct SCandidate {
  std::uint32_t resultID;
  const CTriUV* tri;
  std::array<CVector2, 3> corners;
};

// Bins every candidate, then puts a candidate's result id into the result
// when some other binned candidate accepted by `accept` overlaps it.
// Candidates are addressed in the grid by their position in `candidates`.
// `accept` and the overlap test are symmetric, so a pair found marks both of
// its candidates, and a candidate already marked needs no search of its own.
// Marks only ever go from 0 to 1: a thread that reads a mark late repeats a
// test, never misses one.
template <class Accept>
std::unordered_set<std::uint32_t> FindOverlaps(const std::vector<SCandidate>& candidates,
                                               const CBox2D& gridBox, std::uint32_t cellsPerSide,
                                               Accept accept) {
  std::unordered_set<std::uint32_t> result;
  const auto count = static_cast<std::int64_t>(candidates.size());
  if (count == 0) return result;
  CTriGrid grid(cellsPerSide, cellsPerSide, gridBox);
  std::vector<CBox2D> boxes;
  boxes.reserve(candidates.size());
  for (std::uint32_t k = 0; k < candidates.size(); ++k) {
    boxes.push_back(BoxOf(candidates[k].corners));
    grid.Insert(boxes.back(), k);
  }
  std::vector<std::atomic<unsigned char>> overlapped(candidates.size());
  const auto mark = [&](std::size_t k) { overlapped[k].store(1, std::memory_order_relaxed); };
  const auto marked = [&](std::size_t k) {
    return overlapped[k].load(std::memory_order_relaxed) != 0;
  };
#pragma omp parallel if (count >= kParallelCandidates)
  {
    std::vector<std::uint32_t> near;
#pragma omp for schedule(dynamic, 256)
    for (std::int64_t k = 0; k < count; ++k) {
      if (marked(static_cast<std::size_t>(k))) continue;
      const SCandidate& candidate = candidates[static_cast<std::size_t>(k)];
      const CBox2D& box = boxes[static_cast<std::size_t>(k)];
      grid.Query(box, near);
      for (const std::uint32_t other : near) {
        // Triangles whose boxes are apart cannot overlap. A box of a corner
        // that is not a number intersects every box, so such a triangle still
        // meets the full test.
        if (other == k || !box.Intersects(boxes[other]) || !accept(candidate, candidates[other])) {
          continue;
        }
        if (TrianglesOverlap2D(candidate.corners, candidates[other].corners)) {
          mark(static_cast<std::size_t>(k));
          mark(other);
          break;
        }
      }
    }
  }
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (marked(k)) result.insert(candidates[k].resultID);
  }
  return result;
}

std::vector<SCandidate> IslandCandidates(const CSubMesh& island, bool in3D, bool polyIDs) {
  std::vector<SCandidate> candidates;
  const std::uint32_t count = island.GetTrisNB();
  candidates.reserve(count);
  for (std::uint32_t t = 0; t < count; ++t) {
    const CTriUV& tri = island.GetTri(t);
    candidates.push_back({polyIDs ? tri.GetPolyID() : tri.GetID(), &tri, TriCorners2D(tri, in3D)});
  }
  return candidates;
}

}  // namespace

// ---- CTriGrid ----------------------------------------------------------------------

CTriGrid::CTriGrid(std::uint32_t nx, std::uint32_t ny, const CBox2D& box)
    : m_nx(nx), m_ny(ny), m_box(box), m_cells(static_cast<std::size_t>(nx) * ny) {}

std::int64_t CTriGrid::CellPosition(double value, double min, double size, std::uint32_t count) {
  const double position = std::floor(count * (value - min) / size);
  if (!(position >= 0.0)) return -1;  // before the grid, or not a number
  if (position >= count) return count;
  return static_cast<std::int64_t>(position);
}

template <class Visit>
void CTriGrid::ForEachCell(const CBox2D& box, Visit visit) const {
  const double xmin = m_box.GetXMin();
  const double ymin = m_box.GetYMin();
  const double width = m_box.GetSizeX();
  const double height = m_box.GetSizeY();
  const std::int64_t i0 = CellPosition(box.GetXMin(), xmin, width, m_nx);
  const std::int64_t i1 = CellPosition(box.GetXMax(), xmin, width, m_nx);
  const std::int64_t j0 = CellPosition(box.GetYMin(), ymin, height, m_ny);
  const std::int64_t j1 = CellPosition(box.GetYMax(), ymin, height, m_ny);
  for (std::int64_t j = j0; j <= j1; ++j) {
    for (std::int64_t i = i0; i <= i1; ++i) {
      const bool inside = i >= 0 && i < m_nx && j >= 0 && j < m_ny;
      visit(inside ? i + j * static_cast<std::int64_t>(m_nx) : -1);
    }
  }
}

void CTriGrid::Insert(const CBox2D& box, std::uint32_t id) {
  ForEachCell(box, [&](std::int64_t cell) {
    (cell >= 0 ? m_cells[static_cast<std::size_t>(cell)] : m_outside).push_back(id);
  });
}

template <class Visit>
void CTriGrid::ForEachQueriedList(const CBox2D& box, Visit visit) const {
  bool leavesGrid = false;
  ForEachCell(box, [&](std::int64_t cell) {
    if (cell < 0) {
      leavesGrid = true;
    } else {
      visit(m_cells[static_cast<std::size_t>(cell)]);
    }
  });
  // One outside list stands for every outside position: once is enough.
  if (leavesGrid) visit(m_outside);
}

void CTriGrid::Query(const CBox2D& box, std::vector<std::uint32_t>& ids) const {
  ids.clear();
  ForEachQueriedList(box, [&](const std::vector<std::uint32_t>& list) {
    ids.insert(ids.end(), list.begin(), list.end());
  });
  // A box inside one cell, the common case, gets that cell's list, already
  // ascending when ids were binned in order: checking is cheaper than sorting.
  const auto notAscending = [](std::uint32_t a, std::uint32_t b) { return a >= b; };
  if (std::adjacent_find(ids.begin(), ids.end(), notAscending) != ids.end()) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  }
}

void CTriGrid::Query(const CBox2D& box, std::unordered_set<std::uint32_t>& ids) const {
  ids.clear();
  ForEachQueriedList(
      box, [&](const std::vector<std::uint32_t>& list) { ids.insert(list.begin(), list.end()); });
}

// ---- Overlap tests -------------------------------------------------------------------

bool TrianglesOverlap2D(const std::array<CVector2, 3>& p, const std::array<CVector2, 3>& q) {
  CVector2 point;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      if (IntersectSegments2D(p[a], p[(a + 1) % 3], q[b], q[(b + 1) % 3], point) ==
          SEGMENTS_CROSS) {
        return true;
      }
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (IsPointInTriangle2D(p[0], p[1], p[2], q[c], true)) return true;
  }
  for (int c = 0; c < 3; ++c) {
    if (IsPointInTriangle2D(q[0], q[1], q[2], p[c], true)) return true;
  }
  // Two triangles on the same three corners (stacked shells, a corner folded
  // exactly onto another) cover the same area, yet neither test above sees
  // it: their edges only meet at corners and their corners are excluded.
  return SameCorners(p, q) && HasArea(p);
}

bool TrisOverlap(const CTriUV& p, const CTriUV& q, bool in3D) {
  return TrianglesOverlap2D(TriCorners2D(p, in3D), TriCorners2D(q, in3D));
}

// ---- Finders -------------------------------------------------------------------------

std::unordered_set<std::uint32_t> FindOverlappingPolys(const CSubMesh& island, bool in3D,
                                                       std::uint32_t cellsPerSide) {
  const std::vector<SCandidate> candidates = IslandCandidates(island, in3D, true);
  return FindOverlaps(candidates, GridBox(island, in3D), cellsPerSide,
                      [](const SCandidate& self, const SCandidate& other) {
                        return other.tri->GetPolyID() != self.tri->GetPolyID();
                      });
}

std::unordered_set<std::uint32_t> FindOverlappedTris(const CSubMesh& island, bool in3D,
                                                     std::uint32_t cellsPerSide) {
  const std::vector<SCandidate> candidates = IslandCandidates(island, in3D, false);
  return FindOverlaps(candidates, GridBox(island, in3D), cellsPerSide,
                      [](const SCandidate&, const SCandidate&) { return true; });
}

bool AnyTrianglesOverlap2D(const std::vector<std::array<CVector2, 3>>& triangles,
                           std::uint32_t cellsPerSide) {
  std::vector<SCandidate> candidates;
  candidates.reserve(triangles.size());
  CBox2D gridBox;
  for (std::uint32_t k = 0; k < triangles.size(); ++k) {
    candidates.push_back({k, nullptr, triangles[k]});
    gridBox.Extend(BoxOf(triangles[k]));
  }
  return !FindOverlaps(candidates, gridBox, cellsPerSide, [](const SCandidate&, const SCandidate&) {
            return true;
          }).empty();
}

std::unordered_set<std::uint32_t> FindOverlappedMeshTris(const CMultiMeshUV& mesh, bool in3D,
                                                         std::uint32_t cellsPerSide,
                                                         bool selectedOnly) {
  // The visible islands, narrowed to the selected ones when asked and some
  // visible island is selected.
  std::vector<const CSubMesh*> islands;
  std::vector<const CSubMesh*> selected;
  const std::uint32_t islandCount = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < islandCount; ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    if (!island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
    islands.push_back(&island);
    if (island.HasProperty(CSubMesh::PROPERTY_SELECTED)) selected.push_back(&island);
  }
  if (selectedOnly && !selected.empty()) islands.swap(selected);

  std::vector<SCandidate> candidates;
  for (const CSubMesh* island : islands) {
    const std::uint32_t count = island->GetTrisNB();
    for (std::uint32_t t = 0; t < count; ++t) {
      const CTriUV& tri = island->GetTri(t);
      if (!tri.HasProperty(CTriUV::PROPERTY_VISIBLE) || tri.HasProperty(CTriUV::PROPERTY_FILLIN)) {
        continue;
      }
      candidates.push_back({tri.GetID(), &tri, TriCorners2D(tri, in3D)});
    }
  }
  return FindOverlaps(candidates, GridBox(mesh, in3D), cellsPerSide,
                      [](const SCandidate&, const SCandidate&) { return true; });
}

}  // namespace NTZR::NGeomTools
