/*
 * Turns chosen quads of an island into straight rectangular grids placed over their present UVs.
 * LayOutQuadGrids marks the wanted quads as pending, and WalkPatches consumes those marks while it
 * spreads from quad to quad, giving each one a row, a column and an orientation. PlaceCorners then
 * averages the sizes per row and column and yields one grid point per vertex. That grid is fitted
 * to the old UVs, turned upright if the mode asks for it, and appended to the result. Vertices are
 * keyed by mesh-wide id until the last step, which converts them to island sub-ids.
 */
#include "pack/nquadgrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numbers>
#include <unordered_map>
#include <utility>

#include "geometry/ngeomtools_hull.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "value/cex.h"
#include "value/ctransform2.h"

namespace NTZR::NQuadGrid {

namespace {

// One quad of a patch. Side Start faces the row below, Start + 1 the next
// column, Start + 2 the row above and Start + 3 the previous column.
struct SCell {
  int Start = 0;
  int Column = 0;
  int Row = 0;
  double Width = 0.0;
  double Height = 0.0;
  std::uint32_t Polygon = kNoID;
};

// Cells keyed by (row, column): the iteration order is row by row, column by
// column, and only occupied cells take memory.
using CPatch = std::map<std::pair<int, int>, SCell>;

// The remainder lets callers pass Start + 1 to Start + 3 unreduced: with Start 3, side 5 means
// side 1. The side must not be negative.
CVector3 SideMidpoint(const CPolyUV& quad, int side) {
  const CVector3& a = quad.GetVert(static_cast<std::uint32_t>(side % 4)).GetXYZ();
  const CVector3& b = quad.GetVert(static_cast<std::uint32_t>((side + 1) % 4)).GetXYZ();
  return (a + b) * 0.5;
}

double SideLength(const CPolyUV& quad, int side) {
  const CVector3& a = quad.GetVert(static_cast<std::uint32_t>(side % 4)).GetXYZ();
  const CVector3& b = quad.GetVert(static_cast<std::uint32_t>((side + 1) % 4)).GetXYZ();
  return a.Distance(b);
}

// The % operator keeps the sign of its left operand, so -1 % 4 is -1; adding 4 and reducing again
// gives 3, a valid side index.
int Modulo4(int value) { return ((value % 4) + 4) % 4; }

// Depth-first walk of the pending quads into patches, in the order they are
// started. pending[p] is true while polygon sub-id p waits to be placed.
std::vector<CPatch> WalkPatches(const CSubMesh& island, std::vector<bool>& pending) {
  std::vector<CPatch> patches;
  std::vector<SCell> stack;
  // Only moves forward: a pending mark is cleared during the walk and never set again, so quads
  // already passed need no second look.
  std::uint32_t nextSeed = 0;
  const auto polygonsNB = static_cast<std::uint32_t>(pending.size());
  for (;;) {
    if (stack.empty()) {
      while (nextSeed < polygonsNB && !pending[nextSeed]) ++nextSeed;
      if (nextSeed == polygonsNB) break;
      const CPolyUV& seed = island.GetPoly(nextSeed);
      SCell cell;
      // The seed keeps Start 0, so sides 0 and 2 run along the row and sides 1 and 3 along the
      // column. It is measured by mean side lengths, later cells by the distance between opposite
      // side midpoints; the two agree on a parallelogram.
      cell.Width = 0.5 * (SideLength(seed, 0) + SideLength(seed, 2));
      cell.Height = 0.5 * (SideLength(seed, 1) + SideLength(seed, 3));
      cell.Polygon = nextSeed;
      pending[nextSeed] = false;
      stack.push_back(cell);
      patches.emplace_back();
    }
    const SCell cell = stack.back();
    stack.pop_back();
    pending[cell.Polygon] = false;
    patches.back()[{cell.Row, cell.Column}] = cell;

    const CPolyUV& quad = island.GetPoly(cell.Polygon);
    const std::uint32_t quadGlob = quad.GetID();
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t neighbourGlob = quad.GetNeighbourPolyID(static_cast<std::uint32_t>(k));
      if (neighbourGlob == kNoID) continue;
      const std::uint32_t neighbourSub = island.GetPolySubID(neighbourGlob);
      // Passes over polygons that were not listed, are not quads or already have a cell, since
      // none of these is pending. The range test must come first, because it guards the index into
      // pending.
      if (neighbourSub >= polygonsNB || !pending[neighbourSub]) continue;

      // The side number relative to Start: 0 leads to the row below, 1 to the next column, 2 to
      // the row above and 3 to the previous column.
      const int direction = Modulo4(k - cell.Start);
      const CPolyUV& neighbour = island.GetPoly(neighbourSub);
      // Finds the side of the neighbour that leads back to this quad; its orientation cannot be
      // derived without it.
      int back = -1;
      for (int e = 0; e < 4 && back < 0; ++e) {
        if (neighbour.GetNeighbourPolyID(static_cast<std::uint32_t>(e)) == quadGlob) back = e;
      }
      if (back < 0) NTZR_THROW_CODE_EX("Polygons are not connected");

      SCell next;
      // The neighbour's side back must face the opposite way to side k. With Start 0, k 1 (next
      // column) and back 2, this gives 0 + 2 - 1 + 2 = 3, so side 2 is Start + 3 and faces the
      // previous column, as it should.
      next.Start = Modulo4(cell.Start + back - k + 2);
      next.Column = cell.Column + (direction == 1 ? 1 : (direction == 3 ? -1 : 0));
      next.Row = cell.Row + (direction == 2 ? 1 : (direction == 0 ? -1 : 0));
      next.Height =
          SideMidpoint(neighbour, next.Start).Distance(SideMidpoint(neighbour, next.Start + 2));
      next.Width =
          SideMidpoint(neighbour, next.Start + 1).Distance(SideMidpoint(neighbour, next.Start + 3));
      next.Polygon = neighbourSub;
      // Cleared on pushing, not on popping, so that another quad next to the same neighbour cannot
      // push it a second time.
      pending[neighbourSub] = false;
      stack.push_back(next);
    }
  }
  return patches;
}

// Where a run of rows (or columns) begins and how far it reaches: the mean
// extent of its occupied cells. A row with no cell between two occupied ones
// has extent 0, so the boundaries are prefix sums over the occupied keys.
struct SBand {
  double Sum = 0.0;
  int Count = 0;
  double Begin = 0.0;
  double Mean() const { return Count > 0 ? Sum / Count : 0.0; }
};

// Relies on the map's ascending keys. Rows -1, 0 and 2 with means 2, 3 and 1 begin at 0, 2 and 5:
// the lowest key starts at 0 even when it is negative. All cells must be summed before this runs.
void AccumulateBegins(std::map<int, SBand>& bands) {
  double position = 0.0;
  for (auto& [key, band] : bands) {
    band.Begin = position;
    position += band.Mean();
  }
}

// The grid position of every corner of the patch, keyed by mesh-wide vertex
// id (the last cell to place a vertex wins).
std::map<std::uint32_t, CVector2> PlaceCorners(const CSubMesh& island, const CPatch& patch) {
  std::map<int, SBand> rows;
  std::map<int, SBand> columns;
  for (const auto& [key, cell] : patch) {
    SBand& row = rows[cell.Row];
    row.Sum += cell.Height;
    ++row.Count;
    SBand& column = columns[cell.Column];
    column.Sum += cell.Width;
    ++column.Count;
  }
  AccumulateBegins(rows);
  AccumulateBegins(columns);

  std::map<std::uint32_t, CVector2> placed;
  for (const auto& [key, cell] : patch) {
    const SBand& row = rows.at(cell.Row);
    const SBand& column = columns.at(cell.Column);
    const double x0 = column.Begin;
    // This equals the Begin of the next occupied column, so quads side by side agree on the
    // position of the corners they share.
    const double x1 = column.Begin + column.Mean();
    const double y0 = row.Begin;
    const double y1 = row.Begin + row.Mean();
    const CPolyUV& quad = island.GetPoly(cell.Polygon);
    const std::array<CVector2, 4> corners = {CVector2(x0, y0), CVector2(x1, y0), CVector2(x1, y1),
                                             CVector2(x0, y1)};
    for (int c = 0; c < 4; ++c) {
      // Corner 0 of the cell belongs to the quad's vertex number Start. With Start 3, the corners
      // (x0, y0), (x1, y0), (x1, y1) and (x0, y1) go to vertices 3, 0, 1 and 2.
      placed[quad.GetVertID(static_cast<std::uint32_t>(Modulo4(cell.Start + c)))] = corners[c];
    }
  }
  return placed;
}

struct SPlaneBox {
  // The limits start inverted, so the first point extended sets all four.
  double XMin = std::numeric_limits<double>::max();
  double XMax = -std::numeric_limits<double>::max();
  double YMin = std::numeric_limits<double>::max();
  double YMax = -std::numeric_limits<double>::max();
  void Extend(const CVector2& p) {
    XMin = std::min(XMin, p.x);
    XMax = std::max(XMax, p.x);
    YMin = std::min(YMin, p.y);
    YMax = std::max(YMax, p.y);
  }
  CVector2 Centre() const { return {(XMin + XMax) / 2.0, (YMin + YMax) / 2.0}; }
};

// The angle among the candidates that lies nearest to angle (the earlier on
// a tie).
double NearestCandidate(double angle, const std::vector<double>& candidates) {
  // Needs at least one candidate. Differences are plain numbers, not taken round the circle, which
  // is why the caller lists both -pi and pi: an angle of 3.0 goes to pi, and -3.0 to -pi.
  double best = candidates.front();
  for (const double candidate : candidates) {
    if (std::abs(candidate - angle) < std::abs(best - angle)) best = candidate;
  }
  return best;
}

}  // namespace

