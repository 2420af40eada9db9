#pragma once

#include "unfold/cfvector.h"

namespace NTZR {

class CSubMesh;

// Opens the squeezed triangles of a flip-free layout (the disk blend of an
// island with many holes or much curvature gathers most of it in a few
// triangles) by lowering the foldover-free map energy of Garanzha, Kaporin,
// Kudryavtseva, Protais, Ray and Sokolov, "Foldover-free maps in 50 lines of
// code" (SIGGRAPH 2021), at eps 0: each triangle's Jacobian J against its
// reference shape costs
//   ((1 - theta) tr(J^T J) + theta (det J^2 + 1)) / chi(det J, eps),
// chi(D, eps) = (D + sqrt(eps^2 + D^2)) / 2, every triangle weighing the
// same (a scan's tiny triangles, weighed by area, would stay squeezed for
// next to nothing). At eps 0 the energy is a barrier: no step turns a
// triangle over or collapses it. The reference shapes are those of the
// flattening's angles at the triangle's 3D area, but the 3D triangle where
// an angle is near 0 or angles is empty, hole fillers included. The whole
// layout moves at once (limited-memory BFGS), the outline free, for at
// most largestSteps steps or until no triangle keeps less than
// enoughAreaRatio of its 3D area (MinRelativeArea).
//
// island: a whole island (hole fillers count as triangles here too).
// angles: 3 GetTrisNB() flattening angles (CABF order) or empty.
// positions: 2 GetVertsNB() entries (u, v per vertex sub-id), flip-free
// (hole fillers included). Returns true, positions written (at their former
// area), when the result is flip-free and its smallest relative area larger
// than before; false leaves positions as they came. Runs on the calling
// thread, the energy's sums in parallel; the result does not depend on the
// thread count.
bool SpreadCollapsedLayout(const CSubMesh& island, const CFastVector<double>& angles,
                           CFVector& positions, int largestSteps, double enoughAreaRatio);

// The smallest ratio of UV to 3D area over the island's own triangles (hole
// fillers left out) of a 3D area above a millionth of the mean, positions
// taken at the island's 3D area: 0 or below when a triangle collapses or
// flips. 1 for an island without such triangles.
double MinRelativeArea(const CSubMesh& island, const CFVector& positions);

}  // namespace NTZR
