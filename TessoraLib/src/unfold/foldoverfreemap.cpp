#include "unfold/foldoverfreemap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_set>
#include <vector>

#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "unfold/noptimize.h"

namespace NTZR {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// The share of the regulariser that holds every triangle's area near its
// 3D one; the rest of the energy is the conformal-like Dirichlet term.
constexpr double kTheta = 1.0 / 128.0;
// From this triangle count the energy is summed in parallel.
constexpr std::uint32_t kParallelTris = 4096;

// Each triangle's corners (sub-ids), the inverse of its reference shape
// (the flattening's angles at the 3D area, else the 3D triangle laid in its
// plane), its weight (the same for all) and its reference area.
struct SUntangleProblem {
  std::vector<std::uint32_t> corners;
  std::vector<double> inverse;  // 4 per triangle, row-major
  std::vector<double> weight;
  std::vector<double> area;  // of the reference shape
  // The triangle corners at each vertex (compressed rows of 3 t + k).
  std::vector<std::uint32_t> firstCorner;
  std::vector<std::uint32_t> cornerAt;
  double totalArea = 0.0;
  double meanEdge = 0.0;
};

// Corner sub-ids of triangle t, false when one is not the island's.
bool TriCorners(const CSubMesh& island, std::uint32_t t, std::uint32_t c[3]) {
  const CTriUV& tri = island.GetTri(t);
  for (std::uint32_t k = 0; k < 3; ++k) {
    c[k] = island.GetVertSubID(tri.GetVertID(k));
    if (c[k] >= island.GetVertsNB()) return false;
  }
  return true;
}

double MeanEdgeLength3D(const CSubMesh& island) {
  double total = 0.0;
  const std::uint32_t edgesNB = island.GetEdgesNB();
  for (std::uint32_t e = 0; e < edgesNB; ++e) total += island.GetEdge(e).GetLength3D();
  return total / std::max(edgesNB, 1u);
}

// The 3D triangle laid in its plane, P0 at the origin and P1 on the x axis:
// (x1, 0), (x2, y2). A triangle without 3D area takes an equilateral one of
// its mean side (of the island's mean edge when it has no sides), so that
// its Jacobian stays finite.
void ReferenceShape(const CVector3& p0, const CVector3& p1, const CVector3& p2, double meanEdge,
                    double& x1, double& x2, double& y2) {
  const CVector3 e1 = p1 - p0;
  const CVector3 e2 = p2 - p0;
  const double l1 = e1.Length();
  const double doubleArea = e1.Cross(e2).Length();
  const double side = (l1 + e2.Length() + (p2 - p1).Length()) / 3.0;
  if (l1 > 0.0 && doubleArea > 1e-8 * side * side) {
    x1 = l1;
    x2 = e1.Dot(e2) / l1;
    y2 = doubleArea / l1;
    return;
  }
  const double s = side > 0.0 ? side : meanEdge;
  x1 = s;
  x2 = 0.5 * s;
  y2 = 0.5 * std::sqrt(3.0) * s;
}

// The triangle of the flattening's angles (a0, a1, a2 at corners 0, 1, 2)
// at the given area: false when the angles make no triangle.
bool AngleShape(const double* a, double area, double& x1, double& x2, double& y2) {
  const double s0 = std::sin(a[0]);
  const double s1 = std::sin(a[1]);
  const double s2 = std::sin(a[2]);
  if (!(s0 > 0.0 && s1 > 0.0 && s2 > 0.0) || !(area > 0.0)) return false;
  // Sides in proportion to the sines of the opposite corners.
  const double scale = std::sqrt(2.0 * area / (s0 * s1 * s2));
  const double l01 = scale * s2;
  const double l02 = scale * s1;
  x1 = l01;
  x2 = l02 * std::cos(a[0]);
  y2 = l02 * s0;
  return std::isfinite(x1 * y2) && x1 * y2 > 0.0;
}

// The problem of the island's triangles; a triangle with a flattening angle
// below smallestAngle takes its 3D shape.
SUntangleProblem BuildProblem(const CSubMesh& island, const CFastVector<double>& angles,
                              double smallestAngle = 0.0) {
  const std::uint32_t n = island.GetVertsNB();
  const std::uint32_t triCount = island.GetTrisNB();
  SUntangleProblem problem;
  problem.meanEdge = MeanEdgeLength3D(island);
  problem.corners.assign(3 * std::size_t(triCount), kNone);
  problem.inverse.assign(4 * std::size_t(triCount), 0.0);
  problem.weight.assign(triCount, 0.0);
  problem.area.assign(triCount, 0.0);
  problem.firstCorner.assign(n + 1, 0);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    std::uint32_t c[3];
    if (!TriCorners(island, t, c)) continue;
    double x1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    const CVector3& p0 = island.GetVert(c[0]).GetXYZ();
    const CVector3& p1 = island.GetVert(c[1]).GetXYZ();
    const CVector3& p2 = island.GetVert(c[2]).GetXYZ();
    ReferenceShape(p0, p1, p2, problem.meanEdge, x1, x2, y2);
    if (angles.GetSize() == 3 * triCount &&
        std::min({angles[3 * t], angles[3 * t + 1], angles[3 * t + 2]}) >= smallestAngle) {
      AngleShape(&angles[3 * t], 0.5 * x1 * y2, x1, x2, y2);
    }
    const double det = x1 * y2;
    if (!(det > 0.0) || !std::isfinite(det)) continue;
    // The shape's columns are (x1, 0) and (x2, y2); its inverse row-major.
    double* z = &problem.inverse[4 * std::size_t(t)];
    z[0] = y2 / det;
    z[1] = -x2 / det;
    z[2] = 0.0;
    z[3] = x1 / det;
    problem.weight[t] = 0.5 * det;
    problem.area[t] = 0.5 * det;
    problem.totalArea += 0.5 * det;
    for (std::uint32_t k = 0; k < 3; ++k) {
      problem.corners[3 * t + k] = c[k];
      ++problem.firstCorner[c[k] + 1];
    }
  }
  // Every triangle weighs the same: a scan's many tiny triangles, weighed by
  // area, would stay folded for next to nothing.
  std::uint32_t held = 0;
  for (const double w : problem.weight) held += w > 0.0 ? 1 : 0;
  for (double& w : problem.weight) w = w > 0.0 ? 1.0 / held : 0.0;
  for (std::uint32_t v = 0; v < n; ++v) problem.firstCorner[v + 1] += problem.firstCorner[v];
  problem.cornerAt.resize(problem.firstCorner[n]);
  std::vector<std::uint32_t> filled(problem.firstCorner.begin(), problem.firstCorner.end() - 1);
  for (std::uint32_t i = 0; i < 3 * triCount; ++i) {
    if (problem.corners[i] != kNone) problem.cornerAt[filled[problem.corners[i]]++] = i;
  }
  return problem;
}

