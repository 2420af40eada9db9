#include "unfold/cabf.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "platform/sparsesystem.h"
#include "unfold/csmatrix.h"

namespace NTZR {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2.0;

// The mesh holds one side of its symmetric islands: boundary vertices on the
// symmetry plane get a straight-border row.
constexpr int kModeSymmetricHalf = 0x1;
constexpr std::uint32_t kNoSubID = 0xFFFFFFFFu;

void RequireAngleCount(const CFastVector<double>& angles, std::uint32_t expected,
                       const char* function, const char* name) {
  if (angles.GetSize() != expected) {
    NTZR_THROW_CODE_EX(std::string(function) + ": " + name + " has " +
                       std::to_string(angles.GetSize()) + " entries, " + std::to_string(expected) +
                       " expected (three per triangle)");
  }
}

// The angle indices of one vertex, one triple per triangle of the vertex that
// lies in the sub-mesh: at the vertex, at the next corner, at the previous
// corner.
struct SWheel {
  std::vector<std::uint32_t> at;
  std::vector<std::uint32_t> next;
  std::vector<std::uint32_t> previous;
};

SWheel CollectWheel(const CSubMesh& subMesh, std::uint32_t vertSub) {
  const CVertexUV& vertex = subMesh.GetVert(vertSub);
  SWheel wheel;
  const std::uint32_t count = vertex.GetTrisNB();
  wheel.at.reserve(count);
  wheel.next.reserve(count);
  wheel.previous.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t at = CABF::GetAngleIndex(subMesh, vertex, k, 0);
    // A patch vertex may touch triangles outside the patch: they have no
    // angles here.
    if (at == CABF::kNoAngle) continue;
    wheel.at.push_back(at);
    wheel.next.push_back(CABF::GetAngleIndex(subMesh, vertex, k, 1));
    wheel.previous.push_back(CABF::GetAngleIndex(subMesh, vertex, k, 2));
  }
  return wheel;
}

// A boundary vertex on the symmetry plane with exactly two plane edges: the
// border must run straight through it.
bool IsPlaneVertex(const CSubMesh& subMesh, std::uint32_t vertSub) {
  if (subMesh.IsVertInterior(vertSub)) return false;
  const CVertexUV& vertex = subMesh.GetVert(vertSub);
  if ((vertex.GetProperties() & CVertexUV::PROPERTY_SYM_ON_PLANE) == 0) return false;
  std::uint32_t planeEdges = 0;
  for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
    if (vertex.GetEdge(i).HasProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE)) ++planeEdges;
  }
  return planeEdges == 2;
}

double Cotangent(double angle) { return std::tan(kHalfPi - angle); }

}  // namespace

CABF::CExSolveFailed::CExSolveFailed(int solveResult)
    : CEx(solveResult == kSolveOutOfMemory
              ? "Angle based flattening: out of memory in the linear solve"
              : "Angle based flattening: the linear solve failed"),
      m_solveResult(solveResult) {}

CABF::CExSolveFailed::~CExSolveFailed() = default;

std::uint32_t CABF::GetAngleIndex(const CSubMesh& subMesh, const CVertexUV& vertex, std::uint32_t k,
                                  std::uint32_t offset) {
  const std::uint32_t triGlob = vertex.GetTriID(k);
  const std::uint32_t triSub = subMesh.GetTriSubID(triGlob);
  if (triSub == kNoSubID) return kNoAngle;
  const int corner = vertex.GetTri(k).FindVert(vertex.GetID());
  return 3 * triSub + (std::uint32_t(corner) + offset) % 3;
}

void CABF::ComputeMeshAngles(const CSubMesh& subMesh, double minAngle, CFastVector<double>& out,
                             bool xyz) {
  const std::uint32_t triCount = subMesh.GetTrisNB();
  out.Reset(3 * triCount);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const CTriUV& tri = subMesh.GetTri(t);
    double angle[3] = {tri.GetAngle(0, xyz), tri.GetAngle(1, xyz), tri.GetAngle(2, xyz)};
    if (angle[0] < minAngle || angle[1] < minAngle || angle[2] < minAngle) {
      std::uint32_t smallest = 0;
      std::uint32_t largest = 0;
      for (std::uint32_t k = 1; k < 3; ++k) {
        if (angle[k] < angle[smallest]) smallest = k;
        if (angle[k] > angle[largest]) largest = k;
      }
      std::uint32_t middle = 3 - smallest - largest;
      if (smallest == largest) {
        largest = (smallest + 1) % 3;
        middle = (smallest + 2) % 3;
      }
      // Lifting only the smallest angle and taking twice the lift from the
      // largest keeps the sum, so the triangle condition is not disturbed.
      const double lift = minAngle - angle[smallest];
      angle[smallest] += lift;
      angle[middle] += lift;
      angle[largest] -= 2.0 * lift;
    }
    for (std::uint32_t k = 0; k < 3; ++k) out[3 * t + k] = angle[k];
  }
}

