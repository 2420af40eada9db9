#include "unfold/ctaskunfold.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mesh/cdatasym.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "platform/sparsecholesky.h"
#include "platform/sparsedirectsolver.h"
#include "platform/sparsesystem.h"
#include "unfold/cabf.h"
#include "unfold/canchoredsolver.h"
#include "unfold/cisomap.h"
#include "unfold/csmatrix.h"
#include "unfold/cuvconstraints.h"
#include "unfold/foldoverfreemap.h"
#include "unfold/localflipmend.h"
#include "unfold/noptimize.h"
#include "value/cbox2d.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/cval.h"
#include "value/paramschema.h"

namespace NTZR {

namespace {

constexpr double kTiny = 1.1754943508222875e-38;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The symmetry data of the sub-mesh's document.
const CDataSym& DataSymOf(const CSubMesh& subMesh) {
  return dynamic_cast<const CDataSym&>(*subMesh.GetMultiMesh().GetNode("DataSym"));
}

// Weight of an edge of the barycentric mapping: short edges pull harder,
// but no harder than an edge of shortestLength. A scan's coincident vertices
// give edges of length 0, whose weights of 1e38 next to ordinary ones leave
// a system that the solver "solves" to positions of 1e16.
double EdgeWeight(double length, double shortestLength) {
  return 1.0 / std::max(length, shortestLength);
}

// The shortest edge length the mapping's weights tell apart: a hundredth of
// the island's mean 3D edge length. A broken scan's nearly coincident
// vertices, weighed up to a millionfold, drew their triangles into slivers
// so thin that no later step could open them.
double ShortestWeightedLength(const CSubMesh& island) {
  const std::uint32_t edgesNB = island.GetEdgesNB();
  double total = 0.0;
  for (std::uint32_t e = 0; e < edgesNB; ++e) total += island.GetEdge(e).GetLength3D();
  return std::max(1e-2 * total / std::max(edgesNB, 1u), kTiny);
}

// Whether a solved convex combination map lies inside the unit circle its
// outline was put on, as every such map does: a system too ill-conditioned
// for its solver gives points far outside it instead of failing. Without a
// disk layout the island keeps its solved one, whose flips the unfold's
// bijection check reports.
bool InsideUnitCircle(const CFVector& positions) {
  constexpr double kSlack = 1e-6;
  for (std::size_t i = 0; i + 1 < positions.GetSize(); i += 2) {
    const double r2 = positions[i] * positions[i] + positions[i + 1] * positions[i + 1];
    if (!(r2 <= (1.0 + kSlack) * (1.0 + kSlack))) return false;
  }
  return true;
}

// Union-find root with path halving.
std::uint32_t FindRoot(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// Solves M x = b for two right-hand sides of one matrix. Large systems are
// factored once for both; small ones take the usual solve path twice.
int SolveTwice(CSMatrix& m, const CFVector& b0, const CFVector& b1, CFVector& x0, CFVector& x1) {
  if (m.GetColumnCount() < CSMatrix::kLargeSystemColumns) {
    const int first = m.Solve(x0, b0, false);
    if (first != kSolveSuccess) return first;
    return m.Solve(x1, b1, false);
  }
  SCompressedColumns compressed;
  compressed.rowCount = m.GetRowCount();
  compressed.columnCount = m.GetColumnCount();
  m.ToCompressedArrays(compressed.values, compressed.pointers, compressed.indices, 0);
  CSparseDirectSolver solver;
  const int factored = solver.Factor(std::move(compressed), false);
  if (factored != kSolveSuccess) return factored;
  x0.Reset(m.GetColumnCount());
  x1.Reset(m.GetColumnCount());
  const int first = solver.Solve(std::span<const double>(b0.Data(), b0.GetSize()),
                                 std::span<double>(x0.Data(), x0.GetSize()));
  if (first != kSolveSuccess) return first;
  return solver.Solve(std::span<const double>(b1.Data(), b1.GetSize()),
                      std::span<double>(x1.Data(), x1.GetSize()));
}

// The anchors' vertices with their fixed points when every anchored vertex
// is held in both coordinates (what the complex layout needs), else empty.
std::vector<std::pair<std::uint32_t, std::complex<double>>> WholeVertexAnchors(
    const std::vector<CUVConstraint>& anchors, std::uint32_t vertCount) {
  std::vector<std::complex<double>> point(vertCount);
  std::vector<std::uint32_t> held(vertCount, 0);
  for (const CUVConstraint& anchor : anchors) {
    const auto vertex = std::uint32_t(anchor.VarA) / 2;
    if (anchor.VarA % 2 == 0) {
      point[vertex].real(anchor.Value);
    } else {
      point[vertex].imag(anchor.Value);
    }
    held[vertex] |= 1u << (anchor.VarA % 2);
  }
  std::vector<std::pair<std::uint32_t, std::complex<double>>> whole;
  for (const CUVConstraint& anchor : anchors) {
    const auto vertex = std::uint32_t(anchor.VarA) / 2;
    if (held[vertex] != 3) return {};
    if (anchor.VarA % 2 == 0) whole.emplace_back(vertex, point[vertex]);
  }
  return whole;
}

// The layout's anchored least squares solved as one complex Hermitian
// system of V unknowns instead of its real form of 2V: the anchored points
// substituted, Cholesky on the rest. solution as CAnchoredSolver gives it:
// 2V coordinates, then one multiplier per anchor row (in anchors' order).
// anchors: plain anchors on whole vertices (WholeVertexAnchors not empty).
// Returns the solver's code; kSolveFailure also when the system is not
// positive definite, so that the caller may take the real form's path.
int SolveComplexLayout(const CSubMesh& subMesh, double minAngle, const CFastVector<double>& angles,
                       const std::vector<CUVConstraint>& anchors, CFVector& solution) {
  const std::uint32_t n = subMesh.GetVertsNB();
  const auto whole = WholeVertexAnchors(anchors, n);
  SCompressedColumns h;
  CABF::BuildComplexPositionSystem(subMesh, minAngle, angles, h);
  std::vector<std::complex<double>> z(n);
  std::vector<std::uint32_t> freeIndex(n, 0);
  for (const auto& [vertex, point] : whole) {
    z[vertex] = point;
    freeIndex[vertex] = kNone;
  }
  std::uint32_t freeCount = 0;
  for (std::uint32_t& index : freeIndex) {
    if (index != kNone) index = freeCount++;
  }
  const auto entry = [&](std::int32_t e) {
    return std::complex<double>(h.values[2 * std::size_t(e)], h.values[2 * std::size_t(e) + 1]);
  };

  // The free block's upper triangle, and its right-hand side -H_FA z_A.
  SCompressedColumns block;
  block.rowCount = block.columnCount = freeCount;
  block.pointers.assign(1, 0);
  for (std::uint32_t j = 0; j < n; ++j) {
    if (freeIndex[j] == kNone) continue;
    for (std::int32_t e = h.pointers[j]; e < h.pointers[j + 1]; ++e) {
      const auto row = std::uint32_t(h.indices[e]);
      if (row > j) break;
      if (freeIndex[row] == kNone) continue;
      block.indices.push_back(std::int32_t(freeIndex[row]));
      block.values.push_back(h.values[2 * std::size_t(e)]);
      block.values.push_back(h.values[2 * std::size_t(e) + 1]);
    }
    block.pointers.push_back(std::int32_t(block.indices.size()));
  }
  std::vector<double> rhs(2 * std::size_t(freeCount), 0.0);
  for (const auto& [vertex, point] : whole) {
    for (std::int32_t e = h.pointers[vertex]; e < h.pointers[vertex + 1]; ++e) {
      const std::uint32_t i = freeIndex[std::uint32_t(h.indices[e])];
      if (i == kNone) continue;
      const std::complex<double> pull = entry(e) * point;
      rhs[2 * i] -= pull.real();
      rhs[2 * i + 1] -= pull.imag();
    }
  }
  CSparseCholesky cholesky;
  int solved = cholesky.FactorComplex(block);
  std::vector<double> freePoints(rhs.size());
  if (solved == kSolveSuccess) solved = cholesky.SolveComplex(rhs, freePoints);
  if (solved != kSolveSuccess) return solved;
  for (std::uint32_t j = 0; j < n; ++j) {
    const std::uint32_t i = freeIndex[j];
    if (i != kNone) z[j] = {freePoints[2 * i], freePoints[2 * i + 1]};
  }

  solution.Reset(2 * n + std::uint32_t(anchors.size()));
  for (std::uint32_t j = 0; j < n; ++j) {
    solution[2 * j] = z[j].real();
    solution[2 * j + 1] = z[j].imag();
  }
  // The multiplier of the row holding variable a is -(N x)[a], N x being
  // H z in real and imaginary parts; row a of the Hermitian H is its
  // column a conjugated.
  for (std::size_t k = 0; k < anchors.size(); ++k) {
    const auto variable = std::uint32_t(anchors[k].VarA);
    const std::uint32_t vertex = variable / 2;
    std::complex<double> product = 0.0;
    for (std::int32_t e = h.pointers[vertex]; e < h.pointers[vertex + 1]; ++e) {
      product += std::conj(entry(e)) * z[std::uint32_t(h.indices[e])];
    }
    solution[2 * n + std::uint32_t(k)] = -(variable % 2 == 0 ? product.real() : product.imag());
  }
  return kSolveSuccess;
}

// The layout's bordered least squares in its real form (2V unknowns).
// plainAnchors: the constraints are plain anchors of a large system, which
// are then substituted (the rest is positive definite); otherwise the
// bordered system is solved as it is.
int SolveRealLayout(const CSubMesh& subMesh, double minAngle, const CFastVector<double>& angles,
                    const CUVConstraints& constraints, bool plainAnchors, CFVector& solution) {
  CSMatrix system;
  CFVector rhs;
  CABF::BuildPositionSystem(subMesh, minAngle, angles, system, rhs);
  constraints.AppendValues(rhs);
  if (plainAnchors) {
    CAnchoredSolver solver;
    const int factored = solver.Factor(system, constraints.GetConstraints());
    return factored == kSolveSuccess ? solver.Solve(rhs, solution) : factored;
  }
  constraints.AppendRows(system);
  constraints.ApplyPinsToMatrix(system);
  constraints.ApplyPinsToRhs(rhs);
  return system.Solve(solution, rhs, false);
}

namespace NUnfoldKeys = NParamSchema::NUnfold;

constexpr char kABFPositions[] = "ABFPositions";
constexpr char kMixAcheived[] = "MixAcheived";
constexpr char kAreaUV[] = "AreaUV";
constexpr char kArea3D[] = "Area3D";

CDataSym& DataSymForWrite(CSubMesh& subMesh) {
  return dynamic_cast<CDataSym&>(*subMesh.GetMultiMesh().GetNode("DataSym"));
}

// The area the layout should get: the island's UV area, or its 3D area when
// it has none yet (scaling to 0 would collapse it into a point).
double TargetArea(const CSubMesh& subMesh) {
  const double uvArea = subMesh.GetDoubleByPath(kAreaUV);
  if (uvArea > kTiny) return uvArea;
  return subMesh.GetDoubleByPath(kArea3D);
}

// positions (2n entries) scaled about the centre of their box so that their
// UV area becomes area (scaled as if of area 1 when they have none).
void ScaleToArea(const CSubMesh& subMesh, CFVector& positions, double area) {
  const std::uint32_t n = subMesh.GetVertsNB();
  double solvedArea = CIsomap::ComputeSurf(subMesh, positions);
  if (!(solvedArea > kTiny)) solvedArea = 1.0;
  const double scale = std::sqrt(area / solvedArea);
  CBox2D box;
  for (std::uint32_t i = 0; i < n; ++i)
    box.Extend(CVector2(positions[2 * i], positions[2 * i + 1]));
  const CVector2 centre = box.GetCenter();
  for (std::uint32_t i = 0; i < n; ++i) {
    positions[2 * i] = (positions[2 * i] - centre.x) * scale;
    positions[2 * i + 1] = (positions[2 * i + 1] - centre.y) * scale;
  }
}

// target replaced by the furthest blend from `from` toward it in which no
// triangle flips and no border crossing appears (the tests of testFlags).
// Returns the blend's fraction.
double BlendToward(const CSubMesh& subMesh, const CFVector& from, CFVector& target,
                   double roomSpace, int testFlags) {
  CFVector blended;
  NOptimize::CGlueGroups glue;
  const double mix =
      NOptimize::LineSearch(subMesh, blended, target, from, glue, NOptimize::COutlinePairs{},
                            std::unordered_set<std::uint32_t>{}, roomSpace, testFlags);
  target = std::move(blended);
  return mix;
}

// The disk layout blended toward the solved positions as far as no
// triangle flips and no border crossing appears: positions is scaled to
// the island's area about its box centre, disk to the same area, and
// positions becomes the furthest blend that passes. Returns its fraction.
double BlendFromDisk(const CSubMesh& subMesh, CFVector& disk, CFVector& positions, double roomSpace,
                     int testFlags) {
  const double area = TargetArea(subMesh);
  ScaleToArea(subMesh, positions, area);
  const double diskScale = std::sqrt(area / std::numbers::pi);
  for (double& value : disk) value *= diskScale;

  return BlendToward(subMesh, disk, positions, roomSpace, testFlags);
}

// The outline edge pairs at positions that touch, cross or come closer than
// the room space the line search of BlendFromDisk would use. Returns their
// count.
std::uint32_t FindOutlineContacts(const CSubMesh& subMesh, const CFVector& positions,
                                  double roomSpace, NOptimize::COutlinePairs& pairs) {
  roomSpace = std::min(roomSpace, 0.7 * NOptimize::ComputeStepLimit(subMesh, positions));
  return NOptimize::FindBorderIntersections(subMesh, positions, pairs, roomSpace);
}

// True when the line search of BlendFromDisk would take its full step, that
// is, when positions (already scaled as it scales them) meet the tests of
// testFlags: no flipped triangle, no touching outline pair at the room space
// it would use.
bool PassesFullStep(const CSubMesh& subMesh, const CFVector& positions, double roomSpace,
                    int testFlags) {
  if (testFlags & NOptimize::kTestFlips) {
    std::unordered_set<std::uint32_t> flipped;
    if (NOptimize::FindFlippedTris(subMesh, positions, flipped) > 0) return false;
  }
  if (testFlags & NOptimize::kTestOutline) {
    NOptimize::COutlinePairs pairs;
    if (FindOutlineContacts(subMesh, positions, roomSpace, pairs) > 0) return false;
  }
  return true;
}

// Below this share of its 3D area a triangle of the disk blend counts as
// squeezed; a blend without one is left as it is (the many small islands of
// a scan take the blend, and the steps would cost more than they give).
constexpr double kBlendSqueezedShare = 1e-4;
// A mended layout keeps the flattening's shape, squeezed triangles and all;
// only one left below this share about its mended folds counts as collapsed.
// Opening the merely squeezed ones of a large island costs seconds for a
// hundredth of its stretch.
constexpr double kMendCollapsedShare = 1e-6;

// The start with its triangles below spreadBelow of their 3D area opened,
// kept when it still meets the tests of testFlags: the disk blend gathers an
// island of many holes or much curvature into a few triangles at the
// middle, and a mended layout may keep some collapsed about its mended
// folds, from which the optimiser climbs out only slowly.
void SpreadStart(const CSubMesh& subMesh, const CFastVector<double>& angles, CFVector& positions,
                 double spreadBelow, double roomSpace, int testFlags) {
  // Enough to open the disk layout of an island of 50 000 triangles
  // squeezed a trillionfold (about 2 500 steps, some seconds); the steps end
  // sooner once none is left squeezed or once they stop paying.
  constexpr int kSpreadSteps = 4000;
  const double smallestBefore = MinRelativeArea(subMesh, positions);
  if (smallestBefore >= spreadBelow) return;
  CFVector spread = positions;
  if (!SpreadCollapsedLayout(subMesh, angles, spread, kSpreadSteps, 2.0 * kBlendSqueezedShare))
    return;
  // The spread moves the outline freely and may press it against itself
  // where the start did not: the start then goes as far toward the spread
  // as the tests let it, when that opens its squeezed triangles further.
  if (!PassesFullStep(subMesh, spread, roomSpace, testFlags) &&
      !(BlendToward(subMesh, positions, spread, roomSpace, testFlags) > 0.0 &&
        MinRelativeArea(subMesh, spread) > smallestBefore)) {
    return;
  }
  positions = std::move(spread);
}

// The start from the disk layout: blended toward the solved positions (as
// BlendFromDisk), then spread. An island of many holes whose solved layout
// folds far is gathered by the plain weights into triangles a trillion
// times too small, which the spread cannot open; where the start stays
// collapsed, the disk with its weights lowered by stretch starts it
// instead, when that leaves it less squeezed. The plain disk goes first:
// where its start is sound the optimiser ends lower from it. False,
// positions unchanged, without a disk layout.
bool StartFromDisk(const CSubMesh& subMesh, const CFastVector<double>& angles, CFVector& positions,
                   double roomSpace, int testFlags, double& mix) {
  const CFVector solved = positions;
  CFVector disk;
  if (!CTaskUnfold::ComputeDiskPositions(subMesh, disk)) return false;
  mix = BlendFromDisk(subMesh, disk, positions, roomSpace, testFlags);
  SpreadStart(subMesh, angles, positions, kBlendSqueezedShare, roomSpace, testFlags);
  const double smallest = MinRelativeArea(subMesh, positions);
  if (smallest >= kMendCollapsedShare || !CTaskUnfold::ComputeDiskPositions(subMesh, disk, true))
    return true;
  CFVector opened = solved;
  const double openedMix = BlendFromDisk(subMesh, disk, opened, roomSpace, testFlags);
  SpreadStart(subMesh, angles, opened, kBlendSqueezedShare, roomSpace, testFlags);
  if (MinRelativeArea(subMesh, opened) > smallest) {
    positions = std::move(opened);
    mix = openedMix;
  }
  return true;
}

// Whether coords flip a triangle of the island, hole fillers included: a
// flipped filler leaves the optimiser's scaffold and fails the unfold's
// bijection check.
bool FlipsTriangle(const CSubMesh& subMesh, const CFVector& coords) {
  std::unordered_set<std::uint32_t> flipped;
  return NOptimize::FindFlippedTris(subMesh, coords, flipped) > 0;
}

// Each of verts (sub-ids) moved share of the way to the mean of its
// triangles' centroids, that is, into the island.
void DrawTowardTheirTriangles(const CSubMesh& subMesh, CFVector& positions,
                              std::span<const std::uint32_t> verts, double share) {
  const std::uint32_t n = subMesh.GetVertsNB();
  std::vector<double> centres(2 * std::size_t(n), 0.0);
  std::vector<std::uint32_t> trisAt(n, 0);
  for (std::uint32_t t = 0; t < subMesh.GetTrisNB(); ++t) {
    const CTriUV& tri = subMesh.GetTri(t);
    std::uint32_t c[3];
    for (std::uint32_t k = 0; k < 3; ++k) c[k] = subMesh.GetVertSubID(tri.GetVertID(k));
    if (c[0] >= n || c[1] >= n || c[2] >= n) continue;
    for (std::uint32_t axis = 0; axis < 2; ++axis) {
      const double mean = (positions[2 * c[0] + axis] + positions[2 * c[1] + axis] +
                           positions[2 * c[2] + axis]) /
                          3.0;
      for (const std::uint32_t corner : c) centres[2 * corner + axis] += mean;
    }
    for (const std::uint32_t corner : c) ++trisAt[corner];
  }
  for (const std::uint32_t sub : verts) {
    if (sub >= n || trisAt[sub] == 0) continue;
    for (std::uint32_t axis = 0; axis < 2; ++axis) {
      const double centre = centres[2 * sub + axis] / trisAt[sub];
      positions[2 * sub + axis] += share * (centre - positions[2 * sub + axis]);
    }
  }
}

// The outline vertices at the ends of the outline edges in pairs.
std::vector<std::uint32_t> VertsOfOutlinePairs(const CSubMesh& subMesh,
                                               const NOptimize::COutlinePairs& pairs) {
  const std::span<const std::uint32_t> outline = subMesh.GetVertsOnOpening();
  const std::size_t count = outline.size();
  std::vector<std::uint32_t> verts;
  for (const auto& [first, second] : pairs) {
    for (const unsigned edge : {first, second}) {
      verts.push_back(outline[edge % count]);
      verts.push_back(outline[(edge + 1) % count]);
    }
  }
  std::sort(verts.begin(), verts.end());
  verts.erase(std::unique(verts.begin(), verts.end()), verts.end());
  return verts;
}

// positions with outline vertices drawn into the island, half the way to
// the mean of their triangles' centroids, in a few rounds until the outline
// no longer meets itself: a layout whose outline only lies on itself, as
// the two sides of a cut between holes do, then has its sides apart and
// keeps its shape, where the disk layout would squeeze it. Where drawing
// the whole outline flips a triangle, as it does on an island whose every
// vertex is on its outline (a planar region whose holes are joined by
// cuts), the vertices of the meeting edges alone are drawn, which leaves
// the rest as solved. False, positions unchanged, when a round of both
// flips a triangle or the last still meets itself.
bool DrawOutlineInward(const CSubMesh& subMesh, CFVector& positions, double roomSpace,
                       int testFlags) {
  constexpr double kInwardShare = 0.5;
  constexpr int kRounds = 4;
  const std::span<const std::uint32_t> outline = subMesh.GetVertsOnOpening();
  for (const bool meetingOnly : {false, true}) {
    CFVector drawn = positions;
    for (int round = 0; round < kRounds; ++round) {
      if (meetingOnly) {
        NOptimize::COutlinePairs pairs;
        FindOutlineContacts(subMesh, drawn, roomSpace, pairs);
        DrawTowardTheirTriangles(subMesh, drawn, VertsOfOutlinePairs(subMesh, pairs),
                                 kInwardShare);
      } else {
        DrawTowardTheirTriangles(subMesh, drawn, outline, kInwardShare);
      }
      if (FlipsTriangle(subMesh, drawn)) break;
      if (PassesFullStep(subMesh, drawn, roomSpace, testFlags | NOptimize::kTestOutline)) {
        positions = std::move(drawn);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

namespace {

// The graph of a disk layout: which vertices take a mean row, the hole
// loops each closed by one extra free point, and the outline's place on the
// unit circle.
struct SDiskGraph {
  std::uint32_t vertsNB = 0;
  std::vector<std::uint32_t> edgesUsed;
  std::vector<char> inside;
  std::vector<std::uint32_t> holeOf;
  std::vector<std::vector<std::uint32_t>> holeVerts;
  std::vector<CVector3> holeCentre;
  double shortest = 0.0;
  // The outline from its first vertex on the circle, and each one's point.
  std::vector<std::uint32_t> outline;
  std::vector<double> outlineU;
  std::vector<double> outlineV;

  std::uint32_t Size() const { return vertsNB + static_cast<std::uint32_t>(holeVerts.size()); }
};

// Vertices with a mean row: interior ones, and those whose edge list closes
// on itself (first and last edge join the same two vertices; the last then
// repeats the first and is left out).
void FindMeanRows(const CSubMesh& island, const std::vector<char>& onOutline, SDiskGraph& graph) {
  const std::uint32_t n = graph.vertsNB;
  graph.edgesUsed.assign(n, 0);
  graph.inside.assign(n, 0);
  for (std::uint32_t j = 0; j < n; ++j) {
    const CVertexUV& vert = island.GetVert(j);
    std::uint32_t count = vert.GetEdgesNB();
    bool closed = false;
    if (count >= 2) {
      const CEdgeUV& first = vert.GetEdge(0);
      if (vert.GetEdge(count - 1).Connects(first.GetVertID(0), first.GetVertID(1))) {
        closed = true;
        --count;
      }
    }
    graph.edgesUsed[j] = count;
    graph.inside[j] = !onOutline[j] && (closed || island.IsVertInterior(j));
  }
}

// The rest lie on further frontier loops (holes). Left alone their rows
// would be empty and the system singular, so each loop, as joined through
// frontier edges, gets one extra free point tied to all its vertices: the
// hole is closed like a fan-filled polygon, and the layout stays a convex
// combination map of a disk.
void FindHoleLoops(const CSubMesh& island, const std::vector<char>& onOutline, SDiskGraph& graph) {
  const std::uint32_t n = graph.vertsNB;
  const auto onHole = [&](std::uint32_t j) { return !onOutline[j] && !graph.inside[j]; };
  std::vector<std::uint32_t> parent(n);
  for (std::uint32_t j = 0; j < n; ++j) parent[j] = j;
  for (std::uint32_t j = 0; j < n; ++j) {
    if (!onHole(j)) continue;
    const CVertexUV& vert = island.GetVert(j);
    for (std::uint32_t k = 0; k < graph.edgesUsed[j]; ++k) {
      const std::uint32_t other = island.GetVertSubID(vert.GetVertID(k));
      const std::uint32_t edgeSub = island.GetEdgeSubID(vert.GetEdgeID(k));
      if (other == kNone || edgeSub == kNone || !onHole(other)) continue;
      if (island.IsEdgeOnFrontier(edgeSub)) parent[FindRoot(parent, j)] = FindRoot(parent, other);
    }
  }
  graph.holeOf.assign(n, kNone);
  std::vector<std::uint32_t> holeOfRoot(n, kNone);
  for (std::uint32_t j = 0; j < n; ++j) {
    if (!onHole(j)) continue;
    const std::uint32_t root = FindRoot(parent, j);
    if (holeOfRoot[root] == kNone) {
      holeOfRoot[root] = static_cast<std::uint32_t>(graph.holeVerts.size());
      graph.holeVerts.emplace_back();
    }
    graph.holeOf[j] = holeOfRoot[root];
    graph.holeVerts[graph.holeOf[j]].push_back(j);
  }
  graph.holeCentre.assign(graph.holeVerts.size(), CVector3());
  for (std::size_t h = 0; h < graph.holeVerts.size(); ++h) {
    for (std::uint32_t j : graph.holeVerts[h]) graph.holeCentre[h] += island.GetVert(j).GetXYZ();
    graph.holeCentre[h] /= double(graph.holeVerts[h].size());
  }
}

// The outline on the unit circle from (0, 1), spaced by its 3D segment
// lengths; a self-symmetric island starts on the symmetry plane.
void PlaceOutlineOnCircle(const CSubMesh& island, SDiskGraph& graph) {
  const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
  const auto outlineNB = static_cast<std::uint32_t>(outline.size());
  std::uint32_t start = 0;
  const CDataSym& sym = DataSymOf(island);
  if (sym.GetSymType(island) == CDataSym::SYM_TYPE_SELF) {
    const std::vector<int>& map = sym.GetSymMap();
    for (std::uint32_t i = 0; i < outlineNB; ++i) {
      if (CDataSym::IsOnSymPlane(map, island.GetVert(outline[i]).GetID())) {
        start = i;
        break;
      }
    }
  }
  const auto segmentLength = [&](std::uint32_t i) {
    return island.GetVert(outline[i])
        .GetXYZ()
        .Distance(island.GetVert(outline[(i + 1) % outlineNB]).GetXYZ());
  };
  double perimeter = 0.0;
  for (std::uint32_t i = 0; i < outlineNB; ++i) perimeter += segmentLength(i);
  perimeter = std::max(perimeter, kTiny);
  double walked = 0.0;
  for (std::uint32_t j = 0; j < outlineNB; ++j) {
    const std::uint32_t i = (start + j) % outlineNB;
    const double turn = 2.0 * std::numbers::pi * walked / perimeter;
    graph.outline.push_back(outline[i]);
    graph.outlineU.push_back(std::sin(-turn));
    graph.outlineV.push_back(std::cos(turn));
    walked += segmentLength(i);
  }
}

SDiskGraph BuildDiskGraph(const CSubMesh& island) {
  SDiskGraph graph;
  graph.vertsNB = island.GetVertsNB();
  std::vector<char> onOutline(graph.vertsNB, 0);
  for (std::uint32_t v : island.GetVertsOnOpening()) onOutline[v] = 1;
  FindMeanRows(island, onOutline, graph);
  FindHoleLoops(island, onOutline, graph);
  graph.shortest = ShortestWeightedLength(island);
  PlaceOutlineOnCircle(island, graph);
  return graph;
}

// The convex combination map of the graph: every vertex with a mean row at
// the mean of its neighbours (and of its hole's point), each weighed by its
// edge's weight times the neighbour's pull (Size() entries, positive), the
// outline where the graph puts it. Any positive weights keep it an
// embedding. False when the solve fails or leaves the circle.
bool SolveDiskLayout(const CSubMesh& island, const SDiskGraph& graph,
                     const std::vector<double>& pull, CFVector& positions) {
  const std::uint32_t n = graph.vertsNB;
  const std::uint32_t size = graph.Size();
  const auto holeWeight = [&](std::uint32_t j) {
    return EdgeWeight(island.GetVert(j).GetXYZ().Distance(graph.holeCentre[graph.holeOf[j]]),
                      graph.shortest);
  };
  CSMatrix m;
  m.Init(size, size, 8);
  CFVector rhsU(size);
  CFVector rhsV(size);
  std::uint32_t row = 0;
  // Add, since a neighbour may be met through two edges.
  const auto addMeanRow = [&](std::uint32_t j) {
    const CVertexUV& vert = island.GetVert(j);
    double sum = 0.0;
    for (std::uint32_t k = 0; k < graph.edgesUsed[j]; ++k) {
      const std::uint32_t other = island.GetVertSubID(vert.GetVertID(k));
      if (other == kNone) continue;
      const double w = EdgeWeight(vert.GetEdge(k).GetLength3D(), graph.shortest) * pull[other];
      m.GetColumn(other).Add(row, -w);
      sum += w;
    }
    if (graph.holeOf[j] != kNone) {
      const double w = holeWeight(j) * pull[n + graph.holeOf[j]];
      m.GetColumn(n + graph.holeOf[j]).Add(row, -w);
      sum += w;
    }
    m.GetColumn(j).Add(row, sum);
    ++row;
  };
  for (std::uint32_t j = 0; j < n; ++j) {
    if (graph.inside[j] || graph.holeOf[j] != kNone) addMeanRow(j);
  }
  for (std::size_t h = 0; h < graph.holeVerts.size(); ++h) {
    double sum = 0.0;
    for (std::uint32_t j : graph.holeVerts[h]) {
      const double w = holeWeight(j) * pull[j];
      m.GetColumn(j).Add(row, -w);
      sum += w;
    }
    m.GetColumn(n + std::uint32_t(h)).Add(row, sum);
    ++row;
  }
  for (std::size_t i = 0; i < graph.outline.size(); ++i) {
    m.GetColumn(graph.outline[i]).Add(row, 1.0);
    rhsU[row] = graph.outlineU[i];
    rhsV[row] = graph.outlineV[i];
    ++row;
  }

  CFVector u;
  CFVector v;
  if (SolveTwice(m, rhsU, rhsV, u, v) != kSolveSuccess) return false;
  positions.Reset(2 * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    positions[2 * i] = u[i];
    positions[2 * i + 1] = v[i];
  }
  if (!InsideUnitCircle(positions)) return false;
  // The circle's direction need not match the triangles' orientation. Only
  // a layout mostly turned over is mirrored: where rounding flips a few
  // squeezed triangles of a rightly turned layout, mirroring would flip all
  // the others.
  std::unordered_set<std::uint32_t> flipped;
  if (2 * std::size_t(NOptimize::FindFlippedTris(island, positions, flipped)) >
      island.GetTrisNB()) {
    for (std::uint32_t i = 0; i < n; ++i) positions[2 * i] = -positions[2 * i];
  }
  return true;
}

// Each vertex's L2 stretch in the layout (Sander et al. 2001, of the map
// from the layout to the surface, over its triangles weighed by 3D area):
// large where the layout squeezes the surface. A triangle without layout
// area counts as stretched by kCollapsedStretch.
std::vector<double> VertexStretch(const CSubMesh& island, const CFVector& positions) {
  constexpr double kCollapsedStretch = 1e12;
  const std::uint32_t n = island.GetVertsNB();
  std::vector<double> sum(n, 0.0);
  std::vector<double> weight(n, 0.0);
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    std::uint32_t c[3];
    for (std::uint32_t k = 0; k < 3; ++k) c[k] = island.GetVertSubID(tri.GetVertID(k));
    if (c[0] >= n || c[1] >= n || c[2] >= n) continue;
    const CVector3& p0 = island.GetVert(c[0]).GetXYZ();
    const CVector3& p1 = island.GetVert(c[1]).GetXYZ();
    const CVector3& p2 = island.GetVert(c[2]).GetXYZ();
    const double area3D = 0.5 * (p1 - p0).Cross(p2 - p0).Length();
    if (!(area3D > 0.0)) continue;
    const double s[3] = {positions[2 * c[0]], positions[2 * c[1]], positions[2 * c[2]]};
    const double q[3] = {positions[2 * c[0] + 1], positions[2 * c[1] + 1], positions[2 * c[2] + 1]};
    const double twiceArea =
        std::abs((s[1] - s[0]) * (q[2] - q[0]) - (s[2] - s[0]) * (q[1] - q[0]));
    double stretch2 = kCollapsedStretch * kCollapsedStretch;
    if (twiceArea > 0.0) {
      const CVector3 ss =
          (p0 * (q[1] - q[2]) + p1 * (q[2] - q[0]) + p2 * (q[0] - q[1])) / twiceArea;
      const CVector3 st =
          (p0 * (s[2] - s[1]) + p1 * (s[0] - s[2]) + p2 * (s[1] - s[0])) / twiceArea;
      stretch2 = std::min(0.5 * (ss.Dot(ss) + st.Dot(st)), stretch2);
    }
    for (const std::uint32_t corner : c) {
      sum[corner] += area3D * stretch2;
      weight[corner] += area3D;
    }
  }
  std::vector<double> stretch(n, 1.0);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (weight[i] > 0.0) stretch[i] = std::sqrt(sum[i] / weight[i]);
  }
  return stretch;
}

// The pulls after one round of Yoshizawa, Belyaev and Seidel, "A fast and
// simple stretch-minimizing mesh parameterization" (SMI 2004): each
// neighbour's pull divided by its stretch, so that a vertex leans away from
// the squeezed part of the layout and that part opens; a hole's point pulls
// as the mean of its loop.
void LowerPullsByStretch(const SDiskGraph& graph, const std::vector<double>& stretch,
                         std::vector<double>& pull) {
  const std::uint32_t n = graph.vertsNB;
  double largest = 0.0;
  for (std::uint32_t i = 0; i < n; ++i) {
    pull[i] /= std::max(stretch[i], kTiny);
    largest = std::max(largest, pull[i]);
  }
  // Kept near 1: the pulls shrink by their stretch, round after round.
  for (std::uint32_t i = 0; i < n; ++i) pull[i] = std::max(pull[i] / largest, 1e-30);
  for (std::size_t h = 0; h < graph.holeVerts.size(); ++h) {
    double mean = 0.0;
    for (std::uint32_t j : graph.holeVerts[h]) mean += pull[j];
    pull[n + h] = mean / double(graph.holeVerts[h].size());
  }
}

}  // namespace

bool CTaskUnfold::ComputeDiskPositions(const CSubMesh& island, CFVector& out, bool openSqueezed) {
  out.Resize(0);
  if (island.GetVertsOnOpening().size() < 3) return false;
  const SDiskGraph graph = BuildDiskGraph(island);
  std::vector<double> pull(graph.Size(), 1.0);
  CFVector positions;
  if (!SolveDiskLayout(island, graph, pull, positions)) return false;
  if (!openSqueezed) {
    out = std::move(positions);
    return true;
  }

  // Rounds of weights lowered by stretch, each still an embedding. A round
  // may overshoot and squeeze another part; the next one, from it, often
  // comes back further open, so the rounds go on past one such round and
  // the best is kept.
  constexpr int kStretchRounds = 8;
  constexpr int kWorseRoundsInARow = 2;
  double smallest = MinRelativeArea(island, positions);
  CFVector latest = positions;
  for (int round = 0, worse = 0;
       round < kStretchRounds && worse < kWorseRoundsInARow && smallest < 2.0 * kBlendSqueezedShare;
       ++round) {
    LowerPullsByStretch(graph, VertexStretch(island, latest), pull);
    if (!SolveDiskLayout(island, graph, pull, latest) || FlipsTriangle(island, latest)) break;
    const double latestSmallest = MinRelativeArea(island, latest);
    if (latestSmallest > smallest) {
      positions = latest;
      smallest = latestSmallest;
      worse = 0;
    } else {
      ++worse;
    }
  }
  out = std::move(positions);
  return true;
}

CRef CTaskUnfold::ComputePositions(CSubMesh& subMesh, const CFastVector<double>& angles,
                                   const CVal& params, const CBrush& brush) {
  const std::uint32_t n = subMesh.GetVertsNB();
  if (angles.GetSize() != 3 * subMesh.GetTrisNB()) {
    NTZR_THROW_CODE_EX("CTaskUnfold::ComputePositions: " + std::to_string(3 * subMesh.GetTrisNB()) +
                       " angles expected (three per triangle), got " +
                       std::to_string(angles.GetSize()));
  }
  CRef result = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  CDataSym& sym = DataSymForWrite(subMesh);
  const int symType = sym.GetSymType(subMesh);

  // Pin weights hold UV positions, which mean nothing on an island that is
  // not flat in W.
  std::string pinMapName;
  if (params.IsEnabled(NUnfoldKeys::kPinMapName) && subMesh.IsFlatW()) {
    pinMapName = params.GetStringByPath(NUnfoldKeys::kPinMapName);
  }
  CUVConstraints constraints;
  constraints.Init(subMesh, symType, pinMapName, CUVConstraints::PIN_NONE);
  const std::int32_t fullyPinned = constraints.GetFullyPinnedCount();

  const bool testFlips = params.IsEnabled(NUnfoldKeys::kTriangleFlips);
  const bool testBorder = params.IsEnabled(NUnfoldKeys::kBorderIntersections);
  const bool diskPossible = fullyPinned == 0 && subMesh.IsWholeIsland() && n > 3 &&
                            subMesh.GetVertsOnOpening().size() >= 3;
  // The optimiser's energy barrier never lets a triangle turn over, so one
  // that the layout flips stays flipped through every pass: when the
  // optimiser follows, an island whose triangles the solved layout flips
  // starts from the flip-free blend even without the flip guard.
  const bool optimiserFollows =
      params.Exists(NUnfoldKeys::kIterations) && params.GetIntByPath(NUnfoldKeys::kIterations) >= 0;

  // The sine-law equations leave translation, rotation and scale free.
  constraints.AddAnchors(1e-6, false);
  const double minAngle = params.GetDoubleByPath(NUnfoldKeys::kMinAngle);
  const bool plainAnchors =
      2 * n >= CSMatrix::kLargeSystemColumns && CAnchoredSolver::Applies(constraints, 2 * n);
  CFVector solution;
  int solved = kSolveFailure;
  // Large systems held by whole-vertex anchors are solved as one complex
  // system, in about half the time of the real form; the real form stays
  // for every other case and for a complex system that is not definite.
  if (plainAnchors && !WholeVertexAnchors(constraints.GetConstraints(), n).empty()) {
    solved = SolveComplexLayout(subMesh, minAngle, angles, constraints.GetConstraints(), solution);
  }
  if (solved != kSolveSuccess) {
    solved = SolveRealLayout(subMesh, minAngle, angles, constraints, plainAnchors, solution);
  }
  result->Add(kABFPositions, NewVal(std::vector<double>(solution.begin(), solution.end())));

  CFVector positions(2 * n);
  std::copy_n(solution.begin(), std::min(2 * n, solution.GetSize()), positions.begin());
  if (solved == kSolveSuccess && positions.HasNaN()) solved = kSolveFailure;

  double mix = 1.0;
  bool blended = false;
  const bool mendFlips = solved == kSolveSuccess && diskPossible && !testFlips &&
                         optimiserFollows && FlipsTriangle(subMesh, positions);
  if (solved == kSolveSuccess && diskPossible && (testFlips || testBorder || mendFlips)) {
    const int testFlags = (testFlips || mendFlips ? NOptimize::kTestFlips : 0) |
                          (testBorder ? NOptimize::kTestOutline : 0);
    const double roomSpace = params.GetDoubleByPath(NUnfoldKeys::kRoomSpace);
    // The blend's first trial is the solved layout itself, its folds mended
    // where they are: when that passes, the disk layout has no part in the
    // result, and its solve is saved. The disk layout of an island with many
    // holes or much curvature gathers most of it in a few triangles at the
    // middle, from which neither the blend nor the optimiser gets it out.
    CFVector scaled = positions;
    ScaleToArea(subMesh, scaled, TargetArea(subMesh));
    // A solved layout without folds keeps its own shape; one the mend had
    // to mend, and the disk blend, go through the spread.
    const bool mended = FlipsTriangle(subMesh, scaled);
    if ((testFlags & NOptimize::kTestFlips) && MendFlipsLocally(subMesh, scaled)) {
      positions = scaled;
    }
    if (PassesFullStep(subMesh, scaled, roomSpace, testFlags) ||
        ((testFlags & NOptimize::kTestOutline) && !FlipsTriangle(subMesh, scaled) &&
         DrawOutlineInward(subMesh, scaled, roomSpace, testFlags))) {
      positions = std::move(scaled);
      blended = true;
      if (mended) {
        SpreadStart(subMesh, angles, positions, kMendCollapsedShare, roomSpace, testFlags);
      }
    } else {
      blended = StartFromDisk(subMesh, angles, positions, roomSpace, testFlags, mix);
    }
  }
  if (!blended && solved == kSolveSuccess && fullyPinned < 2 &&
      !(subMesh.GetDoubleByPath(kAreaUV) > kTiny)) {
    // An island never laid out has its anchors next to the origin and no UV
    // area for the frame restore to scale to: it gets its 3D area instead.
    ScaleToArea(subMesh, positions, subMesh.GetDoubleByPath(kArea3D));
  }

  double weight = 1.0;
  if (params.IsEnabled(NUnfoldKeys::kProcessUsingBrushes)) weight = brush.GetPressure();
  if (params.IsEnabled(NUnfoldKeys::kMix)) weight *= params.GetDoubleByPath(NUnfoldKeys::kMix);

  if (solved != kSolveSuccess) {
    // Without positions the island keeps its UVs: blending toward a failed
    // solution would pull every vertex to the origin.
    for (std::uint32_t i = 0; i < n; ++i) {
      CVertexUV& vert = subMesh.GetVert(i);
      if (!(vert.GetProperties() & CVertexUV::PROPERTY_UV_NOT_WRITTEN)) vert.SetW(0.0);
    }
    result->Add("Warning.Msg",
                NewVal(std::string("Positions from angles could not be solved; the island "
                                   "keeps its UVs.")));
    result->Add("Warning.Code", NewVal(solved));
    result->Add(kMixAcheived, NewVal(0.0));
    return result;
  }

  // Vertices the pass must not move: the frame restore and the
  // symmetrisation transform whole islands, so their UVW is put back after.
  std::vector<std::pair<std::uint32_t, CVector3>> kept;
  for (std::uint32_t i = 0; i < n; ++i) {
    const CVertexUV& vert = subMesh.GetVert(i);
    if (vert.GetProperties() & CVertexUV::PROPERTY_UV_NOT_WRITTEN)
      kept.emplace_back(i, vert.GetUVW());
  }

  const bool keepFrame = fullyPinned < 2;
  if (keepFrame) constraints.RecordFrame(subMesh);
  for (std::uint32_t i = 0; i < n; ++i) {
    CVertexUV& vert = subMesh.GetVert(i);
    if (vert.GetProperties() & CVertexUV::PROPERTY_UV_NOT_WRITTEN) continue;
    vert.SetW(0.0);
    vert.BlendUVW(positions[2 * i], positions[2 * i + 1], 0.0, weight);
  }
  if (symType == CDataSym::SYM_TYPE_SELF) sym.SymmetrizeUVs(subMesh);
  if (keepFrame) {
    // An island that had no UV area yet keeps the size of its new layout
    // rather than being scaled to nothing.
    const bool rescale = constraints.GetRecordedArea() > kTiny;
    const bool rotate = symType != CDataSym::SYM_TYPE_SELF && !constraints.HasStraightening();
    constraints.RestoreFrame(subMesh, rescale, rotate, fullyPinned == 0);
  }
  if (symType == CDataSym::SYM_TYPE_MIRRORED) sym.SymmetrizeUVs(subMesh);
  for (const auto& [i, uvw] : kept) subMesh.GetVert(i).SetUVW(uvw);
  result->Add(kMixAcheived, NewVal(mix));
  return result;
}

}  // namespace NTZR