// chi(D, eps) of the paper, without the cancellation of D + sqrt(..) for
// negative D.
double Chi(double d, double eps) {
  const double root = std::sqrt(eps * eps + d * d);
  return d >= 0.0 ? 0.5 * (d + root) : 0.5 * eps * eps / (root - d);
}

// The Jacobian of triangle t at x (row-major), false for a triangle left out.
bool Jacobian(const SUntangleProblem& problem, const CFVector& x, std::uint32_t t, double j[4]) {
  const std::uint32_t* c = &problem.corners[3 * std::size_t(t)];
  if (c[0] == kNone) return false;
  const double* z = &problem.inverse[4 * std::size_t(t)];
  const double d00 = x[2 * c[1]] - x[2 * c[0]];
  const double d01 = x[2 * c[2]] - x[2 * c[0]];
  const double d10 = x[2 * c[1] + 1] - x[2 * c[0] + 1];
  const double d11 = x[2 * c[2] + 1] - x[2 * c[0] + 1];
  j[0] = d00 * z[0] + d01 * z[2];
  j[1] = d00 * z[1] + d01 * z[3];
  j[2] = d10 * z[0] + d11 * z[2];
  j[3] = d10 * z[1] + d11 * z[3];
  return true;
}

// Energy of triangle t at x; with grad (6 entries: u, v per corner), its
// gradient too. 0 for a triangle left out.
double TriangleEnergy(const SUntangleProblem& problem, const CFVector& x, double eps,
                      std::uint32_t t, double* grad) {
  double j[4];
  if (!Jacobian(problem, x, t, j)) {
    if (grad != nullptr) std::fill(grad, grad + 6, 0.0);
    return 0.0;
  }
  const double w = problem.weight[t];
  const double det = j[0] * j[3] - j[1] * j[2];
  const double c = Chi(det, eps);
  const double dirichlet = j[0] * j[0] + j[1] * j[1] + j[2] * j[2] + j[3] * j[3];
  const double numerator = (1.0 - kTheta) * dirichlet + kTheta * (det * det + 1.0);
  if (grad == nullptr) return w * numerator / c;
  const double root = std::sqrt(eps * eps + det * det);
  const double chiSlope = 0.5 * (1.0 + det / root);
  const double onJ = w * 2.0 * (1.0 - kTheta) / c;
  const double onDet = w * (2.0 * kTheta * det / c - numerator * chiSlope / (c * c));
  // d det / d J = [[j3, -j2], [-j1, j0]].
  const double g00 = onJ * j[0] + onDet * j[3];
  const double g01 = onJ * j[1] - onDet * j[2];
  const double g10 = onJ * j[2] - onDet * j[1];
  const double g11 = onJ * j[3] + onDet * j[0];
  const double* z = &problem.inverse[4 * std::size_t(t)];
  // d E / d D = G Z^T.
  const double du1 = g00 * z[0] + g01 * z[1];
  const double du2 = g00 * z[2] + g01 * z[3];
  const double dv1 = g10 * z[0] + g11 * z[1];
  const double dv2 = g10 * z[2] + g11 * z[3];
  grad[0] = -(du1 + du2);
  grad[1] = -(dv1 + dv2);
  grad[2] = du1;
  grad[3] = dv1;
  grad[4] = du2;
  grad[5] = dv2;
  return w * numerator / c;
}

