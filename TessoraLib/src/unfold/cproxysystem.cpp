/*
 * Assembles and solves the sparse symmetric system whose solution moves an island's vertices
 * towards the per-triangle target maps. Build chooses the triangles and fixes the pattern, the
 * incidence lists and the slots; Fill turns coordinates and targets into matrix values and a
 * right-hand side; Solve applies the constraints to a copy and runs the solver. They must run in
 * that order, but Fill and Solve can repeat on one Build, since a step changes values and not the
 * pattern. AnalyseBeside works from the mesh alone, so it needs no earlier Build.
 */
#include "unfold/cproxysystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "unfold/csmatrix.h"
#include "unfold/cuvconstraints.h"
#include "value/cex.h"

namespace NTZR {

namespace {

// The same bound and test as CIsomap's on a scaled reference, so the triangles for which ComputeLs
// writes the identity target are the ones Build drops as degenerate.
constexpr double kTiny = 1.1754943508222875e-38;

// The SLIM weight of a singular value of the symmetric Dirichlet energy:
// sqrt(f'(s) / (2 (s - 1))) for f(s) = s^2 + s^-2, in a form without the
// removable singularity at s = 1. Values are held away from 0 so that an
// almost collapsed triangle gets a large finite weight.
double ProxyWeight(double s) {
  // The absolute value admits the negative singular value of a reflected triangle. The weight is 2
  // at s = 1, about 1.37 at s = 2 and about 3.87 at s = 0.5, so compression weighs more than
  // stretch; at the floor of 1e-8 it is about 1e12.
  s = std::max(std::abs(s), 1e-8);
  return std::sqrt((s + 1.0) * (s * s + 1.0) / (s * s * s));
}

// Per vertex, its incident (triangle, corner) pairs in triangle order, from
// start[v] to start[v + 1]; cornersOf(t) gives triangle t's three vertices.
template <class TCornersOf>
void FindIncidences(std::uint32_t n, std::uint32_t triCount, TCornersOf&& cornersOf,
                    std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& incidences) {
  // A counting sort that needs corners below n. Counts go one place to the right so that the
  // running sum turns them into start offsets: triangles (0, 1, 2) and (0, 2, 3) give 0, 2, 1, 2,
  // 1 and then 0, 2, 3, 5, 6. Vertex 2 thus owns pairs 3 and 4, which are (0, 2) and (1, 1).
  start.assign(std::size_t(n) + 1, 0);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    for (const std::uint32_t c : cornersOf(t)) ++start[c + 1];
  }
  for (std::uint32_t v = 0; v < n; ++v) start[v + 1] += start[v];
  incidences.assign(std::size_t(start[n]) * 2, 0);
  // Write cursors, kept apart from start because the offsets must survive the filling for the
  // callers.
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const auto corners = cornersOf(t);
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t at = next[corners[k]]++;
      incidences[2 * std::size_t(at)] = t;
      incidences[2 * std::size_t(at) + 1] = k;
    }
  }
}

// Each vertex's neighbours (itself included), ascending, from
// neighbourStart[v] to neighbourStart[v + 1].
template <class TCornersOf>
void FindRings(std::uint32_t n, const std::vector<std::uint32_t>& incidenceStart,
               const std::vector<std::uint32_t>& incidences, TCornersOf&& cornersOf,
               std::vector<std::uint32_t>& neighbourStart, std::vector<std::uint32_t>& neighbours) {
  neighbourStart.assign(std::size_t(n) + 1, 0);
  neighbours.clear();
  // An upper bound: an incident triangle adds at most two vertices besides v, and v adds itself,
  // so the list is not reallocated while it grows.
  neighbours.reserve(std::size_t(incidenceStart[n]) * 2 + n);
  std::vector<std::uint32_t> ring;
  for (std::uint32_t v = 0; v < n; ++v) {
    // Starting with v itself gives a vertex without triangles a diagonal block too, which Fill
    // needs to keep that vertex in place.
    ring.assign(1, v);
    for (std::uint32_t i = incidenceStart[v]; i < incidenceStart[v + 1]; ++i) {
      const auto corners = cornersOf(incidences[2 * std::size_t(i)]);
      ring.insert(ring.end(), std::begin(corners), std::end(corners));
    }
    // The ascending order is relied on later: Build and Solve find entries by binary search. With
    // triangles (0, 1, 2) and (0, 2, 3), vertex 0 collects 0, 0, 1, 2, 0, 2, 3 and keeps 0, 1, 2,
    // 3.
    std::sort(ring.begin(), ring.end());
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    neighbours.insert(neighbours.end(), ring.begin(), ring.end());
    neighbourStart[v + 1] = std::uint32_t(neighbours.size());
  }
}

