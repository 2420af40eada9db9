#include "unfold/cabf.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "platform/sparsesystem.h"
#include "platform/symmetricsolver.h"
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
// From this many triangles (or vertices) the loops run in parallel.
constexpr std::uint32_t kParallelTriangles = 4096;

void RequireAngleCount(const CFastVector<double>& angles, std::uint32_t expected,
                       const char* function, const char* name) {
  if (angles.GetSize() != expected) {
    NTZR_THROW_CODE_EX(std::string(function) + ": " + name + " has " +
                       std::to_string(angles.GetSize()) + " entries, " + std::to_string(expected) +
                       " expected (three per triangle)");
  }
}

// Calls visit(angle index) for the angle at the vertex in each of its
// triangles that lies in the sub-mesh (a patch vertex may touch triangles
// outside the patch: they have no angles here).
template <class TVisit>
void ForEachAngleAt(const CSubMesh& subMesh, std::uint32_t vertSub, TVisit&& visit) {
  const CVertexUV& vertex = subMesh.GetVert(vertSub);
  for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) {
    const std::uint32_t at = CABF::GetAngleIndex(subMesh, vertex, k, 0);
    if (at != CABF::kNoAngle) visit(at);
  }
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
#pragma omp parallel for schedule(static) if (triCount >= kParallelTriangles)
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
  const auto vertCount = std::int64_t(subMesh.GetVertsNB());
#pragma omp parallel for schedule(static) if (vertCount >= kParallelTriangles)
  for (std::int64_t vi = 0; vi < vertCount; ++vi) {
    const auto v = std::uint32_t(vi);
    if (!subMesh.IsVertInterior(v)) continue;
    double sum = 0.0;
    ForEachAngleAt(subMesh, v, [&](std::uint32_t j) { sum += W[j]; });
    // Vertices far from a flat angle sum (cone tips) are scaled all the way
    // to 2 pi; nearly flat ones are left nearly alone.
    const double f = std::min(1.0, std::sqrt(std::abs(1.0 - kTwoPi / sum)));
    const double scale = kTwoPi * f / sum + (1.0 - f);
    ForEachAngleAt(subMesh, v, [&](std::uint32_t j) { out[j] = scale * W[j]; });
  }
  for (double& angle : out) {
    if (angle < minAngle) angle = minAngle;
    if (angle > kPi - minAngle) angle = kPi - minAngle;
  }
}

namespace {

constexpr std::uint32_t kNoOwner = 0xFFFFFFFFu;

// What the steps on one sub-mesh share: the rows of the constraint system
// and the pattern, ordering and factors of its reduced normal matrix.
//
// The triangle rows of the normal matrix are eliminated; the reduced rows
// are, for the I interior vertices, a sum row o and a wheel row I + o each,
// then one row I + o per plane vertex, o being the vertex's owner number
// (interior vertices first). The triangle rows of the
// normal matrix (JD)(JD)^T form a diagonal block (no two triangles share an
// angle), so they are eliminated per triangle and only the Schur complement
// on the vertex rows is factored: half the unknowns of the full system, the
// same solution up to rounding (the ABF++ reduction: Sheffer, Lévy, Mogilnitsky,
// Bogomyakov, "ABF++: fast and robust angle based flattening", 2005).
struct SFlatteningSystem {
  std::uint32_t triCount = 0;
  std::uint32_t interiorCount = 0;
  std::uint32_t ownerCount = 0;
  std::vector<std::uint32_t> triVerts;         // 3T vertex sub-ids
  std::vector<std::uint32_t> ownerOfVert;      // per vertex sub-id, kNoOwner
  std::vector<std::uint32_t> ownerAngleStart;  // ownerCount + 1 offsets
  std::vector<std::uint32_t> ownerAngles;      // the angles at each owner
  SCompressedColumns reduced;                  // pattern of the reduced matrix
  std::vector<std::uint32_t> ownerOfColumn;    // its rows' owners: one group each
  // K_R P K_R^T is positive definite whenever the rows are independent:
  // Cholesky, with LU kept for degenerate wheels that leave it semi-definite.
  CSymmetricSolver solver;

