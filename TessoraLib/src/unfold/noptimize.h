#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "unfold/cfvector.h"

namespace NTZR {

class CSubMesh;

// The flip-free line search of the optimiser and the tests it is made of.
// After each linear solve the optimiser has the island's coordinates before
// the step (start) and those the solve asks for (target); the line search
// moves along the straight path only as far as no triangle flips and the
// outline gains no new self-intersection, and hands the vertices of the
// problems it met back as glue groups, which the next solve keeps rigid.
//
// Coordinates interleave u and v per vertex sub-id (entries 2i, 2i + 1).
// Outline edge k runs from outline vertex k to outline vertex (k + 1) mod m
// of CSubMesh::GetVertsOnOpening. Runs on the library worker; the flip and
// outline tests spread over all processors on large islands.
namespace NOptimize {

// Outline edge index pairs (i, j), i < j.
using COutlinePairs = std::set<std::pair<unsigned, unsigned>>;
// Vertex sub-ids held together by the next solve.
using CGlueGroups = std::vector<std::unordered_set<std::uint32_t>>;
// Vertex sub-ids of one problem: four for an outline intersection (the ends
// of the two edges), three for a flipped triangle.
using CProblemGroups = std::vector<std::vector<std::uint32_t>>;

// Test flags of LineSearch.
inline constexpr int kMergeGlueGroups = 1;
inline constexpr int kTestFlips = 2;
inline constexpr int kTestOutline = 4;

// From this triangle count FindFlippedTris runs in parallel.
inline constexpr std::uint32_t kParallelTris = 4096;

// Moves x along start -> target as far as a trial position creates no
// problem the start did not have: no flipped triangle outside initialFlips
// (with kTestFlips) and no outline pair outside initialPairs at the room
// space (with kTestOutline), the room space capped at 0.7 times the step
// limit of the target. Tries 1, 7/8, ..., 1/8, then bisects four times
// between the last passing and failing fractions.
//
// x: written, start's size, start + f (target - start) for the returned f.
// target: at least start's size. glue: with kMergeGlueGroups, the problems
// met are merged into it (MergeGlueGroups). Returns 0, k/8 (k = 1..8) or a
// bisection midpoint; 0 leaves x equal to start.
double LineSearch(const CSubMesh& island, CFVector& x, const CFVector& target,
                  const CFVector& start, CGlueGroups& glue, const COutlinePairs& initialPairs,
                  const std::unordered_set<std::uint32_t>& initialFlips, double roomSpace,
                  int testFlags);

// The largest fraction f of the step from start to target at which no
// triangle t with guarded[t] set has yet become degenerate: the smallest
// positive root over those triangles of the quadratic det(f) of their
// corners moving linearly (Smith and Schaefer, "Bijective
// Parameterization with Free Boundaries", ACM TOG 2015, section 4.1);
// +infinity when none collapses. Triangles already degenerate or clockwise
// at start are skipped.
double ComputeFlipFreeStep(const CSubMesh& island, const CFVector& start, const CFVector& target,
                           const std::vector<char>& guarded);

// The line search of the optimiser's energy descent: the first of f0, f0 / 2,
// f0 / 4, ... (f0 = min(1, 0.9 ComputeFlipFreeStep), at most 40 trials) at
// which energy(x) is finite and not above energy(start), and which also
// passes the trial test of LineSearch for the flags kTestFlips and
// kTestOutline. With kMergeGlueGroups the outline problems of the trials
// that failed are merged into glue. The energy barrier keeps the guarded
// triangles from flipping whatever the flags. With kTestOutline, a step
// that passes only below half of f0 for new outline contacts is searched
// again, at most four rounds, toward target with the vertices of the
// longest failed trial's contacts held at start, each round adding its own
// contacts as long as it lowers the energy below the best trial so far and
// passes below half its f0; the passing trial of lowest energy is taken.
//
// x: written, start's size, start + f (target' - start), target' being
// target with the held vertices at start. startEnergy: energy(start).
// Returns f, 0 when no trial passes (x equals start then).
double DescentLineSearch(const CSubMesh& island, CFVector& x, const CFVector& target,
                         const CFVector& start, double startEnergy,
                         const std::function<double(const CFVector&)>& energy,
                         const std::vector<char>& guarded, CGlueGroups& glue,
                         const COutlinePairs& initialPairs,
                         const std::unordered_set<std::uint32_t>& initialFlips, double roomSpace,
                         int testFlags);

// out: cleared, then the sub-ids of the island's triangles (fill-in
// included) whose corners in coords run clockwise ((P1 - P0) x (P2 - P0)
// below 0; a degenerate triangle is not flipped). Returns their count.
std::uint32_t FindFlippedTris(const CSubMesh& island, const CFVector& coords,
                              std::unordered_set<std::uint32_t>& out);

// out: the pairs of outline edges that touch, cross, or (tolerance > 0)
// come closer than tolerance while more than three edges apart, as
// NGeomTools::FindOutlineSelfIntersections finds them on the outline placed
// at coords. Long outlines are prefiltered with a grid of the edges' boxes,
// which finds the same pairs. Returns the pair count.
std::uint32_t FindBorderIntersections(const CSubMesh& island, const CFVector& coords,
                                      COutlinePairs& out, double tolerance);

// The largest room space worth testing for the island at coords: the
// smaller of a tenth of the smaller side of the box of the frontier edges
// and the shortest edge joining two border vertices across the island (not
// a fill-in rim, not a polygon diagonal, no end next to a vertex with fewer
// than two triangles). 0 for an island without frontier edges.
double ComputeStepLimit(const CSubMesh& island, const CFVector& coords);

// Replaces glue by the connected unions of the collected groups followed by
// the existing glue groups: sets sharing a vertex join, transitively; one
// set per component, in the order of each component's first set.
void MergeGlueGroups(const CProblemGroups& collected, CGlueGroups& glue);

}  // namespace NOptimize
}  // namespace NTZR
