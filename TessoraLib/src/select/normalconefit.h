#pragma once

#include <span>
#include <vector>

#include "value/cmatrix4.h"
#include "value/cvector3.h"
#include "value/cvector4.h"

// Fitting a normal cone to a group of elements: an axis a and a cosine c with
// n . a = c for the group's normals n, in the weighted least-squares sense. A
// developable patch has its normals on such a cone (a cylinder for c = 0, a
// plane as c tends to 1), so the residual measures how developable the group
// is. The quasi-developable mosaic fits its chart proxies with it.
//
// The cone is a CVector4 (a.x, a.y, a.z, c), and its energy
//   E(a, c) = sum_k w_k (n_k . a - c)^2 / sum_k w_k + (a . a - 1)^2,
// the second term keeping the axis near unit length (Julius, Kraevoy and
// Sheffer, "D-Charts: Quasi-Developable Mesh Segmentation", 2005, fit the
// same cone; the penalty replaces their constraint).
//
// Threads: FitNormalConeStarts spreads its starts over OpenMP threads unless
// it is already called from inside a parallel region; everything else runs
// on the calling thread (the worker).
namespace NTZR {
namespace CAutoTools {

// The fitting data, owned by the caller: one normal and one weight per
// element of the model; groups index into both.
struct SNormalConeData {
  std::span<const CVector3> normals;
  std::span<const double> weights;
};

// E at cone over the group. Not finite when the group's weights sum to 0.
double NormalConeEnergy(const SNormalConeData& data, std::span<const unsigned> group,
                        const CVector4& cone);

// dE: with r_k = 2 w_k (n_k . a - c) and W = sum w_k, the axis part is
// sum r_k n_k / W + 4 (a . a - 1) a and the cosine part -sum r_k / W.
CVector4 NormalConeGradient(const SNormalConeData& data, std::span<const unsigned> group,
                            const CVector4& cone);

// d2E: upper block 8 a a^T + 4 (a . a - 1) I + sum 2 w_k n_k n_k^T / W; the
// last row and column -sum 2 w_k n_k / W; the corner sum 2 w_k / W = 2.
CMatrix4 NormalConeHessian(const SNormalConeData& data, std::span<const unsigned> group,
                           const CVector4& cone);

// The step s d to subtract from cone, s sampled among 0.1, 0.3, ..., 1.3 by
// the energy at cone - s d (the earliest of equal energies). The zero step when
// no sample has a finite energy.
CVector4 NormalConeStep(const SNormalConeData& data, std::span<const unsigned> group,
                        const CVector4& cone, const CVector4& direction);

// Damped Newton iterations from cone (in and out): at most 40, ending when the
// gradient's length is at most 1e-7. A Hessian whose determinant is below
// 1e-10 in magnitude gives a plain gradient step; the cosine is clamped to
// [-0.999999999, 0.999999999] after each step. Returns the final energy.
double FitNormalCone(const SNormalConeData& data, std::span<const unsigned> group, CVector4& cone);

// FitNormalCone of every start (in and out: each start is replaced by its
// fitted cone); residuals receives one final energy per start. The starts run
// in parallel (static schedule), or one after another when the caller is
// already inside a parallel region.
void FitNormalConeStarts(const SNormalConeData& data, std::span<const unsigned> group,
                         std::vector<CVector4>& starts, std::vector<double>& residuals);

}  // namespace CAutoTools
}  // namespace NTZR