// The pattern of the interleaved system on those rings: the rows 2j and
// 2j + 1 of both columns of vertex v for every neighbour j (no values).
SCompressedColumns InterleavedPattern(const std::vector<std::uint32_t>& neighbourStart,
                                      const std::vector<std::uint32_t>& neighbours) {
  const auto n = std::uint32_t(neighbourStart.size() - 1);
  SCompressedColumns pattern;
  pattern.rowCount = pattern.columnCount = 2 * n;
  pattern.pointers.resize(std::size_t(2 * n) + 1);
  pattern.pointers[0] = 0;
  // Both columns of a vertex have the same length and lie next to each other, which lets Fill step
  // from one to the other by adding that length. Three neighbours give columns of 6 rows, so the
  // pointers of vertex 0 are 0, 6 and 12.
  for (std::uint32_t v = 0; v < n; ++v) {
    const auto length = std::int32_t(2 * (neighbourStart[v + 1] - neighbourStart[v]));
    pattern.pointers[2 * v + 1] = pattern.pointers[2 * v] + length;
    pattern.pointers[2 * v + 2] = pattern.pointers[2 * v + 1] + length;
  }
  pattern.indices.resize(std::size_t(pattern.pointers.back()));
  for (std::uint32_t v = 0; v < n; ++v) {
    for (std::uint32_t column = 2 * v; column <= 2 * v + 1; ++column) {
      std::int32_t at = pattern.pointers[column];
      for (std::uint32_t k = neighbourStart[v]; k < neighbourStart[v + 1]; ++k) {
        pattern.indices[std::size_t(at++)] = std::int32_t(2 * neighbours[k]);
        pattern.indices[std::size_t(at++)] = std::int32_t(2 * neighbours[k] + 1);
      }
    }
  }
  return pattern;
}

// The vertex of each column: u and v of a vertex share their pattern, so
// the solver orders the vertices' graph, a quarter of the entries.
std::vector<std::uint32_t> VertexOfColumns(std::uint32_t n) {
  std::vector<std::uint32_t> vertexOf(2 * std::size_t(n));
  for (std::uint32_t column = 0; column < 2 * n; ++column) vertexOf[column] = column / 2;
  return vertexOf;
}

}  // namespace