void CABF::ComputeStartAngles(const CSubMesh& subMesh, double minAngle,
                              const CFastVector<double>& W, CFastVector<double>& out) {
  const std::uint32_t angleCount = 3 * subMesh.GetTrisNB();
  RequireAngleCount(W, angleCount, "CABF::ComputeStartAngles", "W");
  out.Assign(W);
  for (std::uint32_t v = 0; v < subMesh.GetVertsNB(); ++v) {
    if (!subMesh.IsVertInterior(v)) continue;
    const SWheel wheel = CollectWheel(subMesh, v);
    double sum = 0.0;
    for (std::uint32_t j : wheel.at) sum += W[j];
    // Vertices far from a flat angle sum (cone tips) are scaled all the way
    // to 2 pi; nearly flat ones are left nearly alone.
    const double f = std::min(1.0, std::sqrt(std::abs(1.0 - kTwoPi / sum)));
    const double scale = kTwoPi * f / sum + (1.0 - f);
    for (std::uint32_t j : wheel.at) out[j] = scale * W[j];
  }
  for (double& angle : out) {
    if (angle < minAngle) angle = minAngle;
    if (angle > kPi - minAngle) angle = kPi - minAngle;
  }
}

bool CABF::NewtonStep(const CSubMesh& subMesh, double minAngle, const CFastVector<double>& W,
                      const CFastVector<double>& S, CFastVector<double>& A) {
  const std::uint32_t triCount = subMesh.GetTrisNB();
  const std::uint32_t angleCount = 3 * triCount;
  RequireAngleCount(W, angleCount, "CABF::NewtonStep", "W");
  RequireAngleCount(S, angleCount, "CABF::NewtonStep", "S");

  const int mode = subMesh.GetMultiMesh().GetIntByPath("CreationInfo.Mode");
  std::vector<SWheel> interior;
  std::vector<SWheel> plane;
  for (std::uint32_t v = 0; v < subMesh.GetVertsNB(); ++v) {
    if (subMesh.IsVertInterior(v)) {
      interior.push_back(CollectWheel(subMesh, v));
    } else if ((mode & kModeSymmetricHalf) != 0 && IsPlaneVertex(subMesh, v)) {
      plane.push_back(CollectWheel(subMesh, v));
    }
  }
  const std::uint32_t interiorCount = std::uint32_t(interior.size());
  const std::uint32_t rowCount = triCount + 2 * interiorCount + std::uint32_t(plane.size());

  // J is assembled by columns (one per angle); an angle meets at most its
  // triangle row, one vertex or plane row and two wheel rows.
  CSMatrix jacobian;
  jacobian.Init(rowCount, angleCount, 4);
  CFVector rhs(rowCount);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    double sum = 0.0;
    for (std::uint32_t k = 0; k < 3; ++k) {
      jacobian.Append(t, 3 * t + k, 1.0);
      sum += S[3 * t + k];
    }
    rhs[t] = kPi - sum;
  }
  for (std::uint32_t i = 0; i < interiorCount; ++i) {
    const SWheel& wheel = interior[i];
    const std::uint32_t sumRow = triCount + i;
    const std::uint32_t wheelRow = triCount + interiorCount + i;
    double sum = 0.0;
    double logRatio = 0.0;
    for (std::size_t k = 0; k < wheel.at.size(); ++k) {
      jacobian.Append(sumRow, wheel.at[k], 1.0);
      sum += S[wheel.at[k]];
      const double next = S[wheel.next[k]];
      const double previous = S[wheel.previous[k]];
      jacobian.Append(wheelRow, wheel.next[k], Cotangent(next));
      jacobian.Append(wheelRow, wheel.previous[k], -Cotangent(previous));
      logRatio += std::log(std::sin(previous) / std::sin(next));
    }
    rhs[sumRow] = kTwoPi - sum;
    rhs[wheelRow] = logRatio;
  }
  for (std::size_t p = 0; p < plane.size(); ++p) {
    const std::uint32_t row = triCount + 2 * interiorCount + std::uint32_t(p);
    double sum = 0.0;
    for (std::uint32_t j : plane[p].at) {
      jacobian.Append(row, j, 1.0);
      sum += S[j];
    }
    rhs[row] = kPi - sum;
  }

  jacobian.ScaleColumns(W);
  CSMatrix normal;
  jacobian.MultiplyByTranspose(jacobian, normal);
  CFVector y;
  const int solved = normal.Solve(y, rhs, true);
  // Without a solution the step has nothing to say; reporting it keeps the
  // caller from laying out the start angles as if they were flattened.
  if (solved != kSolveSuccess) throw CExSolveFailed(solved);
  if (y.HasNaN()) throw CExSolveFailed(kSolveFailure);

  CFVector x;
  jacobian.MultiplyTransposed(y, x);
  bool outOfDomain = false;
  A.Resize(S.GetSize());
  for (std::uint32_t j = 0; j < angleCount; ++j) {
    double delta = W[j] * x[j];
    const double angle = S[j] + delta;
    if (angle < 0.0 || angle > kPi) outOfDomain = true;
    if (angle < minAngle) delta = minAngle - S[j];
    if (S[j] + delta > kPi - minAngle) delta = kPi - minAngle - S[j];
    A[j] = S[j] + delta;
  }
  return outOfDomain;
}