  std::uint32_t GetReducedSize() const { return interiorCount + ownerCount; }
};

// One triangle's part of the vertex rows: the rows it touches and their
// scaled Jacobian entries on its three angles, and its weights.
struct SLocalRows {
  std::uint32_t count = 0;
  std::uint32_t row[6];
  double entry[6][3];
  double w[3];
  double wNorm2 = 0.0;
};

// cotangents: of the linearisation point's angles, one per angle.
void CollectLocalRows(const SFlatteningSystem& system, std::uint32_t t,
                      const CFastVector<double>& W, const CFastVector<double>& cotangents,
                      SLocalRows& local) {
  local.count = 0;
  local.wNorm2 = 0.0;
  double cotangent[3];
  for (std::uint32_t k = 0; k < 3; ++k) {
    local.w[k] = W[3 * t + k];
    local.wNorm2 += local.w[k] * local.w[k];
    cotangent[k] = cotangents[3 * t + k];
  }
  for (std::uint32_t k = 0; k < 3; ++k) {
    const std::uint32_t owner = system.ownerOfVert[system.triVerts[3 * t + k]];
    if (owner == kNoOwner) continue;
    const std::uint32_t next = (k + 1) % 3;
    const std::uint32_t previous = (k + 2) % 3;
    // Sum row (interior) or plane row: the angle at the vertex.
    double* sumEntry = local.entry[local.count];
    sumEntry[0] = sumEntry[1] = sumEntry[2] = 0.0;
    sumEntry[k] = local.w[k];
    local.row[local.count++] = owner;
    if (owner >= system.interiorCount) {
      local.row[local.count - 1] = system.interiorCount + owner;
      continue;
    }
    double* wheelEntry = local.entry[local.count];
    wheelEntry[k] = 0.0;
    wheelEntry[next] = cotangent[next] * local.w[next];
    wheelEntry[previous] = -cotangent[previous] * local.w[previous];
    local.row[local.count++] = system.interiorCount + owner;
  }
}

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void BuildFlatteningSystem(const CSubMesh& subMesh, SFlatteningSystem& system) {
  const int mode = subMesh.GetMultiMesh().GetIntByPath("CreationInfo.Mode");
  const std::uint32_t vertCount = subMesh.GetVertsNB();
  system.triCount = subMesh.GetTrisNB();
  system.triVerts.resize(3 * std::size_t(system.triCount));
#pragma omp parallel for schedule(static) if (system.triCount >= kParallelTriangles)
  for (std::uint32_t t = 0; t < system.triCount; ++t) {
    const CTriUV& tri = subMesh.GetTri(t);
    for (std::uint32_t k = 0; k < 3; ++k) {
      system.triVerts[3 * t + k] = subMesh.GetVertSubID(tri.GetVertID(k));
    }
  }
  std::vector<std::uint32_t> interior;
  std::vector<std::uint32_t> plane;
  for (std::uint32_t v = 0; v < vertCount; ++v) {
    if (subMesh.IsVertInterior(v)) {
      interior.push_back(v);
    } else if ((mode & kModeSymmetricHalf) != 0 && IsPlaneVertex(subMesh, v)) {
      plane.push_back(v);
    }
  }
  system.interiorCount = std::uint32_t(interior.size());
  system.ownerCount = system.interiorCount + std::uint32_t(plane.size());
  system.ownerOfVert.assign(vertCount, kNoOwner);
  interior.insert(interior.end(), plane.begin(), plane.end());
  for (std::uint32_t o = 0; o < system.ownerCount; ++o) system.ownerOfVert[interior[o]] = o;
  const bool parallel = system.triCount >= kParallelTriangles;
  const auto ownerCount = std::int64_t(system.ownerCount);

  // The angles at each owner: counted, then written, owners in parallel.
  system.ownerAngleStart.assign(system.ownerCount + 1, 0);
#pragma omp parallel for schedule(static) if (parallel)
  for (std::int64_t oi = 0; oi < ownerCount; ++oi) {
    std::uint32_t count = 0;
    ForEachAngleAt(subMesh, interior[std::size_t(oi)], [&](std::uint32_t) { ++count; });
    system.ownerAngleStart[std::size_t(oi) + 1] = count;
  }
  for (std::uint32_t o = 0; o < system.ownerCount; ++o) {
    system.ownerAngleStart[o + 1] += system.ownerAngleStart[o];
  }
  system.ownerAngles.resize(system.ownerAngleStart.back());
#pragma omp parallel for schedule(static) if (parallel)
  for (std::int64_t oi = 0; oi < ownerCount; ++oi) {
    std::uint32_t next = system.ownerAngleStart[std::size_t(oi)];
    ForEachAngleAt(subMesh, interior[std::size_t(oi)],
                   [&](std::uint32_t at) { system.ownerAngles[next++] = at; });
  }

  // The pattern: a vertex row meets every row of the triangles around its
  // vertex. The sum and wheel rows of one vertex share their row set: the
  // sum rows of the interior owners met, then the wheel or plane rows of
  // all owners met, in that order already sorted. Each owner's neighbours
  // are gathered once (into room for three per angle), in parallel.
  const std::uint32_t n = system.GetReducedSize();
  std::vector<std::uint32_t> met(3 * std::size_t(system.ownerAngleStart.back()));
  std::vector<std::uint32_t> metCount(system.ownerCount);
#pragma omp parallel for schedule(static) if (parallel)
  for (std::int64_t oi = 0; oi < ownerCount; ++oi) {
    const auto o = std::uint32_t(oi);
    const auto first = met.begin() + 3 * std::ptrdiff_t(system.ownerAngleStart[o]);
    auto last = first;
    for (std::uint32_t a = system.ownerAngleStart[o]; a < system.ownerAngleStart[o + 1]; ++a) {
      const std::uint32_t t = system.ownerAngles[a] / 3;
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t owner = system.ownerOfVert[system.triVerts[3 * t + k]];
        if (owner != kNoOwner) *last++ = owner;
      }
    }
    std::sort(first, last);
    metCount[o] = std::uint32_t(std::unique(first, last) - first);
  }
  const auto rowsOf = [&](std::uint32_t o) {
    const auto first = met.begin() + 3 * std::ptrdiff_t(system.ownerAngleStart[o]);
    const auto last = first + metCount[o];
    // Owners are numbered interior first: those below I have a sum row.
    const auto interiorEnd = std::lower_bound(first, last, system.interiorCount);
    return std::make_tuple(first, interiorEnd, last);
  };
  system.ownerOfColumn.resize(n);
  SCompressedColumns& reduced = system.reduced;
  reduced.rowCount = reduced.columnCount = n;
  reduced.pointers.assign(std::size_t(n) + 1, 0);
  for (std::uint32_t column = 0; column < n; ++column) {
    const std::uint32_t o = column < system.interiorCount ? column : column - system.interiorCount;
    system.ownerOfColumn[column] = o;
    const auto [first, interiorEnd, last] = rowsOf(o);
    reduced.pointers[column + 1] =
        reduced.pointers[column] + std::int32_t((interiorEnd - first) + (last - first));
  }
  reduced.indices.resize(std::size_t(reduced.pointers.back()));
#pragma omp parallel for schedule(static) if (parallel)
  for (std::int64_t ci = 0; ci < std::int64_t(n); ++ci) {
    const auto column = std::uint32_t(ci);
    const auto [first, interiorEnd, last] = rowsOf(system.ownerOfColumn[column]);
    auto out = reduced.indices.begin() + reduced.pointers[column];
    for (auto it = first; it != interiorEnd; ++it) *out++ = std::int32_t(*it);
    for (auto it = first; it != last; ++it) *out++ = std::int32_t(system.interiorCount + *it);
  }
  reduced.values.assign(reduced.indices.size(), 0.0);
}