// Keeps the triangles of positive weight with a usable reference and three distinct corners, and
// builds everything that depends on connectivity. The values stay zero until Fill. A throw leaves
// the members partly replaced, so Fill may follow only a Build that returned.
void CProxySystem::Build(const CSubMesh& island, const std::vector<CIsomap::CGeoTri2>& reference,
                         const std::vector<double>& weights, double scale) {
  const std::uint32_t n = island.GetVertsNB();
  const std::uint32_t triCount = island.GetTrisNB();
  m_vertexCount = n;
  m_tris.clear();
  m_tris.reserve(triCount);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    // Written as a negation so that a NaN weight is dropped together with zero and negative ones.
    if (!(weights[t] > 0.0)) continue;
    const CIsomap::CGeoTri2& geo = reference[t];
    const double d = scale * geo.p[1].x;
    const double e = scale * geo.p[2].y;
    if (std::abs(d) < kTiny || std::abs(e) < kTiny || std::abs(d * e) < kTiny) continue;
    STri tri{};
    const CTriUV& mesh = island.GetTri(t);
    for (std::uint32_t k = 0; k < 3; ++k) {
      tri.corners[k] = island.GetVertSubID(mesh.GetVertID(k));
      // Checked before use, because the corners index the per-vertex arrays without further tests.
      if (tri.corners[k] == kNoID || tri.corners[k] >= n) {
        NTZR_THROW_CODE_EX("Vertex not owned by subMesh");
      }
    }
    // With two corners on one vertex the mapped triangle has zero area whatever the coordinates
    // are.
    if (tri.corners[0] == tri.corners[1] || tri.corners[1] == tri.corners[2] ||
        tri.corners[0] == tri.corners[2]) {
      continue;
    }
    // Rows of the inverse of the scaled reference [(d, 0), (s x2, e)].
    tri.gradients[1] = CVector2(1.0 / d, -(scale * geo.p[2].x) / (e * d));
    tri.gradients[2] = CVector2(0.0, 1.0 / e);
    // The three gradients sum to zero, so shifting a triangle does not change its map. For a
    // scaled reference with d = 2, x2 = 1 and e = 1 they are (-0.5, -0.5), (0.5, -0.5) and (0, 1).
    tri.gradients[0] = CVector2(-tri.gradients[1].x - tri.gradients[2].x,
                                -tri.gradients[1].y - tri.gradients[2].y);
    tri.weight = weights[t];
    // The position in m_tris falls behind the sub-id once a triangle is skipped. Targets are
    // indexed by sub-id, while m_terms and m_slots go by position.
    tri.id = t;
    m_tris.push_back(tri);
  }
  const auto used = std::uint32_t(m_tris.size());

  const auto cornersOf = [&](std::uint32_t t) {
    const std::uint32_t* c = m_tris[t].corners;
    return std::array<std::uint32_t, 3>{c[0], c[1], c[2]};
  };
  FindIncidences(n, used, cornersOf, m_incidenceStart, m_incidences);
  std::vector<std::uint32_t> neighbourStart;
  std::vector<std::uint32_t> neighbours;
  FindRings(n, m_incidenceStart, m_incidences, cornersOf, neighbourStart, neighbours);
  m_matrix = InterleavedPattern(neighbourStart, neighbours);
  m_matrix.values.assign(m_matrix.indices.size(), 0.0);
  m_columnVertex = VertexOfColumns(n);

  // For corners k and j of a triangle, the slot is the place in values of row 2cj in column 2ck,
  // so Fill needs no search. If ck has neighbours 1, 4, 7 and its column starts at 30, corner 4 is
  // at position 1 and gets slot 32. The search finds its vertex because the ring of ck holds the
  // corners of all its triangles.
  m_slots.resize(std::size_t(used) * 9);
  for (std::uint32_t t = 0; t < used; ++t) {
    const STri& tri = m_tris[t];
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t ck = tri.corners[k];
      const auto first = neighbours.begin() + neighbourStart[ck];
      const auto last = neighbours.begin() + neighbourStart[ck + 1];
      for (std::uint32_t j = 0; j < 3; ++j) {
        const auto position = std::uint32_t(std::lower_bound(first, last, tri.corners[j]) - first);
        m_slots[9 * std::size_t(t) + 3 * k + j] =
            std::uint32_t(m_matrix.pointers[2 * ck]) + 2 * position;
      }
    }
  }
  m_terms.resize(used);
  m_rhs.Reset(2 * n);
  // Empty pointers tell Solve to copy the new pattern; without this it would go on with the
  // previous one.
  m_constrained = {};
}