// The energy at x, the triangles' terms summed in triangle order, so that
// the thread count does not change it.
double Evaluate(const SUntangleProblem& problem, const CFVector& x, double eps,
                std::vector<double>& triEnergy) {
  const auto triCount = static_cast<std::uint32_t>(problem.weight.size());
#pragma omp parallel for schedule(static) if (triCount >= kParallelTris)
  for (std::int64_t t = 0; t < std::int64_t(triCount); ++t) {
    triEnergy[t] = TriangleEnergy(problem, x, eps, std::uint32_t(t), nullptr);
  }
  double energy = 0.0;
  for (const double e : triEnergy) energy += e;
  return energy;
}

std::uint32_t VertexCount(const SUntangleProblem& problem) {
  return static_cast<std::uint32_t>(problem.firstCorner.size() - 1);
}

// The energy at x and its gradient (2 per vertex), each triangle's terms
// first, then gathered per vertex in corner order, so that the thread count
// does not change them.
double EvaluateWithGradient(const SUntangleProblem& problem, const CFVector& x, double eps,
                            std::vector<double>& triEnergy, std::vector<double>& triGrad,
                            std::vector<double>& grad) {
  const auto triCount = static_cast<std::uint32_t>(problem.weight.size());
  const std::uint32_t n = VertexCount(problem);
  // One parallel region for both passes: waking the threads costs more
  // than a pass over a mid-sized island.
#pragma omp parallel if (triCount >= kParallelTris)
  {
#pragma omp for schedule(static)
    for (std::int64_t t = 0; t < std::int64_t(triCount); ++t) {
      triEnergy[t] = TriangleEnergy(problem, x, eps, std::uint32_t(t), &triGrad[6 * t]);
    }
#pragma omp for schedule(static)
    for (std::int64_t v = 0; v < std::int64_t(n); ++v) {
      double gu = 0.0;
      double gv = 0.0;
      for (std::uint32_t i = problem.firstCorner[v]; i < problem.firstCorner[v + 1]; ++i) {
        const std::uint32_t corner = problem.cornerAt[i];
        gu += triGrad[6 * std::size_t(corner / 3) + 2 * (corner % 3)];
        gv += triGrad[6 * std::size_t(corner / 3) + 2 * (corner % 3) + 1];
      }
      grad[2 * v] = gu;
      grad[2 * v + 1] = gv;
    }
  }
  double energy = 0.0;
  for (const double e : triEnergy) energy += e;
  return energy;
}

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

// y += a x.
void AddScaled(std::vector<double>& y, double a, const std::vector<double>& x) {
  for (std::size_t i = 0; i < y.size(); ++i) y[i] += a * x[i];
}