// The position of row in the sorted column of the reduced pattern.
std::size_t FindInColumn(const SCompressedColumns& m, std::uint32_t column, std::uint32_t row) {
  const auto first = m.indices.begin() + m.pointers[column];
  const auto last = m.indices.begin() + m.pointers[column + 1];
  return std::size_t(std::lower_bound(first, last, std::int32_t(row)) - m.indices.begin());
}

// Solves the reduced system into y. Small systems take the solver choice of
// CSMatrix::Solve; large ones keep their ordering from step to step.
int SolveReduced(SFlatteningSystem& system, const CFVector& rhs, CFVector& y) {
  const std::uint32_t n = system.GetReducedSize();
  y.Reset(n);
  if (n == 0) return kSolveSuccess;
  const SCompressedColumns& m = system.reduced;
  if (n < CSMatrix::kLargeSystemColumns) {
    CSMatrix matrix;
    matrix.Init(n, n, 0);
    for (std::uint32_t j = 0; j < n; ++j) {
      for (std::int32_t e = m.pointers[j]; e < m.pointers[j + 1]; ++e) {
        matrix.Append(std::uint32_t(m.indices[e]), j, m.values[e]);
      }
    }
    return matrix.Solve(y, rhs, true);
  }
  // The sum and wheel rows of a vertex share their pattern: the ordering is
  // found on the vertices' graph.
  const int factored = system.solver.Factor(m, system.ownerOfColumn);
  if (factored != kSolveSuccess) return factored;
  return system.solver.Solve(std::span<const double>(rhs.Data(), rhs.GetSize()),
                             std::span<double>(y.Data(), y.GetSize()));
}