// Hands the solver a pattern made before weights and references are known, together with the work
// to run meanwhile. It equals Build's pattern when Build keeps the same triangles; ones that Build
// drops for weight or degeneracy are still included here. On the early exit, work runs on the
// calling thread before the return.
void CProxySystem::AnalyseBeside(const CSubMesh& island, const std::function<void()>& work) {
  const std::uint32_t n = island.GetVertsNB();
  // The analysis could not run beside work: the pattern is not worth making.
  if (2 * n < CSMatrix::kLargeSystemColumns || !m_solver.CanAnalyseBeside()) {
    work();
    return;
  }
  // The triangles Build could keep: three distinct corners the island owns.
  std::vector<std::array<std::uint32_t, 3>> tris;
  tris.reserve(island.GetTrisNB());
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    std::array<std::uint32_t, 3> corners{};
    bool owned = true;
    for (std::uint32_t k = 0; k < 3; ++k) {
      corners[k] = island.GetVertSubID(tri.GetVertID(k));
      owned = owned && corners[k] != kNoID && corners[k] < n;
    }
    // An unowned corner just leaves the triangle out here; the exception for it comes from Build.
    if (owned && corners[0] != corners[1] && corners[1] != corners[2] && corners[0] != corners[2]) {
      tris.push_back(corners);
    }
  }
  const auto cornersOf = [&](std::uint32_t t) { return tris[t]; };
  // Local lists, so a system that Build has already made keeps its own incidences and pattern.
  std::vector<std::uint32_t> incidenceStart, incidences, neighbourStart, neighbours;
  FindIncidences(n, std::uint32_t(tris.size()), cornersOf, incidenceStart, incidences);
  FindRings(n, incidenceStart, incidences, cornersOf, neighbourStart, neighbours);
  const SCompressedColumns pattern = InterleavedPattern(neighbourStart, neighbours);
  const std::vector<std::uint32_t> vertexOf = VertexOfColumns(n);
  m_solver.AnalyseBeside(pattern, vertexOf, work);
}

// Works in two passes so that it can run in parallel without locks: the first writes one record
// per triangle, the second lets each vertex gather from its triangles into its own two columns. No
// entry has two writers, and the order of the sums does not depend on the thread count. coords
// needs 2n entries, and targets one map per triangle sub-id.
void CProxySystem::Fill(const CFVector& coords, const std::vector<CMatrix2>& targets) {
  const auto used = static_cast<long long>(m_tris.size());
  const bool parallel = m_tris.size() >= CIsomap::kParallelTris;
#pragma omp parallel for schedule(static) if (parallel)
  for (long long i = 0; i < used; ++i) {
    const STri& tri = m_tris[std::size_t(i)];
    STriTerms& terms = m_terms[std::size_t(i)];
    double j00 = 0.0, j01 = 0.0, j10 = 0.0, j11 = 0.0;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const double px = coords[2 * tri.corners[k]], py = coords[2 * tri.corners[k] + 1];
      j00 += px * tri.gradients[k].x;
      j01 += px * tri.gradients[k].y;
      j10 += py * tri.gradients[k].x;
      j11 += py * tri.gradients[k].y;
    }
    // J = U diag(s1, s2) V^T in closed form (signed: s2 < 0 for a
    // reflection); only U and the singular values are needed.
    const double e = (j00 + j11) / 2.0, f = (j00 - j11) / 2.0;
    // e and h describe the rotation part of J, f and g its reflection part; their lengths q and r
    // give the singular values q + r and q - r. For J = diag(3, 1), e = 2 and f = 1 give 3 and 1
    // with phi = 0. When q or r is 0 its angle is arbitrary, but then both weights are equal and
    // phi has no effect.
    const double g = (j10 + j01) / 2.0, h = (j10 - j01) / 2.0;
    const double q = std::hypot(e, h), r = std::hypot(f, g);
    const double phi = (std::atan2(h, e) + std::atan2(g, f)) / 2.0;
    const double w1 = ProxyWeight(q + r), w2 = ProxyWeight(q - r);
    const double cu = std::cos(phi), su = std::sin(phi);
    // a_t W^2 with W = U diag(w1, w2) U^T, U the rotation by phi.
    const double s1 = tri.weight * w1 * w1, s2 = tri.weight * w2 * w2;
    // The matrix is symmetric, so three entries suffice. For a rotation both weights are 2, and a
    // triangle of weight 1 gets 4 on the diagonal and 0 beside it.
    terms.m00 = s1 * cu * cu + s2 * su * su;
    terms.m01 = (s1 - s2) * cu * su;
    terms.m11 = s1 * su * su + s2 * cu * cu;
    // Corner k's right-hand side: a_t W^2 L g_k.
    const CMatrix2& l = targets[tri.id];
    // Row k of the matrix times the coordinates gives a_t W^2 J g_k summed over the triangles, so
    // coordinates whose maps all equal their targets solve the system exactly.
    for (std::uint32_t k = 0; k < 3; ++k) {
      const CVector2 aim = l * tri.gradients[k];
      terms.rhs[2 * k] = terms.m00 * aim.x + terms.m01 * aim.y;
      terms.rhs[2 * k + 1] = terms.m01 * aim.x + terms.m11 * aim.y;
    }
  }

  // Vertex by vertex: its two columns and right-hand side entries, summed
  // over its triangles in a fixed order.
  const auto n = static_cast<long long>(m_vertexCount);
