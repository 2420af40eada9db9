#pragma once

#include <cstdint>
#include <vector>

#include "unfold/cfvector.h"
#include "value/cvector3.h"

// Laplacian contraction of one island towards its medial axis, after Au,
// Tai, Chu, Cohen-Or and Lee, "Skeleton extraction by mesh contraction"
// (SIGGRAPH 2008): each iteration solves the least-squares system
//   [WL L; diag(WH)] p = [0; WH p_previous]
// for x, y and z, then raises WL tenfold and sets WH from how far each
// vertex ring has shrunk, until the enclosed volume has almost vanished.
//
// CAutoTools is a namespace rather than a class: every automatic-seam
// algorithm reopens it in a header of its own.
//
// Sub-ids are those of the given island (an island or a patch of one).
// Threads: everything here runs on the calling (worker) thread; the
// factorisations may use BLAS threads of their own.

namespace NTZR {

class CProgress;
class CSMatrix;
class CSubMesh;

namespace CAutoTools {

// The two equivalent ways of solving an iteration's least-squares system
// min |A p - b|: the normal equations transpose(A) A p = transpose(A) b
// (Cholesky, half the work on an ordinary mesh), or the augmented system
//   [-I  WL L; WL transpose(L)  WH^2] [s; p] = [0; WH^2 p_previous]
// (LU), which keeps L's sparsity. transpose(L) L couples every two
// neighbours of a vertex, so a vertex of a few thousand sides (the fan of a
// large polygon) makes the normal matrix dense in its ring: gigabytes and a
// dense factorisation where the augmented system stays the size of L.
// Automatic takes the augmented system when the normal matrix would hold
// more than kDenseNormalRatio times the elements of A.
enum class EContractionSolve { Automatic, NormalEquations, AugmentedSystem };
inline constexpr double kDenseNormalRatio = 32.0;

// The contraction of one island: Tolerance is set by the caller, Positions
// written by ContractMesh (one per vertex sub-id, relative to the centre of
// the island's 3D bounding box).
// Solve: how each iteration's least-squares system is solved (Automatic
// unless a test compares the two).
struct SContraction {
  double Tolerance = 1e-6;
  EContractionSolve Solve = EContractionSolve::Automatic;
  std::vector<CVector3> Positions;
};

// The most iterations ContractMesh runs without reaching its volume
// criterion before it gives up (WL has grown by 1e50 by then).
inline constexpr int kContractionIterationCap = 50;

// Contracts island into contraction.Positions. maxIterations: the number of
// iterations after which the loop ends with success, -1 for no limit.
// Each iteration factors the normal matrix once (sparse Cholesky, the LU
// solver when that fails, closed form for one or two vertices), or the
// augmented system once (LU) as contraction.Solve says, and solves x, y and
// z with that factor. Progress runs from 0 to 1 as the volume falls
// to 1e-4 of its start; cancellation of the library object owning the
// island's document is polled once per iteration.
// Returns true when the volume fell to 1e-4 of its start (or the island
// encloses no volume to measure that by) or maxIterations iterations ran;
// false when a solve failed or gave non-finite values, when WL stopped being
// finite, after kContractionIterationCap iterations without either ending,
// or on cancellation. Positions then hold the last finished iterate (the
// centred island positions when none finished).
bool ContractMesh(SContraction& contraction, const CSubMesh& island, CProgress& progress,
                  int maxIterations);

// The mean area of the island's triangles under positions (one per vertex
// sub-id); 0 for an island without triangles.
double MeanTriangleArea(const CSubMesh& island, const std::vector<CVector3>& positions);

// areas (resized to the vertex count): for every vertex sub-id the summed
// unsigned area, under positions, of its triangles that belong to the
// island.
void VertexRingAreas(const CSubMesh& island, const std::vector<CVector3>& positions,
                     std::vector<double>& areas);

// The cotangent weight of edge edgeSub under positions: the sum over its
// triangles of cot of the angle opposite the edge (the sine kept above
// sqrt(tolerance)), doubled on the rim of a filled hole, 0 when below
// tolerance in magnitude. A triangle with an edge outside the island adds
// nothing.
double CotangentWeight(const CSubMesh& island, const std::vector<CVector3>& positions,
                       std::uint32_t edgeSub, double tolerance);

// M (n rows, 2n columns, n the vertex count) = transpose(A), A the
// least-squares matrix [WL L; diag(WH)] with L the cotangent Laplacian of
// weights (one per edge sub-id). M is rebuilt from empty.
void AssembleContractionSystem(const CSubMesh& island, const std::vector<double>& weights,
                               double contractionWeight, const std::vector<double>& attraction,
                               CSMatrix& system);

// The right-hand sides [0; WH p] of x, y and z: 2n entries each.
void AssembleContractionRhs(const std::vector<double>& attraction,
                            const std::vector<CVector3>& positions, CFastVector<double>& bx,
                            CFastVector<double>& by, CFastVector<double>& bz);

// The new attraction weights after an iteration: 0.01 sqrt(A0 / A) per
// vertex, and 0.01 / tolerance (pinned) where the ring has shrunk below
// tolerance times its start or had no area to start with.
void UpdateAttractionWeights(const std::vector<double>& startAreas,
                             const std::vector<double>& areas, double tolerance,
                             std::vector<double>& attraction);

}  // namespace CAutoTools
}  // namespace NTZR