// What one Newton step assembles before its solve: the triangle residuals,
// the cotangents of the linearisation point's angles and the reduced
// right-hand side (the reduced matrix's values go into system.reduced).
struct SNewtonStepTerms {
  CFVector triRhs;
  CFVector cotangents;
  CFVector rhs;
};

// Fills the reduced matrix's values and terms at the linearisation point S;
// reads only the pattern of the reduced system otherwise.
void AssembleNewtonStep(SFlatteningSystem& system, const CFastVector<double>& W,
                        const CFastVector<double>& S, SNewtonStepTerms& terms) {
  const std::uint32_t triCount = system.triCount;
  const std::uint32_t interiorCount = system.interiorCount;
  const bool parallel = triCount >= kParallelTriangles;

  // Triangle residuals r_t = pi - sum of its angles, and the cotangents of
  // the angles, which every triangle's rows read about four times.
  CFVector& triRhs = terms.triRhs;
  CFVector& cotangents = terms.cotangents;
  triRhs.Reset(triCount);
  cotangents.Reset(3 * triCount);
#pragma omp parallel for schedule(static) if (parallel)
  for (std::uint32_t t = 0; t < triCount; ++t) {
    triRhs[t] = kPi - (S[3 * t] + S[3 * t + 1] + S[3 * t + 2]);
    for (std::uint32_t k = 0; k < 3; ++k) cotangents[3 * t + k] = Cotangent(S[3 * t + k]);
  }

  // The reduced matrix K_R P K_R^T and right-hand side r_R - K_R P' r_T,
  // with P = I - w w^T / |w|^2 per triangle; each owner writes only its own
  // columns and rows.
  SCompressedColumns& m = system.reduced;
  CFVector& rhs = terms.rhs;
  rhs.Reset(system.GetReducedSize());
  const auto ownerCount = std::int64_t(system.ownerCount);
#pragma omp parallel for schedule(static) if (parallel)
  for (std::int64_t oi = 0; oi < ownerCount; ++oi) {
    const auto o = std::uint32_t(oi);
    const bool isInterior = o < interiorCount;
    const std::uint32_t sumRow = isInterior ? o : interiorCount + o;
    const std::uint32_t wheelRow = interiorCount + o;
    std::fill(m.values.begin() + m.pointers[sumRow], m.values.begin() + m.pointers[sumRow + 1],
              0.0);
    if (isInterior) {
      std::fill(m.values.begin() + m.pointers[wheelRow],
                m.values.begin() + m.pointers[wheelRow + 1], 0.0);
    }
    double sum = 0.0;
    double logRatio = 0.0;
    double sumCorrection = 0.0;
    double wheelCorrection = 0.0;
    SLocalRows local;
    for (std::uint32_t a = system.ownerAngleStart[o]; a < system.ownerAngleStart[o + 1]; ++a) {
      const std::uint32_t angle = system.ownerAngles[a];
      const std::uint32_t t = angle / 3;
      const std::uint32_t corner = angle % 3;
      sum += S[angle];
      const std::uint32_t next = 3 * t + (corner + 1) % 3;
      const std::uint32_t previous = 3 * t + (corner + 2) % 3;
      if (isInterior) logRatio += std::log(std::sin(S[previous]) / std::sin(S[next]));

      CollectLocalRows(system, t, W, cotangents, local);
      for (std::uint32_t i = 0; i < local.count; ++i) {
        const std::uint32_t column = local.row[i];
        if (column != sumRow && (!isInterior || column != wheelRow)) continue;
        const double* own = local.entry[i];
        // u = P own: the row with its part along w taken out.
        const double along = Dot3(local.w, own) / local.wNorm2;
        const double u[3] = {own[0] - along * local.w[0], own[1] - along * local.w[1],
                             own[2] - along * local.w[2]};
        for (std::uint32_t j = 0; j < local.count; ++j) {
          m.values[FindInColumn(m, column, local.row[j])] += Dot3(local.entry[j], u);
        }
        const double correction = along * triRhs[t];
        if (column == sumRow) {
          sumCorrection += correction;
        } else {
          wheelCorrection += correction;
        }
      }
    }
    rhs[sumRow] = (isInterior ? kTwoPi : kPi) - sum - sumCorrection;
    if (isInterior) rhs[wheelRow] = logRatio - wheelCorrection;
  }
}

