#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sparsesystem.h"
#include "platform/symmetricsolver.h"
#include "unfold/cfvector.h"
#include "unfold/cisomap.h"
#include "value/cmatrix2.h"

namespace NTZR {

class CSMatrix;
class CSubMesh;
class CUVConstraints;

// The global step of the optimiser's reweighted local/global descent
// (Rabinovich, Poranne, Panozzo and Sorkine-Hornung, "Scalable Locally
// Injective Mappings", ACM TOG 2017, eq. 5): the 2n x 2n matrix and
// right-hand side of the quadratic
//   sum over t of a_t |W_t (J_t(y) - L_t)|^2
// in the new coordinates y, where J_t is the map from triangle t's reference
// (scaled by scale) to the triangle in y, L_t its target map
// (CIsomap::ComputeLs) and W_t = U diag(w1, w2) U^T, from the singular value
// decomposition J_t = U S V^T at the current coordinates, weighs each
// direction by w_i = sqrt((s_i + 1)(s_i^2 + 1) / s_i^3): the reweighting that
// makes the quadratic a proxy of the symmetric Dirichlet energy (equal
// gradient at the current coordinates when the targets are the closest
// rotations). u and v are coupled, so it is one symmetric system rather than
// a Laplacian per coordinate.
//
// Triangle t's 6 x 6 block is kron(G_t, a_t W_t^2), G_t the Gram matrix of
// its corners' gradient operators, which never changes; so Build works out
// the pattern, the gradients and where each block lands once per island, and
// each pass only refills the values (Fill) and refactors them numerically
// with the symbolic analysis of the first pass (Solve). The analysis
// outlives Build: a later Build whose pattern is the same (the passes on
// progressive references keep the island's triangles) reuses it, and
// AnalyseBeside can make it before the first Build.
//
// Coordinates interleave u and v per vertex sub-id (2i and 2i + 1). The
// matrix is stored with both halves, column 2i + 1 holding the same rows as
// column 2i. A vertex without any weighted triangle gets the diagonal 1 and
// its coordinates as right-hand side: it stays where it is.
//
// Fill's loops run in parallel (OpenMP, static schedule) from
// CIsomap::kParallelTris triangles, each writing disjoint entries, so the
// sums come out the same on every run. One object serves one island on one
// thread (the library worker).
class CProxySystem {
 public:
  // Triangles with weights[t] > 0, three distinct corners owned by the island
  // and a non-degenerate scaled reference take part. Throws CCodeEx "Vertex
  // not owned by subMesh" for a weighted triangle whose corner the island
  // does not own. The solver's analysis is kept for Solve to reuse if the
  // pattern agrees.
  void Build(const CSubMesh& island, const std::vector<CIsomap::CGeoTri2>& reference,
             const std::vector<double>& weights, double scale);

  // Runs work on the calling thread while the solver's symbolic analysis of
  // the pattern that Build gives when every triangle of island with three
  // distinct owned corners takes part (the usual case: a flip-free start)
  // is made on a thread of its own (CSymmetricSolver::AnalyseBeside); the
  // first Solve after Build then only factors numerically. Small islands
  // just run work. work may Build and Fill this object, not Solve it; what it
  // throws is rethrown.
  void AnalyseBeside(const CSubMesh& island, const std::function<void()>& work);

  // The matrix and right-hand side at coords (2n entries at least) with the
  // targets (one per triangle sub-id).
  void Fill(const CFVector& coords, const std::vector<CMatrix2>& targets);

  const SCompressedColumns& GetMatrix() const { return m_matrix; }
  const CFVector& GetRhs() const { return m_rhs; }
  // out: the filled matrix as a CSMatrix, 2n x 2n.
  void ToMatrix(CSMatrix& out) const;

  // True when constraints can be folded into the symmetric system as Solve
  // does: every row a plain anchor of one variable below 2n, no variable
  // named twice, and no anchored variable with a pin weight.
  static bool CanHold(const CUVConstraints& constraints, std::uint32_t variables);

  // out: 2n entries, the minimiser of the filled quadratic under
  // constraints (CanHold): anchored variables and those pinned with weight 1
  // take their value, a pin of weight w < 1 adds w / (1 - w) (x_i - t_i)^2,
  // which is the soft pin of the bordered system (its row scaled by 1 - w,
  // w added on the diagonal) divided by 1 - w and so keeps the matrix
  // symmetric. Factors with Cholesky (LU when the matrix is not definite),
  // reusing the symbolic analysis of the previous Solve on this Build.
  // Returns kSolveSuccess, kSolveFailure or kSolveOutOfMemory; out is
  // written only on success.
  int Solve(const CUVConstraints& constraints, CFVector& out);

 private:
  struct STri {
    // The triangle's sub-id.
    std::uint32_t id;
    std::uint32_t corners[3];
    // Gradient operators of the corners: J = sum over k of P_k g_k^T.
    CVector2 gradients[3];
    double weight;
  };
  // Per triangle and pass: a_t W_t^2 and the right-hand side of each corner.
  struct STriTerms {
    double m00, m01, m11;
    double rhs[6];
  };

  std::uint32_t m_vertexCount = 0;
  std::vector<STri> m_tris;
  // Per vertex, its incidences (triangle index into m_tris, corner) from
  // m_incidenceStart[v] to m_incidenceStart[v + 1].
  std::vector<std::uint32_t> m_incidenceStart;
  std::vector<std::uint32_t> m_incidences;
  // Per triangle, corner k then corner j: the entry of row 2 c_j in column
  // 2 c_k.
  std::vector<std::uint32_t> m_slots;
  std::vector<STriTerms> m_terms;
  SCompressedColumns m_matrix;
  CFVector m_rhs;
  // The constrained system of Solve, with the same pattern every pass.
  SCompressedColumns m_constrained;
  // The vertex of each column, the solver's ordering groups.
  std::vector<std::uint32_t> m_columnVertex;
  CSymmetricSolver m_solver;
};

}  // namespace NTZR