#pragma omp parallel for schedule(static) if (parallel)
  for (long long vertex = 0; vertex < n; ++vertex) {
    const auto v = std::uint32_t(vertex);
    const std::int32_t first = m_matrix.pointers[2 * v];
    const std::int32_t length = m_matrix.pointers[2 * v + 1] - first;
    double* values = m_matrix.values.data();
    // The sums below add to what is stored, so the values of the previous Fill must go first. The
    // range covers both columns of v.
    std::fill(values + first, values + first + 2 * length, 0.0);
    double ru = 0.0, rv = 0.0;
    const std::uint32_t begin = m_incidenceStart[v], end = m_incidenceStart[v + 1];
    for (std::uint32_t i = begin; i < end; ++i) {
      const std::uint32_t t = m_incidences[2 * std::size_t(i)];
      const std::uint32_t k = m_incidences[2 * std::size_t(i) + 1];
      const STri& tri = m_tris[t];
      const STriTerms& terms = m_terms[t];
      for (std::uint32_t j = 0; j < 3; ++j) {
        const double gram =
            tri.gradients[k].x * tri.gradients[j].x + tri.gradients[k].y * tri.gradients[j].y;
        // The slot leads to a 2 x 2 block: slot and slot + 1 are the u and v rows in the u column,
        // and adding length reaches the same rows in the v column. Gradients (0.5, -0.5) and (0,
        // 1) have a product of -0.5, so terms of 4, 0, 4 add -2 to the block's diagonal.
        const std::uint32_t slot = m_slots[9 * std::size_t(t) + 3 * k + j];
        values[slot] += gram * terms.m00;
        values[slot + 1] += gram * terms.m01;
        values[slot + std::uint32_t(length)] += gram * terms.m01;
        values[slot + std::uint32_t(length) + 1] += gram * terms.m11;
      }
      ru += terms.rhs[2 * k];
      rv += terms.rhs[2 * k + 1];
    }
    // A vertex without kept triangles would leave zero columns and a singular matrix. An identity
    // block with the current coordinates on the right makes it stay where it is.
    if (begin == end) {
      // Column 2v holds rows 2v and 2v + 1 only.
      values[first] = 1.0;
      values[first + length + 1] = 1.0;
      ru = coords[2 * v];
      rv = coords[2 * v + 1];
    }
    m_rhs[2 * v] = ru;
    m_rhs[2 * v + 1] = rv;
  }
}

// Copies the system as Fill left it; constraints are absent, as Solve applies them to its own
// copy.
void CProxySystem::ToMatrix(CSMatrix& out) const {
  out.Init(m_matrix.rowCount, m_matrix.columnCount, 0);
  for (std::uint32_t column = 0; column < m_matrix.columnCount; ++column) {
    for (std::int32_t e = m_matrix.pointers[column]; e < m_matrix.pointers[column + 1]; ++e) {
      out.Append(std::uint32_t(m_matrix.indices[std::size_t(e)]), column,
                 m_matrix.values[std::size_t(e)]);
    }
  }
}