// Solves the assembled step and writes the new angles into A. Returns true
// when an angle left [0, pi] before clamping.
bool FinishNewtonStep(SFlatteningSystem& system, double minAngle, const CFastVector<double>& W,
                      const CFastVector<double>& S, const SNewtonStepTerms& terms,
                      CFastVector<double>& A) {
  const std::uint32_t triCount = system.triCount;
  const bool parallel = triCount >= kParallelTriangles;
  const CFVector& triRhs = terms.triRhs;
  const CFVector& cotangents = terms.cotangents;
  CFVector y;
  const int solved = SolveReduced(system, terms.rhs, y);
  // Without a solution the step has nothing to say; reporting it keeps the
  // caller from laying out the start angles as if they were flattened.
  if (solved != kSolveSuccess) throw CABF::CExSolveFailed(solved);
  if (y.HasNaN()) throw CABF::CExSolveFailed(kSolveFailure);

  // Back substitution per triangle: y_t = (r_t - w . z) / |w|^2 with
  // z = K_R^T y on its angles, then delta = W (w y_t + z).
  A.Resize(S.GetSize());
  bool outOfDomain = false;
#pragma omp parallel for schedule(static) if (parallel) reduction(|| : outOfDomain)
  for (std::uint32_t t = 0; t < triCount; ++t) {
    SLocalRows local;
    CollectLocalRows(system, t, W, cotangents, local);
    double z[3] = {0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < local.count; ++i) {
      for (std::uint32_t k = 0; k < 3; ++k) z[k] += local.entry[i][k] * y[local.row[i]];
    }
    const double yt = (triRhs[t] - Dot3(local.w, z)) / local.wNorm2;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t j = 3 * t + k;
      double delta = W[j] * (local.w[k] * yt + z[k]);
      const double angle = S[j] + delta;
      if (angle < 0.0 || angle > kPi) outOfDomain = true;
      if (angle < minAngle) delta = minAngle - S[j];
      if (S[j] + delta > kPi - minAngle) delta = kPi - minAngle - S[j];
      A[j] = S[j] + delta;
    }
  }
  return outOfDomain;
}