unsigned CABF::PreIterate(const CSubMesh& subMesh, double minAngle, CFastVector<double>& angles,
                          unsigned maxSteps) {
  CFVector reference;
  ComputeMeshAngles(subMesh, minAngle, reference, true);
  CFVector start;
  ComputeStartAngles(subMesh, minAngle, reference, start);
  angles.Zero();
  for (unsigned step = 0; step < maxSteps; ++step) {
    if (!NewtonStep(subMesh, minAngle, reference, start, angles)) return step;
    start.Assign(angles);
  }
  return maxSteps;
}

void CABF::BuildPositionSystem(const CSubMesh& subMesh, double minAngle,
                               const CFastVector<double>& angles, CSMatrix& N,
                               CFastVector<double>& b) {
  const std::uint32_t triCount = subMesh.GetTrisNB();
  const std::uint32_t vertCount = subMesh.GetVertsNB();
  if (angles.GetSize() < 3 * triCount) {
    NTZR_THROW_CODE_EX("CABF::BuildPositionSystem: angles has " + std::to_string(angles.GetSize()) +
                       " entries, " + std::to_string(3 * triCount) +
                       " needed (three per triangle)");
  }
  // Stored transposed: column e holds the coefficients of equation e.
  CSMatrix equations;
  equations.Init(2 * vertCount, 2 * triCount, 5);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const CTriUV& tri = subMesh.GetTri(t);
    double angle[3];
    double sine[3];
    std::uint32_t vert[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
      angle[k] = angles[3 * t + k];
      sine[k] = std::sin(angle[k]);
      vert[k] = subMesh.GetVertSubID(tri.GetVertID(k));
    }
    // The ratio divides by the last corner's sine: the largest keeps it far
    // from zero.
    const double largest = std::max({sine[0], sine[1], sine[2]});
    std::uint32_t first = 0;
    if (sine[2] != largest) first = sine[0] == largest ? 1 : 2;
    const std::uint32_t c0 = first;
    const std::uint32_t c1 = (first + 1) % 3;
    const std::uint32_t c2 = (first + 2) % 3;

    const double ratio = sine[c1] / std::max(sine[c2], minAngle);
    const double c = ratio * std::sin(angle[c0]);
    const double k = ratio * std::cos(angle[c0]);
    const std::uint32_t x0 = 2 * vert[c0], y0 = x0 + 1;
    const std::uint32_t x1 = 2 * vert[c1], y1 = x1 + 1;
    const std::uint32_t x2 = 2 * vert[c2], y2 = x2 + 1;
    // P2 - P0 = ratio R(a0) (P1 - P0), one equation per coordinate.
    const std::uint32_t eu = 2 * t;
    equations.Append(x0, eu, k - 1.0);
    equations.Append(y0, eu, -c);
    equations.Append(x1, eu, -k);
    equations.Append(y1, eu, c);
    equations.Append(x2, eu, 1.0);
    const std::uint32_t ev = 2 * t + 1;
    equations.Append(x0, ev, c);
    equations.Append(y0, ev, k - 1.0);
    equations.Append(x1, ev, -c);
    equations.Append(y1, ev, -k);
    equations.Append(y2, ev, 1.0);
  }
  equations.MultiplyByTranspose(equations, N);
  b.Reset(2 * vertCount);
}

}  // namespace NTZR