// The smallest t > 0 at which the UV triangle of corners c, moved by t d,
// has no area, or infinity: its signed area is a quadratic in t.
double StepToCollapse(const CFVector& x, const std::vector<double>& d, const std::uint32_t* c) {
  const double e1u = x[2 * c[1]] - x[2 * c[0]];
  const double e1v = x[2 * c[1] + 1] - x[2 * c[0] + 1];
  const double e2u = x[2 * c[2]] - x[2 * c[0]];
  const double e2v = x[2 * c[2] + 1] - x[2 * c[0] + 1];
  const double f1u = d[2 * c[1]] - d[2 * c[0]];
  const double f1v = d[2 * c[1] + 1] - d[2 * c[0] + 1];
  const double f2u = d[2 * c[2]] - d[2 * c[0]];
  const double f2v = d[2 * c[2] + 1] - d[2 * c[0] + 1];
  const double a = e1u * e2v - e1v * e2u;
  const double b = e1u * f2v - e1v * f2u + f1u * e2v - f1v * e2u;
  const double q = f1u * f2v - f1v * f2u;
  constexpr double kNoRoot = std::numeric_limits<double>::infinity();
  if (std::abs(q) <= 1e-14 * std::abs(b)) return b < 0.0 ? -a / b : kNoRoot;
  const double disc = b * b - 4.0 * a * q;
  if (disc < 0.0) return kNoRoot;
  // The two roots without cancellation: r1 = h / q, r2 = a / h.
  const double h = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  double smallest = kNoRoot;
  for (const double root : {h / q, h != 0.0 ? a / h : kNoRoot}) {
    if (root > 0.0) smallest = std::min(smallest, root);
  }
  return smallest;
}

// The largest step along d from x that turns no triangle over or collapses
// it (Smith and Schaefer, "Bijective parameterization with free boundaries",
// 2015): a barrier's line search started beyond it is refused, and halving
// from there takes dozens of trials where a layout's squeezed triangles are
// millions of times smaller than its steps.
double LargestFlipFreeStep(const SUntangleProblem& problem, const CFVector& x,
                           const std::vector<double>& d) {
  const auto triCount = static_cast<std::int64_t>(problem.weight.size());
  double largest = std::numeric_limits<double>::infinity();
#pragma omp parallel for schedule(static) reduction(min : largest) if (triCount >= kParallelTris)
  for (std::int64_t t = 0; t < triCount; ++t) {
    const std::uint32_t* c = &problem.corners[3 * std::size_t(t)];
    if (c[0] != kNone) largest = std::min(largest, StepToCollapse(x, d, c));
  }
  return largest;
}