bool RunNewtonStep(SFlatteningSystem& system, double minAngle, const CFastVector<double>& W,
                   const CFastVector<double>& S, CFastVector<double>& A) {
  SNewtonStepTerms terms;
  AssembleNewtonStep(system, W, S, terms);
  return FinishNewtonStep(system, minAngle, W, S, terms, A);
}

}  // namespace

bool CABF::NewtonStep(const CSubMesh& subMesh, double minAngle, const CFastVector<double>& W,
                      const CFastVector<double>& S, CFastVector<double>& A) {
  const std::uint32_t angleCount = 3 * subMesh.GetTrisNB();
  RequireAngleCount(W, angleCount, "CABF::NewtonStep", "W");
  RequireAngleCount(S, angleCount, "CABF::NewtonStep", "S");
  SFlatteningSystem system;
  BuildFlatteningSystem(subMesh, system);
  return RunNewtonStep(system, minAngle, W, S, A);
}

unsigned CABF::PreIterate(const CSubMesh& subMesh, double minAngle, CFastVector<double>& angles,
                          unsigned maxSteps) {
  angles.Zero();
  if (maxSteps == 0) return 0;
  SFlatteningSystem system;
  BuildFlatteningSystem(subMesh, system);
  CFVector reference;
  CFVector start;
  SNewtonStepTerms terms;
  const auto prepareFirstStep = [&] {
    ComputeMeshAngles(subMesh, minAngle, reference, true);
    ComputeStartAngles(subMesh, minAngle, reference, start);
    AssembleNewtonStep(system, reference, start, terms);
  };
  // The ordering of a large reduced system depends on its pattern only: it
  // is found while the first step is assembled.
  if (system.GetReducedSize() >= CSMatrix::kLargeSystemColumns) {
    system.solver.AnalyseBeside(system.reduced, system.ownerOfColumn, prepareFirstStep);
  } else {
    prepareFirstStep();
  }
  for (unsigned step = 0; step < maxSteps; ++step) {
    if (step > 0) AssembleNewtonStep(system, reference, start, terms);
    if (!FinishNewtonStep(system, minAngle, reference, start, terms, angles)) return step;
    start.Assign(angles);
  }
  return maxSteps;
}

