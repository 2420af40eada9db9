#include "select/meshcontraction.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/elementid.h"
#include "mesh/ngeomtools_measures.h"
#include "platform/sparsecholesky.h"
#include "platform/sparsedirectsolver.h"
#include "unfold/csmatrix.h"
#include "value/cbox3d.h"
#include "value/cprogress.h"

namespace NTZR::CAutoTools {

namespace {

constexpr double kStartAttraction = 0.01;
constexpr double kStartContractionScale = 0.1;
constexpr double kContractionGrowth = 10.0;
// The volume left, as a fraction of the start, at which the island counts as
// contracted.
constexpr double kVolumeRatioGoal = 1e-4;

// The library object whose document holds the island, for its cancel flag;
// null for a document that no library object owns (tests, benchmarks).
CTessora* FindLibrary(const CSubMesh& island) {
  return dynamic_cast<CTessora*>(island.GetMultiMesh().GetParent());
}

bool AllFinite(const CFastVector<double>& values) {
  for (std::uint32_t i = 0; i < values.GetSize(); ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Solves N x = r for the three coordinates with one factorisation of N:
// the normal matrix is symmetric positive definite, so Cholesky does it; the
// LU solver only steps in when Cholesky refuses the matrix (not numerically
// positive definite). The Cholesky object keeps its ordering from one
// iteration to the next, the pattern being the island's 2-ring each time.
class CNormalSystemSolver {
 public:
  int Solve(CSMatrix& normal, const CFastVector<double>* rhs[3], CFastVector<double>* out[3]) {
    const std::uint32_t n = normal.GetColumnCount();
    for (int c = 0; c < 3; ++c) {
      if (out[c]->GetSize() != n) out[c]->Reset(n);
    }
    if (n <= 2) {
      // One or two vertices: the closed form, no library.
      for (int c = 0; c < 3; ++c) {
        const int result = normal.SolveSmall(*out[c], *rhs[c]);
        if (result != kSolveSuccess) return result;
      }
      return kSolveSuccess;
    }
    SCompressedColumns compressed;
    compressed.rowCount = n;
    compressed.columnCount = n;
    normal.ToCompressedArrays(compressed.values, compressed.pointers, compressed.indices, 0);
    const int factored = m_cholesky.Factor(compressed);
    if (factored == kSolveOutOfMemory) return factored;
    if (factored == kSolveSuccess) return SolveAll(m_cholesky, rhs, out);
    const int luFactored = m_lu.Factor(std::move(compressed), true);
    if (luFactored != kSolveSuccess) return luFactored;
    const int solved = SolveAll(m_lu, rhs, out);
    m_lu.Release();
    return solved;
  }

 private:
  template <class TSolver>
  static int SolveAll(const TSolver& solver, const CFastVector<double>* rhs[3],
                      CFastVector<double>* out[3]) {
    for (int c = 0; c < 3; ++c) {
      const int result = solver.Solve(std::span<const double>(rhs[c]->Data(), rhs[c]->GetSize()),
                                      std::span<double>(out[c]->Data(), out[c]->GetSize()));
      if (result != kSolveSuccess) return result;
    }
    return kSolveSuccess;
  }

  CSparseCholesky m_cholesky;
  CSparseDirectSolver m_lu;
};

// Sums the elements of one row in a column (sorted by row) into one: an edge
// listed twice puts its weight into a column twice, and the LU solver takes
// each row once.
void MergeRepeatedRows(SCompressedColumns& matrix) {
  std::size_t kept = 0;
  std::int32_t begin = matrix.pointers[0];
  for (std::uint32_t j = 0; j < matrix.columnCount; ++j) {
    const std::int32_t end = matrix.pointers[j + 1];
    matrix.pointers[j] = static_cast<std::int32_t>(kept);
    const std::size_t columnStart = kept;
    for (std::int32_t k = begin; k < end; ++k) {
      if (kept > columnStart && matrix.indices[kept - 1] == matrix.indices[k]) {
        matrix.values[kept - 1] += matrix.values[k];
      } else {
        matrix.indices[kept] = matrix.indices[k];
        matrix.values[kept] = matrix.values[k];
        ++kept;
      }
    }
    begin = end;
  }
  matrix.pointers[matrix.columnCount] = static_cast<std::int32_t>(kept);
  matrix.indices.resize(kept);
  matrix.values.resize(kept);
}

// The augmented system of the least-squares matrix A = transpose(system)
// (n unknowns, 2n rows: WL L above diag(WH)) in compressed columns, unknowns
// [s; p] with s = WL L p:
//   [-I  WL L; transpose(WL L)  WH^2]
// WH^2 is read from the attraction half of system.
void AssembleAugmentedSystem(CSMatrix& system, SCompressedColumns& augmented) {
  const std::uint32_t n = system.GetRowCount();
  CSMatrix k(2 * n, 2 * n);
  for (std::uint32_t j = 0; j < n; ++j) {
    k.Append(j, j, -1.0);
    // Column j of system is row j of WL L.
    for (const CSElem& e : system.GetColumn(j)) {
      k.Append(n + e.row, j, e.value);
      k.Append(j, n + e.row, e.value);
    }
    for (const CSElem& e : system.GetColumn(n + j))
      k.Append(n + e.row, n + e.row, e.value * e.value);
  }
  augmented.rowCount = 2 * n;
  augmented.columnCount = 2 * n;
  k.ToCompressedArrays(augmented.values, augmented.pointers, augmented.indices, 0);
  MergeRepeatedRows(augmented);
}

// The right-hand sides [0; WH^2 p_previous] of the augmented system, from
// the normal right-hand sides transpose(A) b = WH^2 p_previous.
void AssembleAugmentedRhs(const CFastVector<double>& normalRhs, CFastVector<double>& augmentedRhs) {
  const std::uint32_t n = normalRhs.GetSize();
  augmentedRhs.Reset(2 * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    augmentedRhs[i] = 0.0;
    augmentedRhs[n + i] = normalRhs[i];
  }
}

// Solves the iteration by the augmented system: one LU factorisation, three
// solves, the p half of each solution kept.
class CAugmentedSystemSolver {
 public:
  int Solve(CSMatrix& system, const CFastVector<double>* rhs[3], CFastVector<double>* out[3]) {
    const std::uint32_t n = system.GetRowCount();
    SCompressedColumns augmented;
    AssembleAugmentedSystem(system, augmented);
    const int factored = m_lu.Factor(std::move(augmented), true);
    if (factored != kSolveSuccess) return factored;
    CFastVector<double> b;
    CFastVector<double> x;
    x.Reset(2 * n);
    for (int c = 0; c < 3; ++c) {
      AssembleAugmentedRhs(*rhs[c], b);
      const int result = m_lu.Solve(std::span<const double>(b.Data(), b.GetSize()),
                                    std::span<double>(x.Data(), x.GetSize()));
      if (result != kSolveSuccess) return result;
      if (out[c]->GetSize() != n) out[c]->Reset(n);
      for (std::uint32_t i = 0; i < n; ++i) (*out[c])[i] = x[n + i];
    }
    return kSolveSuccess;
  }

 private:
  CSparseDirectSolver m_lu;
};

// Whether the normal matrix of system would be dense beside it: its element
// count is at most the sum over A's rows of the squared row lengths.
bool NormalMatrixWouldBeDense(const CSMatrix& system) {
  double elements = 0.0;
  double products = 0.0;
  for (std::uint32_t j = 0; j < system.GetColumnCount(); ++j) {
    const double length = system.GetColumn(j).GetSize();
    elements += length;
    products += length * length;
  }
  return products > kDenseNormalRatio * elements;
}

// The pattern is the same every iteration, so the choice is made once. One
// or two vertices keep the normal equations' closed form.
bool ChoosesAugmentedSystem(EContractionSolve solve, const CSMatrix& system, std::uint32_t n) {
  if (n <= 2 || solve == EContractionSolve::NormalEquations) return false;
  return solve == EContractionSolve::AugmentedSystem || NormalMatrixWouldBeDense(system);
}

double ProgressOfRatio(double ratio) {
  const double value = -0.25 * std::log10(ratio);
  return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0;
}

}  // namespace

double MeanTriangleArea(const CSubMesh& island, const std::vector<CVector3>& positions) {
  const std::uint32_t count = island.GetTrisNB();
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (std::uint32_t t = 0; t < count; ++t) sum += island.GetTriArea(positions, t);
  return sum / count;
}

void VertexRingAreas(const CSubMesh& island, const std::vector<CVector3>& positions,
                     std::vector<double>& areas) {
  const std::uint32_t n = island.GetVertsNB();
  areas.assign(n, 0.0);
  CMVector<6, std::uint32_t> tris;
  for (std::uint32_t v = 0; v < n; ++v) {
    island.GetVertTriIDs(v, tris);
    double sum = 0.0;
    for (std::uint32_t k = 0; k < tris.size(); ++k) {
      const std::uint32_t sub = island.GetTriSubID(tris[k]);
      if (sub != kNoID) sum += std::abs(island.GetTriArea(positions, sub));
    }
    areas[v] = sum;
  }
}

double CotangentWeight(const CSubMesh& island, const std::vector<CVector3>& positions,
                       std::uint32_t edgeSub, double tolerance) {
  // The two sides of each triangle that meet at the corner opposite corner
  // side d.
  static constexpr std::uint32_t kOtherSides[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  const CEdgeUV& edge = island.GetEdge(edgeSub);
  const std::uint32_t a = edge.GetVertID(0);
  const std::uint32_t b = edge.GetVertID(1);
  double sum = 0.0;
  for (std::uint32_t t = 0; t < edge.GetTrisNB(); ++t) {
    const CTriUV& tri = edge.GetTri(t);
    const int d = tri.FindEdge(edge.GetID());
    if (d < 0) continue;
    CVector3 sides[2];
    bool usable = true;
    for (int s = 0; s < 2 && usable; ++s) {
      const std::uint32_t global = tri.GetEdgeID(kOtherSides[d][s]);
      const std::uint32_t sub = island.GetEdgeSubID(global);
      if (sub == kNoID) {
        usable = false;
        break;
      }
      island.GetEdgeVector(sides[s], positions, sub);
      const std::uint32_t second = island.GetEdge(sub).GetVertID(1);
      if (second != a && second != b) sides[s] = -sides[s];
      const double length = sides[s].Length();
      // A collapsed side has no direction and hence no angle; counting it
      // would put 0/0 into the Laplacian.
      if (!(length > 0.0))
        usable = false;
      else
        sides[s] = sides[s] / length;
    }
    if (!usable) continue;
    const double cosine = sides[0].Dot(sides[1]);
    sum += cosine / std::sqrt(std::max(1.0 - cosine * cosine, tolerance));
  }
  if (edge.HasProperty(CEdgeUV::PROPERTY_OPENING)) sum *= 2.0;
  return std::abs(sum) < tolerance ? 0.0 : sum;
}

void AssembleContractionSystem(const CSubMesh& island, const std::vector<double>& weights,
                               double contractionWeight, const std::vector<double>& attraction,
                               CSMatrix& system) {
  const std::uint32_t n = island.GetVertsNB();
  system = CSMatrix();
  system.Resize(n, 2 * n);
  std::vector<double> diagonal(n, 0.0);
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    const std::uint32_t a = island.GetVertSubID(edge.GetVertID(0));
    const std::uint32_t b = island.GetVertSubID(edge.GetVertID(1));
    const double value = contractionWeight * weights[e];
    system.AppendToColumn(a, b, value);
    system.AppendToColumn(b, a, value);
    diagonal[a] += weights[e];
    diagonal[b] += weights[e];
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    system.AppendToColumn(i, i, -contractionWeight * diagonal[i]);
  }
  for (std::uint32_t i = 0; i < n; ++i) system.AppendToColumn(n + i, i, attraction[i]);
}

void AssembleContractionRhs(const std::vector<double>& attraction,
                            const std::vector<CVector3>& positions, CFastVector<double>& bx,
                            CFastVector<double>& by, CFastVector<double>& bz) {
  const auto n = static_cast<std::uint32_t>(attraction.size());
  CFastVector<double>* sides[3] = {&bx, &by, &bz};
  for (CFastVector<double>* side : sides) {
    side->Reset(2 * n);
    for (std::uint32_t i = 0; i < 2 * n; ++i) (*side)[i] = 0.0;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    bx[n + i] = attraction[i] * positions[i].x;
    by[n + i] = attraction[i] * positions[i].y;
    bz[n + i] = attraction[i] * positions[i].z;
  }
}

void UpdateAttractionWeights(const std::vector<double>& startAreas,
                             const std::vector<double>& areas, double tolerance,
                             std::vector<double>& attraction) {
  const double pinned = kStartAttraction / tolerance;
  for (std::size_t i = 0; i < attraction.size(); ++i) {
    // A ring without area at the start has no ratio to follow (0/0): it is
    // pinned like a ring that has shrunk away.
    if (!(startAreas[i] > 0.0) || areas[i] / startAreas[i] < tolerance) {
      attraction[i] = pinned;
    } else {
      attraction[i] = kStartAttraction * std::sqrt(startAreas[i] / areas[i]);
    }
  }
}

bool ContractMesh(SContraction& contraction, const CSubMesh& island, CProgress& progress,
                  int maxIterations) {
  progress.SetValue(0.0);
  const double tolerance = contraction.Tolerance;
  const std::uint32_t n = island.GetVertsNB();
  CBox3D box;
  for (std::uint32_t i = 0; i < n; ++i) box.Extend(island.GetVert(i).GetXYZ());
  const CVector3 centre = box.GetCenter();
  std::vector<CVector3>& positions = contraction.Positions;
  positions.clear();
  positions.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) positions.push_back(island.GetVert(i).GetXYZ() - centre);

  double contractionWeight =
      kStartContractionScale * std::sqrt(MeanTriangleArea(island, positions));
  std::vector<double> weights(island.GetEdgesNB());
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    weights[e] = CotangentWeight(island, positions, e, tolerance);
  }
  std::vector<double> startAreas;
  VertexRingAreas(island, positions, startAreas);
  std::vector<double> attraction(n, kStartAttraction);
  const double startVolume = NGeomTools::ComputeVolume(island, {});