// Lowers the energy at eps from x by limited-memory BFGS (Nocedal and
// Wright, "Numerical Optimization", algorithm 7.4) with a backtracking line
// search, as the paper does: the whole layout moves at once, where sweeps
// of single vertices take thousands of rounds to carry a fold's mend across
// a large island. A direction the line search refuses is dropped with the
// memory, and the next step follows the gradient. Stops after largestSteps
// steps, when a step lowers the energy by less than a relative 1e-9, when
// kProgressInterval steps lowered it by less than a fifth, or when done (if
// given) says so.
void MinimizeForEps(const SUntangleProblem& problem, CFVector& x, double eps, int largestSteps,
                    const std::function<bool(const CFVector&)>& done) {
  // How often done is asked.
  constexpr int kDoneInterval = 25;
  // How often the progress is weighed.
  constexpr int kProgressInterval = 500;
  constexpr std::size_t kMemory = 4;
  const std::size_t size = 2 * std::size_t(VertexCount(problem));
  std::vector<double> triEnergy(problem.weight.size());
  std::vector<double> triGrad(6 * problem.weight.size());
  std::vector<double> grad(size);
  std::vector<double> nextGrad(size);
  std::vector<double> direction(size);
  std::vector<std::vector<double>> steps;
  std::vector<std::vector<double>> gradSteps;
  std::vector<double> rho;
  std::vector<double> alpha(kMemory);
  CFVector trial(x.GetSize());
  double energy = EvaluateWithGradient(problem, x, eps, triEnergy, triGrad, grad);
  double energyBefore = energy;
  for (int step = 0; step < largestSteps; ++step) {
    // The two-loop recursion: direction = -H grad.
    for (std::size_t i = 0; i < size; ++i) direction[i] = -grad[i];
    for (std::size_t k = steps.size(); k-- > 0;) {
      alpha[k] = rho[k] * Dot(steps[k], direction);
      AddScaled(direction, -alpha[k], gradSteps[k]);
    }
    if (!steps.empty()) {
      const double gamma =
          Dot(steps.back(), gradSteps.back()) / Dot(gradSteps.back(), gradSteps.back());
      for (double& d : direction) d *= gamma;
    } else {
      // The first step moves no vertex further than a tenth of a mean edge.
      double largest = 0.0;
      for (const double d : direction) largest = std::max(largest, std::abs(d));
      if (!(largest > 0.0)) return;
      for (double& d : direction) d *= 0.1 * problem.meanEdge / largest;
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const double beta = rho[k] * Dot(gradSteps[k], direction);
      AddScaled(direction, alpha[k] - beta, steps[k]);
    }
    double slope = Dot(grad, direction);
    if (!(slope < 0.0)) {
      // Not a descent direction: start the memory again from the gradient.
      steps.clear();
      gradSteps.clear();
      rho.clear();
      continue;
    }
    // At eps 0 the step stops short of the first triangle it would collapse.
    double t = eps > 0.0 ? 1.0 : std::min(1.0, 0.8 * LargestFlipFreeStep(problem, x, direction));
    if (!(t > 0.0)) return;
    double next = energy;
    bool fell = false;
    for (int halving = 0; halving < 30; ++halving, t *= 0.5) {
      for (std::size_t i = 0; i < size; ++i) trial[i] = x[i] + t * direction[i];
      // The energy alone for a trial, which a barrier often refuses.
      next = Evaluate(problem, trial, eps, triEnergy);
      if (std::isfinite(next) && next <= energy + 1e-4 * t * slope) {
        fell = true;
        break;
      }
    }
    if (!fell) {
      if (steps.empty()) return;
      // The memory's direction leads a squeezed triangle into its barrier:
      // the next step starts again from the gradient.
      steps.clear();
      gradSteps.clear();
      rho.clear();
      continue;
    }
    next = EvaluateWithGradient(problem, trial, eps, triEnergy, triGrad, nextGrad);
    // The oldest pair's storage takes the new one.
    std::vector<double> s;
    std::vector<double> y;
    if (steps.size() == kMemory) {
      s = std::move(steps.front());
      y = std::move(gradSteps.front());
      steps.erase(steps.begin());
      gradSteps.erase(gradSteps.begin());
      rho.erase(rho.begin());
    }
    s.resize(size);
    y.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
      s[i] = trial[i] - x[i];
      y[i] = nextGrad[i] - grad[i];
    }
    const double curvature = Dot(s, y);
    if (curvature > 1e-16 * std::sqrt(Dot(s, s) * Dot(y, y))) {
      steps.push_back(std::move(s));
      gradSteps.push_back(std::move(y));
      rho.push_back(1.0 / curvature);
    }
    std::swap(x, trial);
    std::swap(grad, nextGrad);
    const double fall = energy - next;
    energy = next;
    if (fall <= 1e-9 * std::abs(energy)) return;
    if ((step + 1) % kProgressInterval == 0) {
      // A layout whose energy fell by less than a fifth in that many steps
      // is stuck in a slow valley: its further steps cost more than they
      // give.
      if (!(energy < 0.8 * energyBefore)) return;
      energyBefore = energy;
    }
    if (done && (step + 1) % kDoneInterval == 0 && done(x)) return;
  }
}

// The centre of the positions' box.
void BoxCentre(const CFVector& positions, double& cu, double& cv) {
  double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  double hi[2] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
  for (std::uint32_t i = 0; i + 1 < positions.GetSize(); i += 2) {
    for (std::uint32_t axis = 0; axis < 2; ++axis) {
      lo[axis] = std::min(lo[axis], positions[i + axis]);
      hi[axis] = std::max(hi[axis], positions[i + axis]);
    }
  }
  cu = 0.5 * (lo[0] + hi[0]);
  cv = 0.5 * (lo[1] + hi[1]);
}

// Unsigned UV area of the triangles the problem holds.
double LayoutArea(const SUntangleProblem& problem, const CFVector& x) {
  double area = 0.0;
  const auto triCount = static_cast<std::uint32_t>(problem.weight.size());
  for (std::uint32_t t = 0; t < triCount; ++t) {
    double j[4];
    if (!Jacobian(problem, x, t, j)) continue;
    area += std::abs(j[0] * j[3] - j[1] * j[2]) * problem.area[t];
  }
  return area;
}

void ScaleAbout(CFVector& positions, double cu, double cv, double scale) {
  for (std::uint32_t i = 0; i + 1 < positions.GetSize(); i += 2) {
    positions[i] = (positions[i] - cu) * scale + cu;
    positions[i + 1] = (positions[i + 1] - cv) * scale + cv;
  }
}

