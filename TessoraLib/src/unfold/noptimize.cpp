#include "unfold/noptimize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_map>

#include <omp.h>

#include "geometry/ngeomtools_segments.h"
#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctrigrid.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "value/cbox2d.h"

namespace NTZR::NOptimize {

namespace {

// From this outline length the pairs are found through a grid of the edges'
// boxes rather than by comparing every edge with every other.
constexpr std::size_t kGridOutlinePoints = 256;
// From this outline length the grid queries run in parallel.
constexpr std::size_t kParallelOutlinePoints = 1024;

CVector2 PointOf(const CFVector& coords, std::uint32_t sub) {
  return {coords[2 * sub], coords[2 * sub + 1]};
}

void SetPosition(CFVector& x, const CFVector& target, const CFVector& start, double f) {
  x.Resize(start.GetSize());
  for (std::uint32_t k = 0; k < x.GetSize(); ++k) x[k] = f * target[k] + (1.0 - f) * start[k];
}

// ---- Outline pairs through a grid ---------------------------------------------------

// The box of edge (p, q) grown by margin, as the all-pairs outline test forms
// it, so that both tests keep and drop the same pairs.
CBox2D GrownEdgeBox(const CVector2& p, const CVector2& q, double margin) {
  return CBox2D(std::min(p.x, q.x) - margin, std::max(p.x, q.x) + margin,
                std::min(p.y, q.y) - margin, std::max(p.y, q.y) + margin);
}

bool BoxesMeet(const CBox2D& a, const CBox2D& b) {
  return a.GetXMin() <= b.GetXMax() && b.GetXMin() <= a.GetXMax() && a.GetYMin() <= b.GetYMax() &&
         b.GetYMin() <= a.GetYMax();
}

// The same pairs as NGeomTools::FindOutlineSelfIntersections, with each edge
// compared only with the edges binned in the grid cells its box covers. The
// grid is a superset filter (boxes that meet share a cell, since the cell of
// a coordinate never decreases as it grows), and the box test and pair rule
// that follow are the all-pairs test's own.
void FindOutlinePairsByGrid(const std::vector<CVector2>& points, COutlinePairs& pairs,
                            double tolerance) {
  pairs.clear();
  const int m = static_cast<int>(points.size());
  // Boxes grown as the all-pairs test grows them: never shrunk.
  const double margin = tolerance > 0.0 ? tolerance / 2.0 : 0.0;
  std::vector<CBox2D> boxes(m);
  CBox2D all;
  for (int k = 0; k < m; ++k) {
    boxes[k] = GrownEdgeBox(points[k], points[(k + 1) % m], margin);
    all.Extend(boxes[k]);
  }
  // About one edge per cell on a compact outline; the grid's outside list
  // keeps boxes on its far edges findable.
  const double side = std::sqrt(static_cast<double>(m));
  const double aspect = all.GetSizeY() > 0.0 ? all.GetSizeX() / all.GetSizeY() : 1.0;
  const auto cells = [](double count) {
    return static_cast<std::uint32_t>(std::clamp(count, 1.0, 4096.0));
  };
  NGeomTools::CTriGrid grid(cells(side * std::sqrt(aspect)), cells(side / std::sqrt(aspect)), all);
  for (int k = 0; k < m; ++k) grid.Insert(boxes[k], static_cast<std::uint32_t>(k));

  std::vector<std::vector<std::pair<unsigned, unsigned>>> found;
#pragma omp parallel if (points.size() >= kParallelOutlinePoints)
  {
#pragma omp single
    found.resize(static_cast<std::size_t>(omp_get_num_threads()));
    std::vector<std::pair<unsigned, unsigned>>& mine =
        found[static_cast<std::size_t>(omp_get_thread_num())];
    std::unordered_set<std::uint32_t> candidates;
#pragma omp for schedule(static)
    for (int d = 0; d < m; ++d) {
      grid.Query(boxes[d], candidates);
      // Edges d + 2 up to the last one that is not d's neighbour across the
      // closing point.
      const int last = d == 0 ? m - 2 : m - 1;
      for (const std::uint32_t candidate : candidates) {
        const int i = static_cast<int>(candidate);
        if (i < d + 2 || i > last || !BoxesMeet(boxes[d], boxes[i])) continue;
        if (NGeomTools::OutlineEdgesMeet(points, static_cast<unsigned>(d), static_cast<unsigned>(i),
                                         tolerance)) {
          mine.emplace_back(static_cast<unsigned>(d), static_cast<unsigned>(i));
        }
      }
    }
  }
  for (const auto& list : found) pairs.insert(list.begin(), list.end());
}

bool AllFinite(const std::vector<CVector2>& points) {
  return std::all_of(points.begin(), points.end(),
                     [](const CVector2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// ---- Descent trials ------------------------------------------------------------------

// Below this fraction of its step a descent pass retries with the outline's
// contacts held where they start; a few rounds, each holding the next
// contacts too.
constexpr double kHeldRetryBelow = 0.5;
constexpr int kHeldRounds = 4;

// The outcome of the halving trials of one descent step.
struct SDescentTrials {
  double Fraction = 0.0;
  double Energy = std::numeric_limits<double>::infinity();
  CFVector X;
  // The outline problems of the trials that failed.
  CProblemGroups Collected;
  // The vertices of the new outline problems of the first trial that failed
  // on them (the longest step's contacts).
  std::vector<std::uint32_t> FirstContacts;
};

// ---- One trial ------------------------------------------------------------------------

// Tests trial position x: the problems found go to groups; false when one of
// them is new (not in the start's sets).
bool TestTrial(const CSubMesh& island, const CFVector& x, const COutlinePairs& initialPairs,
               const std::unordered_set<std::uint32_t>& initialFlips, double roomSpace,
               int testFlags, CProblemGroups& groups) {
  groups.clear();
  bool passes = true;
  if (testFlags & kTestOutline) {
    COutlinePairs pairs;
    FindBorderIntersections(island, x, pairs, roomSpace);
    const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
    const std::size_t m = outline.size();
    for (const auto& [i, j] : pairs) {
      groups.push_back({outline[i], outline[(i + 1) % m], outline[j], outline[(j + 1) % m]});
      if (!initialPairs.contains({i, j})) passes = false;
    }
  }
  if (testFlags & kTestFlips) {
    std::unordered_set<std::uint32_t> flips;
    FindFlippedTris(island, x, flips);
    // Sorted, so that the glue groups come out the same on every run.
    std::vector<std::uint32_t> sorted(flips.begin(), flips.end());
    std::sort(sorted.begin(), sorted.end());
    for (const std::uint32_t t : sorted) {
      const CTriUV& tri = island.GetTri(t);
      groups.push_back({island.GetVertSubID(tri.GetVertID(0)),
                        island.GetVertSubID(tri.GetVertID(1)),
                        island.GetVertSubID(tri.GetVertID(2))});
      if (!initialFlips.contains(t)) passes = false;
    }
  }
  return passes;
}

// The first of f0, f0 / 2, ... (f0 = min(1, 0.9 ComputeFlipFreeStep), at
// most 40 trials) at which the energy does not rise and the checks pass.
SDescentTrials SearchDescentStep(const CSubMesh& island, const CFVector& target,
                                 const CFVector& start, double startEnergy,
                                 const std::function<double(const CFVector&)>& energy,
                                 const std::vector<char>& guarded,
                                 const COutlinePairs& initialPairs,
                                 const std::unordered_set<std::uint32_t>& initialFlips,
                                 double roomSpace, int checks) {
  SDescentTrials trials;
  double f = std::min(1.0, 0.9 * ComputeFlipFreeStep(island, start, target, guarded));
  CProblemGroups groups;
  for (int trial = 0; trial < 40 && f > 0.0; ++trial, f *= 0.5) {
    SetPosition(trials.X, target, start, f);
    // Rounding may lift an unchanged energy by a few units in the last
    // place; that is no rise.
    const double e = energy(trials.X);
    if (!(e <= startEnergy + 1e-12 * std::abs(startEnergy))) continue;
    if (checks != 0 &&
        !TestTrial(island, trials.X, initialPairs, initialFlips, roomSpace, checks, groups)) {
      // Only the outline's problems are worth gluing: flips cannot arise in
      // the energy's triangles.
      const bool first = trials.FirstContacts.empty();
      for (const auto& group : groups) {
        if (group.size() != 4) continue;
        trials.Collected.push_back(group);
        if (first)
          trials.FirstContacts.insert(trials.FirstContacts.end(), group.begin(), group.end());
      }
      continue;
    }
    trials.Fraction = f;
    trials.Energy = e;
    return trials;
  }
  SetPosition(trials.X, target, start, 0.0);
  trials.Energy = startEnergy;
  return trials;
}

// Holds the vertices where they start: their target becomes their start.
void HoldAtStart(const std::vector<std::uint32_t>& vertices, CFVector& target,
                 const CFVector& start) {
  for (const std::uint32_t sub : vertices) {
    if (2 * std::size_t(sub) + 1 >= target.GetSize()) continue;
    target[2 * sub] = start[2 * sub];
    target[2 * sub + 1] = start[2 * sub + 1];
  }
}

void Append(CProblemGroups& to, const CProblemGroups& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

double LineSearch(const CSubMesh& island, CFVector& x, const CFVector& target,
                  const CFVector& start, CGlueGroups& glue, const COutlinePairs& initialPairs,
                  const std::unordered_set<std::uint32_t>& initialFlips, double roomSpace,
                  int testFlags) {
  roomSpace = std::min(roomSpace, 0.7 * ComputeStepLimit(island, target));
  const auto test = [&](double f, CProblemGroups& groups) {
    SetPosition(x, target, start, f);
    return TestTrial(island, x, initialPairs, initialFlips, roomSpace, testFlags, groups);
  };

  CProblemGroups collected;
  CProblemGroups groups;
  double lo = 0.0;
  double hi = 0.125;
  double last = 0.125;
  bool lastPassed = false;
  bool finished = false;
  // Phase 1: the eighths from the full step down, until one passes.
  for (int j = 0; j < 8; ++j) {
    const double f = (8 - j) * 0.125;
    last = f;
    lastPassed = test(f, groups);
    if (lastPassed) {
      lo = f;
      Append(collected, groups);
      finished = f == 1.0;
      break;
    }
    hi = f;
  }
  if (!lastPassed) lo = 0.0;

  // Phase 2: four bisection trials. The first is the last fraction of phase
  // 1 again; the position is the same, so its outcome and problems are taken
  // over rather than tested twice.
  if (!finished) {
    for (int trial = 0; trial < 4; ++trial) {
      const double f = trial == 0 ? last : (hi + lo) / 2.0;
      const bool passed = trial == 0 ? lastPassed : test(f, groups);
      if (passed) {
        lo = f;
        if (f == 1.0) break;
      } else {
        hi = f;
        Append(collected, groups);
      }
    }
  }

  SetPosition(x, target, start, lo);
  if (testFlags & kMergeGlueGroups) MergeGlueGroups(collected, glue);
  return lo;
}

double ComputeFlipFreeStep(const CSubMesh& island, const CFVector& start, const CFVector& target,
                           const std::vector<char>& guarded) {
  const std::uint32_t triCount = island.GetTrisNB();
  const std::uint32_t vertCount = island.GetVertsNB();
  double step = std::numeric_limits<double>::infinity();
  const long long count = triCount;
#pragma omp parallel for schedule(static) reduction(min : step) if (triCount >= kParallelTris)
  for (long long i = 0; i < count; ++i) {
    const auto t = static_cast<std::uint32_t>(i);
    if (!guarded[t]) continue;
    const CTriUV& tri = island.GetTri(t);
    std::uint32_t c[3];
    bool owned = true;
    for (std::uint32_t k = 0; k < 3; ++k) {
      c[k] = island.GetVertSubID(tri.GetVertID(k));
      owned = owned && c[k] < vertCount;
    }
    if (!owned) continue;
    const CVector2 p0 = PointOf(start, c[0]), p1 = PointOf(start, c[1]), p2 = PointOf(start, c[2]);
    const CVector2 q0 = PointOf(target, c[0]), q1 = PointOf(target, c[1]),
                   q2 = PointOf(target, c[2]);
    // Edges a + f da and b + f db; det = cross(a + f da, b + f db).
    const double ax = p1.x - p0.x, ay = p1.y - p0.y, bx = p2.x - p0.x, by = p2.y - p0.y;
    const double dax = (q1.x - q0.x) - ax, day = (q1.y - q0.y) - ay;
    const double dbx = (q2.x - q0.x) - bx, dby = (q2.y - q0.y) - by;
    const double c0 = ax * by - ay * bx;
    if (!(c0 > 0.0)) continue;
    const double c2 = dax * dby - day * dbx;
    const double c1 = ax * dby + dax * by - ay * dbx - day * bx;
    double root = std::numeric_limits<double>::infinity();
    const double scaleOf = std::abs(c0) + std::abs(c1) + std::abs(c2);
    if (std::abs(c2) <= 1e-14 * scaleOf) {
      if (c1 < 0.0) root = -c0 / c1;
    } else {
      const double discriminant = c1 * c1 - 4.0 * c2 * c0;
      if (discriminant >= 0.0) {
        // The numerically stable pair of roots.
        const double qq = -0.5 * (c1 + std::copysign(std::sqrt(discriminant), c1));
        for (const double r : {qq / c2, qq != 0.0 ? c0 / qq : -1.0}) {
          if (r > 0.0) root = std::min(root, r);
        }
      }
    }
    step = std::min(step, root);
  }
  return step;
}

double DescentLineSearch(const CSubMesh& island, CFVector& x, const CFVector& target,
                         const CFVector& start, double startEnergy,
                         const std::function<double(const CFVector&)>& energy,
                         const std::vector<char>& guarded, CGlueGroups& glue,
                         const COutlinePairs& initialPairs,
                         const std::unordered_set<std::uint32_t>& initialFlips, double roomSpace,
                         int testFlags) {
  const int checks = testFlags & (kTestFlips | kTestOutline);
  if (checks & kTestOutline)
    roomSpace = std::min(roomSpace, 0.7 * ComputeStepLimit(island, target));
  SDescentTrials best = SearchDescentStep(island, target, start, startEnergy, energy, guarded,
                                          initialPairs, initialFlips, roomSpace, checks);
  CProblemGroups collected = best.Collected;
  // One contact of the outline with itself cuts the whole island's step
  // short, so that a layout pressed against itself at one place stops
  // relaxing everywhere: a disk start then stays squeezed around its first
  // contacts. The step is tried again with the vertices of the contacts
  // held where they start and the rest going on to the target, keeping the
  // trial that lowers the energy most.
  if ((checks & kTestOutline) && best.Fraction < kHeldRetryBelow && !best.FirstContacts.empty()) {
    CFVector heldTarget = target;
    std::vector<std::uint32_t> contacts = best.FirstContacts;
    for (int round = 0; round < kHeldRounds && !contacts.empty(); ++round) {
      HoldAtStart(contacts, heldTarget, start);
      SDescentTrials trials =
          SearchDescentStep(island, heldTarget, start, startEnergy, energy, guarded, initialPairs,
                            initialFlips, roomSpace, checks);
      // A round that gains nothing over the best so far is not worth the
      // next, which would hold still more of the island.
      if (!(trials.Fraction > 0.0 && trials.Energy < best.Energy)) break;
      contacts = std::move(trials.FirstContacts);
      best = std::move(trials);
      if (best.Fraction >= kHeldRetryBelow) break;
    }
  }
  x = std::move(best.X);
  if (testFlags & kMergeGlueGroups) MergeGlueGroups(collected, glue);
  return best.Fraction;
}

std::uint32_t FindFlippedTris(const CSubMesh& island, const CFVector& coords,
                              std::unordered_set<std::uint32_t>& out) {
  out.clear();
  const std::uint32_t triCount = island.GetTrisNB();
  const std::uint32_t vertCount = island.GetVertsNB();
  const auto flipped = [&](std::uint32_t t) {
    const CTriUV& tri = island.GetTri(t);
    std::uint32_t corners[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
      corners[k] = island.GetVertSubID(tri.GetVertID(k));
      // A corner the island does not own has no coordinates to test.
      if (corners[k] >= vertCount) return false;
    }
    const CVector2 p0 = PointOf(coords, corners[0]);
    const CVector2 p1 = PointOf(coords, corners[1]);
    const CVector2 p2 = PointOf(coords, corners[2]);
    return (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x) < 0.0;
  };
  if (triCount < kParallelTris) {
    for (std::uint32_t t = 0; t < triCount; ++t) {
      if (flipped(t)) out.insert(t);
    }
    return static_cast<std::uint32_t>(out.size());
  }
  // Per-thread lists merged after the loop: no lock inside it.
  std::vector<std::vector<std::uint32_t>> found;
#pragma omp parallel
  {
#pragma omp single
    found.resize(static_cast<std::size_t>(omp_get_num_threads()));
    std::vector<std::uint32_t>& mine = found[static_cast<std::size_t>(omp_get_thread_num())];
#pragma omp for schedule(static)
    for (long long t = 0; t < static_cast<long long>(triCount); ++t) {
      if (flipped(static_cast<std::uint32_t>(t))) mine.push_back(static_cast<std::uint32_t>(t));
    }
  }
  for (const auto& list : found) out.insert(list.begin(), list.end());
  return static_cast<std::uint32_t>(out.size());
}

std::uint32_t FindBorderIntersections(const CSubMesh& island, const CFVector& coords,
                                      COutlinePairs& out, double tolerance) {
  const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
  std::vector<CVector2> polygon;
  polygon.reserve(outline.size());
  for (const std::uint32_t sub : outline) polygon.push_back(PointOf(coords, sub));
  if (polygon.size() >= kGridOutlinePoints && std::isfinite(tolerance) && AllFinite(polygon)) {
    FindOutlinePairsByGrid(polygon, out, tolerance);
  } else {
    NGeomTools::FindOutlineSelfIntersections(polygon, out, tolerance);
  }
  return static_cast<std::uint32_t>(out.size());
}

double ComputeStepLimit(const CSubMesh& island, const CFVector& coords) {
  double shortest = std::numeric_limits<double>::max();
  CBox2D box;
  // A vertex next to one that belongs to fewer than two triangles (a spike
  // or a dangling corner).
  const auto nearThinVertex = [](const CVertexUV& v) {
    for (std::uint32_t k = 0; k < v.GetEdgesNB(); ++k) {
      if (v.GetVert(k).GetTrisNB() < 2) return true;
    }
    return false;
  };
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    const CVector2 a = PointOf(coords, island.GetVertSubID(edge.GetVertID(0)));
    const CVector2 b = PointOf(coords, island.GetVertSubID(edge.GetVertID(1)));
    if (edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER)) {
      box.Extend(a);
      box.Extend(b);
      continue;
    }
    if (edge.GetProperties() & (CEdgeUV::PROPERTY_OPENING | CEdgeUV::PROPERTY_POLY_INTERIOR)) {
      continue;
    }
    const CVertexUV& va = edge.GetVert(0);
    const CVertexUV& vb = edge.GetVert(1);
    if (va.IsInterior() || vb.IsInterior() || nearThinVertex(va) || nearThinVertex(vb)) continue;
    shortest = std::min(shortest, std::hypot(b.x - a.x, b.y - a.y));
  }
  if (!box.IsValid()) return 0.0;
  return std::min(0.1 * box.GetMinExtent(), shortest);
}

void MergeGlueGroups(const CProblemGroups& collected, CGlueGroups& glue) {
  std::vector<std::unordered_set<std::uint32_t>> sets;
  sets.reserve(collected.size() + glue.size());
  for (const auto& group : collected) sets.emplace_back(group.begin(), group.end());
  for (auto& group : glue) sets.push_back(std::move(group));

  std::unordered_map<std::uint32_t, std::vector<std::size_t>> setsOfVertex;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    for (const std::uint32_t v : sets[s]) setsOfVertex[v].push_back(s);
  }
  CGlueGroups merged;
  std::vector<bool> visited(sets.size(), false);
  std::vector<std::size_t> pending;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    if (visited[s]) continue;
    visited[s] = true;
    std::unordered_set<std::uint32_t> component;
    pending.assign(1, s);
    while (!pending.empty()) {
      const std::size_t current = pending.back();
      pending.pop_back();
      for (const std::uint32_t v : sets[current]) {
        if (!component.insert(v).second) continue;
        for (const std::size_t other : setsOfVertex[v]) {
          if (!visited[other]) {
            visited[other] = true;
            pending.push_back(other);
          }
        }
      }
    }
    merged.push_back(std::move(component));
  }
  glue = std::move(merged);
}

}  // namespace NTZR::NOptimize