  CTessora* library = FindLibrary(island);
  CSMatrix system;
  CSMatrix normal;
  CFastVector<double> b[3];
  CFastVector<double> r[3];
  CFastVector<double> solution[3];
  const CFastVector<double>* rhs[3] = {&r[0], &r[1], &r[2]};
  CFastVector<double>* out[3] = {&solution[0], &solution[1], &solution[2]};
  CNormalSystemSolver solver;
  CAugmentedSystemSolver augmentedSolver;
  bool augmented = false;
  std::vector<double> areas;
  for (int k = 0;;) {
    if (library != nullptr && library->IsCancelled()) return false;
    ++k;
    // WL grows tenfold per iteration; once it overflows the system means
    // nothing any more.
    if (!std::isfinite(contractionWeight)) return false;
    AssembleContractionSystem(island, weights, contractionWeight, attraction, system);
    AssembleContractionRhs(attraction, positions, b[0], b[1], b[2]);
    for (int c = 0; c < 3; ++c) system.Multiply(b[c], r[c]);
    if (k == 1) augmented = ChoosesAugmentedSystem(contraction.Solve, system, n);
    if (augmented) {
      if (augmentedSolver.Solve(system, rhs, out) != kSolveSuccess) return false;
    } else {
      system.MultiplyByTranspose(system, normal);
      if (solver.Solve(normal, rhs, out) != kSolveSuccess) return false;
    }
    for (int c = 0; c < 3; ++c) {
      if (!AllFinite(solution[c])) return false;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      positions[i] = CVector3(solution[0][i], solution[1][i], solution[2][i]);
    }
    contractionWeight *= kContractionGrowth;
    VertexRingAreas(island, positions, areas);
    UpdateAttractionWeights(startAreas, areas, tolerance, attraction);
    const double ratio = NGeomTools::ComputeVolume(island, positions) / startVolume;
    progress.SetValue(ProgressOfRatio(ratio));
    if (k == maxIterations) break;
    if (!(ratio > kVolumeRatioGoal)) break;
    // A volume that stalls would otherwise run on until WL overflows.
    if (k >= kContractionIterationCap) return false;
  }
  progress.SetValue(1.0);
  return true;
}

}  // namespace NTZR::CAutoTools