// The centre and the factor of the scaling below.
struct SScaling {
  double cu = 0.0;
  double cv = 0.0;
  double scale = 1.0;
};

// x scaled about its box centre to the reference area; false when it has
// no area to scale.
bool ScaleToReferenceArea(const SUntangleProblem& problem, CFVector& x, SScaling& scaling) {
  BoxCentre(x, scaling.cu, scaling.cv);
  const double area = LayoutArea(problem, x);
  scaling.scale = area > 0.0 ? std::sqrt(problem.totalArea / area) : 1.0;
  if (!std::isfinite(scaling.scale) || !(scaling.scale > 0.0)) return false;
  ScaleAbout(x, scaling.cu, scaling.cv, scaling.scale);
  return true;
}

}  // namespace

double MinRelativeArea(const CSubMesh& island, const CFVector& positions) {
  const std::uint32_t triCount = island.GetTrisNB();
  std::vector<double> area3D(triCount, -1.0);
  std::vector<double> areaUV(triCount, 0.0);
  double total3D = 0.0;
  double totalUV = 0.0;
  std::uint32_t counted = 0;
  for (std::uint32_t t = 0; t < triCount; ++t) {
    std::uint32_t c[3];
    if (island.GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN) || !TriCorners(island, t, c)) {
      continue;
    }
    const CVector3& p0 = island.GetVert(c[0]).GetXYZ();
    area3D[t] =
        0.5 *
        (island.GetVert(c[1]).GetXYZ() - p0).Cross(island.GetVert(c[2]).GetXYZ() - p0).Length();
    const double du1 = positions[2 * c[1]] - positions[2 * c[0]];
    const double dv1 = positions[2 * c[1] + 1] - positions[2 * c[0] + 1];
    const double du2 = positions[2 * c[2]] - positions[2 * c[0]];
    const double dv2 = positions[2 * c[2] + 1] - positions[2 * c[0] + 1];
    areaUV[t] = 0.5 * (du1 * dv2 - dv1 * du2);
    total3D += area3D[t];
    totalUV += std::abs(areaUV[t]);
    ++counted;
  }
  if (counted == 0 || !(totalUV > 0.0)) return counted == 0 ? 1.0 : 0.0;
  const double scale = total3D / totalUV;
  const double floor3D = 1e-6 * total3D / counted;
  double smallest = 1.0;
  for (std::uint32_t t = 0; t < triCount; ++t) {
    if (area3D[t] > floor3D) smallest = std::min(smallest, scale * areaUV[t] / area3D[t]);
  }
  return smallest;
}

bool SpreadCollapsedLayout(const CSubMesh& island, const CFastVector<double>& angles,
                           CFVector& positions, int largestSteps, double enoughAreaRatio) {
  const std::uint32_t n = island.GetVertsNB();
  if (positions.GetSize() != 2 * n || n < 3) return false;
  std::unordered_set<std::uint32_t> flipped;
  if (NOptimize::FindFlippedTris(island, positions, flipped) > 0) return false;
  // The flattening's shapes, but the 3D triangle where the flattening gives
  // an angle near 0: the triangles it squeezes get angles near 0 and pi,
  // whose shapes would hold them squeezed.
  constexpr double kSmallestShapeAngle = 0.2;
  const SUntangleProblem problem = BuildProblem(island, angles, kSmallestShapeAngle);
  if (!(problem.totalArea > 0.0) || !(problem.meanEdge > 0.0)) return false;

  CFVector x = positions;
  SScaling scaling;
  if (!ScaleToReferenceArea(problem, x, scaling)) return false;
  const double smallestBefore = MinRelativeArea(island, x);
  // At eps 0 chi is the determinant itself: a step that would turn a
  // triangle over or collapse it meets an infinite energy and is cut back.
  MinimizeForEps(problem, x, 0.0, largestSteps, [&](const CFVector& at) {
    return MinRelativeArea(island, at) >= enoughAreaRatio;
  });
  if (x.HasNaN() || NOptimize::FindFlippedTris(island, x, flipped) > 0) return false;
  if (!(MinRelativeArea(island, x) > smallestBefore)) return false;
  ScaleAbout(x, scaling.cu, scaling.cv, 1.0 / scaling.scale);
  positions = std::move(x);
  return true;
}

}  // namespace NTZR