namespace {

void RequirePositionAngles(const CSubMesh& subMesh, const CFastVector<double>& angles,
                           const char* function) {
  const std::uint32_t triCount = subMesh.GetTrisNB();
  if (angles.GetSize() < 3 * triCount) {
    NTZR_THROW_CODE_EX(std::string(function) + ": angles has " + std::to_string(angles.GetSize()) +
                       " entries, " + std::to_string(3 * triCount) +
                       " needed (three per triangle)");
  }
}

// One triangle's sine-law equation P2 - P0 = ratio R(a0) (P1 - P0) with its
// corners turned (cyclic order kept) so that a corner of the largest sine
// comes last: the ratio divides by that sine, which keeps it far from zero.
struct SSineLawEquation {
  std::uint32_t vert[3];  // vertex sub-ids of the turned corners c0, c1, c2
  double c;               // ratio sin(a0)
  double k;               // ratio cos(a0)
};

SSineLawEquation MakeSineLawEquation(const CSubMesh& subMesh, double minAngle,
                                     const CFastVector<double>& angles, std::uint32_t t) {
  const CTriUV& tri = subMesh.GetTri(t);
  double angle[3];
  double sine[3];
  // A triangle thinner than the angle floor (corners nearly on one line, as
  // the straight sides of long n-gons leave them) gets its angles from the
  // floor's lift, not from its shape, and the ratio of its two tiny sines
  // then puts its middle corner anywhere along its long side: a flat maze
  // of such triangles laid out as a crumpled disk. It keeps its 3D shape.
  bool thin = false;
  for (std::uint32_t k = 0; k < 3; ++k) thin = thin || tri.GetAngle(k, true) < minAngle;
  for (std::uint32_t k = 0; k < 3; ++k) {
    angle[k] = thin ? tri.GetAngle(k, true) : angles[3 * t + k];
    sine[k] = std::sin(angle[k]);
  }
  const double largest = std::max({sine[0], sine[1], sine[2]});
  std::uint32_t first = 0;
  if (sine[2] != largest) first = sine[0] == largest ? 1 : 2;
  SSineLawEquation equation;
  for (std::uint32_t k = 0; k < 3; ++k) {
    equation.vert[k] = subMesh.GetVertSubID(tri.GetVertID((first + k) % 3));
  }
  double ratio = sine[(first + 1) % 3] / std::max(sine[(first + 2) % 3], minAngle);
  if (thin) {
    // The sine law's ratio, |c0 c2| / |c0 c1|, from the side lengths, which
    // stay exact where the sines vanish.
    const CVector3& p0 = tri.GetVert(first).GetXYZ();
    const double side01 = (tri.GetVert((first + 1) % 3).GetXYZ() - p0).Length();
    const double side02 = (tri.GetVert((first + 2) % 3).GetXYZ() - p0).Length();
    if (side01 > 0.0) ratio = side02 / side01;
  }
  equation.c = ratio * std::sin(angle[first]);
  equation.k = ratio * std::cos(angle[first]);
  return equation;
}

}  // namespace