std::vector<SGridVertex> LayOutQuadGrids(const CSubMesh& island,
                                         const std::vector<unsigned>& polygons,
                                         const std::string& mode) {
  std::vector<SGridVertex> result;
  if (polygons.empty()) return result;

  std::vector<bool> pending(island.GetPolysNB(), false);
  for (const unsigned p : polygons) {
    if (p < pending.size() && island.GetPoly(p).GetEdgesNB() == 4) pending[p] = true;
  }
  const std::vector<CPatch> patches = WalkPatches(island, pending);

  const CMultiMeshUV& mesh = island.GetMultiMesh();
  const bool horizontalize = mode == "Horizontalize";
  const bool verticalize = mode == "Verticalize";
  for (const CPatch& patch : patches) {
    const std::map<std::uint32_t, CVector2> placed = PlaceCorners(island, patch);
    std::vector<CVector2> grid;
    std::vector<CVector2> current;
    grid.reserve(placed.size());
    current.reserve(placed.size());
    SPlaneBox gridBox;
    // Fills grid and current in step, in ascending vertex id; the fit pairs them by index.
    for (const auto& [vertex, position] : placed) {
      grid.push_back(position);
      current.push_back(mesh.GetVert(vertex).GetUVW().GetXY());
      gridBox.Extend(position);
    }

    const NGeomTools::SSimilarity2D fit = NGeomTools::ComputeSimilarity2D(grid, current);
    // One scale serves both axes, so the fit keeps the proportions of the grid.
    const CTransform2 toLayout(fit.Scale, fit.Scale, fit.Angle, CVector2(0.0, 0.0),
                               fit.Translation);
    SPlaneBox fittedBox;
    for (CVector2& position : grid) {
      position = toLayout.Apply(position);
      fittedBox.Extend(position);
    }

    if (horizontalize || verticalize) {
      constexpr double pi = std::numbers::pi;
      // Measured before the fit, while the box still lies along the grid's own axes. A square
      // patch counts as not wide.
      const bool wide = gridBox.XMax - gridBox.XMin > gridBox.YMax - gridBox.YMin;
      // True when the long side already runs along the wanted axis at angle 0. A 6 by 2 grid
      // fitted at 0.3 is turned by -0.3 to reach 0 under "Horizontalize", and by about 1.27 to
      // reach pi / 2 under "Verticalize".
      const bool keepAxes = horizontalize == wide;
      const double target = keepAxes ? NearestCandidate(fit.Angle, {-pi, 0.0, pi})
                                     : NearestCandidate(fit.Angle, {-pi / 2.0, pi / 2.0});
      const CRot2 turn(target - fit.Angle, fittedBox.Centre());
      for (CVector2& position : grid) position = turn.Apply(position);
    }

    std::size_t i = 0;
    // Walks placed in the same order that filled grid, so i matches each vertex to its moved
    // position. A vertex on two patches gets an entry from each.
    for (const auto& [vertex, position] : placed) {
      result.push_back({island.GetVertSubID(vertex), grid[i++]});
    }
  }
  return result;
}

}  // namespace NTZR::NQuadGrid
