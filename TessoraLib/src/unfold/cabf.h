#pragma once

#include <cstdint>

#include "platform/sparsesystem.h"
#include "unfold/cfvector.h"
#include "value/cex.h"

namespace NTZR {

class CSubMesh;
class CVertexUV;
class CSMatrix;

// Angle-based flattening of one sub-mesh (an island or a patch of one): a
// planar angle for every triangle corner such that each triangle's angles sum
// to pi, the angles around every interior vertex sum to 2 pi, and the wheel
// (sine) condition holds around every interior vertex, the angles staying as
// close as possible to the corners' 3D angles.
//
// Each step is a linearised projection (Sheffer, de Sturler: "Parameterization
// of faceted surfaces for meshing using angle-based flattening", 2001, with
// the linearised constraint solve of Zayer, Lévy, Seidel: "Linear angle based
// parameterization", 2007): the correction delta of least weighted size
// sum (delta_j / W_j)^2 that satisfies the constraints linearised at the
// current angles S. With J the constraint Jacobian and D = diag(W) it is
// delta = D (JD)^T y, where (JD)(JD)^T y = r. The triangle rows of that
// system are eliminated per triangle first (Sheffer, Lévy, Mogilnitsky,
// Bogomyakov: "ABF++", 2005), so one sparse system on the vertex rows is
// factored; its ordering is reused by the further steps of PreIterate.
//
// Angle vectors hold 3T doubles for T triangles: entry 3t + k is the angle at
// corner k of the triangle with sub-id t.
//
// Every operation reads the sub-mesh only. Runs on the calling thread; two
// threads may flatten islands of different documents at once.
class CABF {
 public:
  // A step's linear solve failed (singular or malformed system, out of
  // memory, or a solution holding NaN). The angles then have no meaning and
  // nothing may be laid out from them.
  class CExSolveFailed : public CEx {
   public:
    explicit CExSolveFailed(int solveResult);
    ~CExSolveFailed() override;
    // The solver's code: kSolveFailure or kSolveOutOfMemory (a NaN in the
    // solution counts as kSolveFailure).
    int GetSolveResult() const { return m_solveResult; }

   private:
    int m_solveResult;
  };

  // GetAngleIndex of a triangle that lies outside the sub-mesh (a patch's
  // vertex may have such triangles).
  static constexpr std::uint32_t kNoAngle = 0xFFFFFFFFu;

  // Runs up to maxSteps steps from the 3D angles (ComputeMeshAngles) and the
  // start angles (ComputeStartAngles). Every element already in angles is
  // set to 0.0 first (its size stays); each step's result goes to angles and
  // becomes the next linearisation point. The loop stops at the first step
  // that keeps every angle within [0, pi] before clamping; that step is not
  // counted. Returns the number of out-of-domain steps, so maxSteps when no
  // step came into the domain.
  //
  // With maxSteps 0 nothing is solved and angles keep only zeros (none when
  // they came empty): callers that lay out positions need at least one step.
  // Throws CExSolveFailed when a step's solve fails (angles then hold the
  // previous step's result), and what NewtonStep throws.
  static unsigned PreIterate(const CSubMesh& subMesh, double minAngle, CFastVector<double>& angles,
                             unsigned maxSteps);

  // One linearised step at S with reference angles and weights W; writes
  // A = S + delta, each angle clamped to [minAngle, pi - minAngle]. Returns
  // true when some angle, before clamping, fell below 0 or above pi.
  //
  // Constraint rows, in order: one per triangle (sum pi), one per interior
  // vertex (sum 2 pi), one wheel row per interior vertex, and, when bit 1 of
  // the document's "CreationInfo.Mode" is set (the mesh holds one side of
  // its symmetric islands), one per plane vertex (a boundary vertex with
  // vertex flag 0x200 and exactly two edges with edge flag 0x8000): its
  // angles in the sub-mesh sum to pi, so the border runs straight along the
  // symmetry plane.
  //
  // W, S: 3T entries each (else CCodeEx). Throws the value tree's not-found
  // or bad-type error when "CreationInfo.Mode" is missing or not an int, and
  // CExSolveFailed when the solve fails; A is then left as it was.
  static bool NewtonStep(const CSubMesh& subMesh, double minAngle, const CFastVector<double>& W,
                         const CFastVector<double>& S, CFastVector<double>& A);

  // out = 3T corner angles of the triangles, in XYZ (xyz true) or in UVW. In
  // a triangle with an angle below minAngle, the smallest angle is lifted to
  // minAngle by d, the middle one grows by d and the largest shrinks by 2d,
  // so the sum stays.
  static void ComputeMeshAngles(const CSubMesh& subMesh, double minAngle, CFastVector<double>& out,
                                bool xyz);

  // out = 3T start angles from W (3T entries, else CCodeEx): at an interior
  // vertex whose angle sum is s, the angles scale by 2 pi f / s + (1 - f)
  // with f = min(1, sqrt(|1 - 2 pi / s|)), so a vertex already at 2 pi keeps
  // its angles and one far from it is scaled to 2 pi; other angles are W's.
  // Then every angle is clamped to [minAngle, pi - minAngle].
  static void ComputeStartAngles(const CSubMesh& subMesh, double minAngle,
                                 const CFastVector<double>& W, CFastVector<double>& out);

  // Index in an angle vector of the k-th triangle of vertex (in the record's
  // triangle order): offset 0 the angle at the vertex, 1 at the corner that
  // follows it in the triangle, 2 at the corner after that. kNoAngle when that
  // triangle is not part of the sub-mesh.
  static std::uint32_t GetAngleIndex(const CSubMesh& subMesh, const CVertexUV& vertex,
                                     std::uint32_t k, std::uint32_t offset);

  // The least-squares system of positions from angles (3T entries, else
  // CCodeEx). Each triangle gives two equations from the law of sines: with
  // its corners turned (cyclic order kept) so that a corner of the largest
  // sine comes last, P2 - P0 = r R(a0) (P1 - P0), R the rotation by a0 and
  // r = sin a1 / max(sin a2, minAngle). N = the 2V x 2V normal matrix of
  // these equations (unknown 2i is u and 2i + 1 is v of vertex sub-id i),
  // b = 2V zeros. N's own contents are replaced.
  static void BuildPositionSystem(const CSubMesh& subMesh, double minAngle,
                                  const CFastVector<double>& angles, CSMatrix& N,
                                  CFastVector<double>& b);

  // The same least squares as one complex system: vertex sub-id i is the
  // point z_i = u_i + i v_i, and each triangle gives the one complex
  // equation its two real ones are the parts of. H = the V x V Hermitian
  // normal matrix, both halves stored, rows ascending, two doubles per entry
  // (real, imaginary); its real form ([[Re, -Im], [Im, Re]] per entry, on
  // the unknowns 2i, 2i + 1) is BuildPositionSystem's N. H's own contents
  // are replaced. Parallel on large sub-meshes.
  static void BuildComplexPositionSystem(const CSubMesh& subMesh, double minAngle,
                                         const CFastVector<double>& angles, SCompressedColumns& H);
};

}  // namespace NTZR