void CABF::BuildPositionSystem(const CSubMesh& subMesh, double minAngle,
                               const CFastVector<double>& angles, CSMatrix& N,
                               CFastVector<double>& b) {
  const std::uint32_t triCount = subMesh.GetTrisNB();
  const std::uint32_t vertCount = subMesh.GetVertsNB();
  RequirePositionAngles(subMesh, angles, "CABF::BuildPositionSystem");
  // Stored transposed: column e holds the coefficients of equation e.
  CSMatrix equations;
  equations.Init(2 * vertCount, 2 * triCount, 5);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const SSineLawEquation equation = MakeSineLawEquation(subMesh, minAngle, angles, t);
    const double c = equation.c;
    const double k = equation.k;
    const std::uint32_t x0 = 2 * equation.vert[0], y0 = x0 + 1;
    const std::uint32_t x1 = 2 * equation.vert[1], y1 = x1 + 1;
    const std::uint32_t x2 = 2 * equation.vert[2], y2 = x2 + 1;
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

void CABF::BuildComplexPositionSystem(const CSubMesh& subMesh, double minAngle,
                                      const CFastVector<double>& angles, SCompressedColumns& H) {
  const std::uint32_t triCount = subMesh.GetTrisNB();
  const std::uint32_t vertCount = subMesh.GetVertsNB();
  RequirePositionAngles(subMesh, angles, "CABF::BuildComplexPositionSystem");
  const bool parallel = triCount >= kParallelTriangles;

  // Per triangle corner: its vertex and its coefficient in the complex
  // equation sum_k coefficient_k z_k = 0, that is z2 - z0 - w (z1 - z0) = 0
  // with w = k + i c.
  std::vector<std::uint32_t> cornerVert(3 * std::size_t(triCount));
  std::vector<std::complex<double>> coefficient(3 * std::size_t(triCount));
#pragma omp parallel for schedule(static) if (parallel)
  for (std::int64_t ti = 0; ti < std::int64_t(triCount); ++ti) {
    const auto t = std::uint32_t(ti);
    const SSineLawEquation equation = MakeSineLawEquation(subMesh, minAngle, angles, t);
    const std::complex<double> w(equation.k, equation.c);
    const std::complex<double> turned[3] = {w - 1.0, -w, 1.0};
    for (std::uint32_t k = 0; k < 3; ++k) {
      cornerVert[3 * t + k] = equation.vert[k];
      coefficient[3 * t + k] = turned[k];
    }
  }

  // Column j: H(i, j) = sum over the triangles at j of conj(coefficient of
  // i) coefficient of j. Each column is gathered from its own vertex's
  // triangles, so columns fill in parallel with no shared writes.
  const auto forEachCornerAt = [&](std::uint32_t j, auto&& visit) {
    const CVertexUV& vertex = subMesh.GetVert(j);
    for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) {
      const std::uint32_t t = subMesh.GetTriSubID(vertex.GetTriID(k));
      if (t == kNoSubID) continue;
      for (std::uint32_t q = 0; q < 3; ++q) {
        if (cornerVert[3 * t + q] == j) visit(t, q);
      }
    }
  };
  // Each column's rows gathered once, into room for three per triangle of
  // its vertex, sorted and made unique there.
  std::vector<std::size_t> roomStart(std::size_t(vertCount) + 1, 0);
  for (std::uint32_t j = 0; j < vertCount; ++j) {
    roomStart[j + 1] = roomStart[j] + 1 + 3 * std::size_t(subMesh.GetVert(j).GetTrisNB());
  }
  std::vector<std::int32_t> room(roomStart.back());
  std::vector<std::int32_t> counts(std::size_t(vertCount) + 1, 0);
#pragma omp parallel for schedule(dynamic, 1024) if (parallel)
  for (std::int64_t ji = 0; ji < std::int64_t(vertCount); ++ji) {
    const auto j = std::uint32_t(ji);
    const auto first = room.begin() + std::ptrdiff_t(roomStart[j]);
    auto last = first;
    *last++ = std::int32_t(j);
    forEachCornerAt(j, [&](std::uint32_t t, std::uint32_t) {
      for (std::uint32_t p = 0; p < 3; ++p) *last++ = std::int32_t(cornerVert[3 * t + p]);
    });
    std::sort(first, last);
    counts[j + 1] = std::int32_t(std::unique(first, last) - first);
  }
  for (std::uint32_t j = 0; j < vertCount; ++j) counts[j + 1] += counts[j];
  H.rowCount = H.columnCount = vertCount;
  H.pointers = counts;
  H.indices.resize(std::size_t(counts.back()));
  H.values.assign(2 * std::size_t(counts.back()), 0.0);
#pragma omp parallel for schedule(dynamic, 1024) if (parallel)
  for (std::int64_t ji = 0; ji < std::int64_t(vertCount); ++ji) {
    const auto j = std::uint32_t(ji);
    const auto rows = room.begin() + std::ptrdiff_t(roomStart[j]);
    const auto rowsEnd = rows + (H.pointers[j + 1] - H.pointers[j]);
    const std::int32_t first = H.pointers[j];
    std::copy(rows, rowsEnd, H.indices.begin() + first);
    forEachCornerAt(j, [&](std::uint32_t t, std::uint32_t q) {
      for (std::uint32_t p = 0; p < 3; ++p) {
        // conj(cp) cq written out: the library's product checks for
        // infinities at every call.
        const std::complex<double> cp = coefficient[3 * t + p];
        const std::complex<double> cq = coefficient[3 * t + q];
        const auto at = std::size_t(
            first + (std::lower_bound(rows, rowsEnd, std::int32_t(cornerVert[3 * t + p])) - rows));
        H.values[2 * at] += cp.real() * cq.real() + cp.imag() * cq.imag();
        H.values[2 * at + 1] += cp.real() * cq.imag() - cp.imag() * cq.real();
      }
    });
  }
}

}  // namespace NTZR