// Tells whether Solve can take these constraints, which it does not check itself: each must name
// one variable in range, and no variable may be held twice or also carry a weight. A second hold
// would find the column already cleared, so the other rows would keep the first value while the
// variable takes the second.
bool CProxySystem::CanHold(const CUVConstraints& constraints, std::uint32_t variables) {
  const std::vector<double>& weights = constraints.GetWeights();
  std::vector<bool> anchored(variables, false);
  for (const CUVConstraint& row : constraints.GetConstraints()) {
    if (row.VarB != -1 || row.VarA < 0 || std::uint32_t(row.VarA) >= variables) return false;
    const auto a = std::uint32_t(row.VarA);
    if (anchored[a] || (a < weights.size() && weights[a] != 0.0)) return false;
    anchored[a] = true;
  }
  return true;
}

// Leaves m_matrix and m_rhs unchanged, so it can be repeated with other constraints after one
// Fill. Returns the solver's code on failure, and out is then untouched.
int CProxySystem::Solve(const CUVConstraints& constraints, CFVector& out) {
  const std::uint32_t size = m_matrix.columnCount;
  if (m_constrained.pointers.empty()) {
    m_constrained.rowCount = m_constrained.columnCount = size;
    m_constrained.pointers = m_matrix.pointers;
    m_constrained.indices = m_matrix.indices;
  }
  m_constrained.values = m_matrix.values;
  std::vector<double> rhs(m_rhs.begin(), m_rhs.end());
  double* values = m_constrained.values.data();
  const std::vector<std::int32_t>& pointers = m_constrained.pointers;
  const std::vector<std::int32_t>& indices = m_constrained.indices;

  // A variable held at value: its column moves to the right-hand side, its
  // row and column are cleared and its diagonal set to 1, which keeps the
  // matrix symmetric and the pattern unchanged.
  const auto hold = [&](std::uint32_t a, double value) {
    // The entry must reach the right-hand side before it is cleared: an entry of -2 with value 3
    // adds 6 to that row. Holds can come in any order, since a variable held earlier has zero
    // entries here and one held later overwrites its own right-hand side.
    for (std::int32_t e = pointers[a]; e < pointers[a + 1]; ++e) {
      const auto row = std::uint32_t(indices[std::size_t(e)]);
      if (row == a) continue;
      rhs[row] -= values[e] * value;
      values[e] = 0.0;
      // Entry (a, row) in column row: the pattern is symmetric.
      const auto first = indices.begin() + pointers[row];
      const auto last = indices.begin() + pointers[row + 1];
      values[std::lower_bound(first, last, std::int32_t(a)) - indices.begin()] = 0.0;
    }
    const auto first = indices.begin() + pointers[a];
    const auto last = indices.begin() + pointers[a + 1];
    values[std::lower_bound(first, last, std::int32_t(a)) - indices.begin()] = 1.0;
    rhs[a] = value;
  };
  const std::vector<double>& weights = constraints.GetWeights();
  const std::vector<double>& targets = constraints.GetTargets();
  // The weight list may be shorter or longer than the system; variables past its end are free.
  const auto pinned = std::uint32_t(std::min<std::size_t>(weights.size(), size));
  for (std::uint32_t i = 0; i < pinned; ++i) {
    const double w = weights[i];
    if (w >= 1.0) {
      hold(i, targets[i]);
    } else if (w > 0.0) {
      // A soft pin adds a spring to the diagonal: weight 0.5 gives 1 and 0.9 gives 9. The penalty
      // grows without bound towards weight 1, which is why weights from 1 up are held exactly
      // instead.
      const double penalty = w / (1.0 - w);
      const auto first = indices.begin() + pointers[i];
      const auto last = indices.begin() + pointers[i + 1];
      values[std::lower_bound(first, last, std::int32_t(i)) - indices.begin()] += penalty;
      rhs[i] += penalty * targets[i];
    }
  }
  for (const CUVConstraint& row : constraints.GetConstraints()) {
    hold(std::uint32_t(row.VarA), row.Value);
  }

  const int factored = m_solver.Factor(m_constrained, m_columnVertex);
  if (factored != kSolveSuccess) return factored;
  std::vector<double> solution(size);
  const int solved = m_solver.Solve(rhs, solution);
  if (solved != kSolveSuccess) return solved;
  out.Reset(size);
  std::copy(solution.begin(), solution.end(), out.begin());
  return kSolveSuccess;
}

}  // namespace NTZR
