/*
 * Fits cones to groups of weighted normals by damped Newton descent. Each pass solves the Hessian
 * against the gradient for a direction, samples lengths along it and subtracts the best one.
 * Energy, gradient and Hessian are written out separately from one formula, so a change to one
 * must be carried into the other two. Nothing here keeps state between calls, so fits can share
 * the data as long as each has its own cone.
 */
#include "select/normalconefit.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace NTZR {
namespace CAutoTools {

namespace {

constexpr double kCosineClamp = 0.999999999;
constexpr double kSingularDeterminant = 1e-10;
constexpr double kGradientTolerance = 1e-7;
constexpr int kMaxIterations = 40;

CVector3 AxisOf(const CVector4& cone) { return {cone.x, cone.y, cone.z}; }

double WeightSum(const SNormalConeData& data, std::span<const unsigned> group) {
  double sum = 0.0;
  for (unsigned k : group) sum += data.weights[k];
  return sum;
}

}  // namespace

double NormalConeEnergy(const SNormalConeData& data, std::span<const unsigned> group,
                        const CVector4& cone) {
  const CVector3 axis = AxisOf(cone);
  double residual = 0.0;
  double weightSum = 0.0;
  for (unsigned k : group) {
    const double deviation = data.normals[k].Dot(axis) - cone.w;
    residual += data.weights[k] * deviation * deviation;
    weightSum += data.weights[k];
  }
  // Without this term a zero axis with cosine 0 would fit every group at no cost. A squared length
  // of 1.21 adds 0.21 * 0.21 = 0.0441.
  const double unitPenalty = axis.SquaredLength() - 1.0;
  return residual / weightSum + unitPenalty * unitPenalty;
}

CVector4 NormalConeGradient(const SNormalConeData& data, std::span<const unsigned> group,
                            const CVector4& cone) {
  const CVector3 axis = AxisOf(cone);
  CVector3 axisPart;
  double cosinePart = 0.0;
  for (unsigned k : group) {
    // Factor common to both parts: the deviation changes by n with the axis and by -1 with the
    // cosine, hence the minus sign in the return.
    const double r = 2.0 * data.weights[k] * (data.normals[k].Dot(axis) - cone.w);
    axisPart += data.normals[k] * r;
    cosinePart += r;
  }
  const double weightSum = WeightSum(data, group);
  axisPart = axisPart * (1.0 / weightSum) + axis * (4.0 * (axis.SquaredLength() - 1.0));
  return {axisPart.x, axisPart.y, axisPart.z, -cosinePart / weightSum};
}

CMatrix4 NormalConeHessian(const SNormalConeData& data, std::span<const unsigned> group,
                           const CVector4& cone) {
  const CVector3 axis = AxisOf(cone);
  double scatter[3][3] = {};
  CVector3 normalSum;
  double weightSum = 0.0;
  for (unsigned k : group) {
    const CVector3& n = data.normals[k];
    const double w = data.weights[k];
    for (unsigned r = 0; r < 3; ++r) {
      for (unsigned c = 0; c < 3; ++c) scatter[r][c] += 2.0 * w * n[r] * n[c];
    }
    normalSum += n * (2.0 * w);
    weightSum += w;
  }
  // Zero for a unit axis and negative for a shorter one: a squared length of 0.5 takes 2 off each
  // axis diagonal.
  const double unitPenalty = 4.0 * (axis.SquaredLength() - 1.0);
  CMatrix4 hessian;
  for (unsigned r = 0; r < 3; ++r) {
    for (unsigned c = 0; c < 3; ++c) {
      hessian.At(r, c) = 8.0 * axis[r] * axis[c] + scatter[r][c] / weightSum;
    }
    hessian.At(r, r) += unitPenalty;
    hessian.At(r, 3) = -normalSum[r] / weightSum;
    hessian.At(3, r) = hessian.At(r, 3);
  }
  hessian.At(3, 3) = 2.0 * weightSum / weightSum;
  return hessian;
}

CVector4 NormalConeStep(const SNormalConeData& data, std::span<const unsigned> group,
                        const CVector4& cone, const CVector4& direction) {
  double bestLength = 0.0;
  double bestEnergy = 0.0;
  // With non-negative weights no energy is below the initial 0, so this flag lets the first finite
  // sample in.
  bool found = false;
  // Summed, not listed: the last sample is the double just below 1.3.
  for (double s = 0.1; s <= 1.3; s += 0.2) {
    const double energy = NormalConeEnergy(data, group, cone - direction * s);
    if (!std::isfinite(energy)) continue;
    if (!found || energy < bestEnergy) {
      found = true;
      bestEnergy = energy;
      bestLength = s;
    }
  }
  // No finite sample: stay put (a zero factor would keep a non-finite
  // direction's NaNs).
  if (!found) return {};
  return direction * bestLength;
}

double FitNormalCone(const SNormalConeData& data, std::span<const unsigned> group, CVector4& cone) {
  CVector4 gradient = NormalConeGradient(data, group, cone);
  for (int k = 1;; ++k) {
    const CMatrix4 hessian = NormalConeHessian(data, group, cone);
    bool singular = false;
    CVector4 direction = hessian.Solve(gradient, singular, kSingularDeterminant);
    // One normal (0, 0, 1) of weight 1 and cone (0, 0, 1, 0.5) leave the x and y rows zero, so the
    // gradient (0, 0, 1, -1) is the direction; length 0.1 wins with energy 0.1261 against 0.2701
    // at 0.3.
    if (singular) direction = gradient;
    cone -= NormalConeStep(data, group, cone, direction);
    cone.w = std::clamp(cone.w, -kCosineClamp, kCosineClamp);
    // Taken after the clamp, so the stopping test and the next pass's solve both see the cone as
    // stored.
    gradient = NormalConeGradient(data, group, cone);
    // Negated so that a NaN norm, which compares false, also ends the loop.
    if (!(gradient.Norm() > kGradientTolerance && k < kMaxIterations)) break;
  }
  return NormalConeEnergy(data, group, cone);
}

void FitNormalConeStarts(const SNormalConeData& data, std::span<const unsigned> group,
                         std::vector<CVector4>& starts, std::vector<double>& residuals) {
  // Sized before the loop, so each thread writes only its own slots.
  residuals.assign(starts.size(), 0.0);
  const int count = static_cast<int>(starts.size());
  // Always parallel, except inside another parallel region: nesting would
  // start a team per caller thread for six tiny fits.
#pragma omp parallel for schedule(static) if (!omp_in_parallel())
  for (int i = 0; i < count; ++i) {
    CVector4 cone = starts[i];
    residuals[i] = FitNormalCone(data, group, cone);
    starts[i] = cone;
  }
}

}  // namespace CAutoTools
}  // namespace NTZR
