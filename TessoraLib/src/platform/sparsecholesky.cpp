#include "platform/sparsecholesky.h"

#include <omp.h>
#include <suitesparse/cholmod.h>

#include "platform/sparseblasthreads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace NTZR {

namespace {

static_assert(std::is_same_v<SuiteSparse_long, std::int64_t>,
              "the kept index arrays are handed to CHOLMOD's 64-bit routines as they are");

// Minimum degree below this order, nested dissection from it on: on mesh
// systems up to about a million unknowns METIS's ordering costs more than
// the fill it saves (an 800k-triangle disk unfolds in 18 s with AMD against
// 22.5 s with METIS, for a tenth more memory); above, its smaller factors
// keep the largest islands within memory.
constexpr std::size_t kNestedDissectionColumns = 1000000;

// Supernode amalgamation of real systems below that order: CHOLMOD's
// defaults (merging 4, 16, 48 columns whatever the fill) leave a surface's
// systems with supernodes of about ten columns (17,790 in a 200k-triangle
// disk's angle system), and each supernode costs a dozen of the library's
// OpenMP regions and BLAS calls of a few rows. Merging up to 16, 48, 96
// columns leaves fewer than half the supernodes for a quarter more factor
// entries (a tenth more peak memory in an unfold); on that
// disk the angle system factors 10 % faster, the optimiser's and the
// boundary-first systems 7 and 15 %. Complex systems, whose entries cost four
// times the flops, gained nothing, and the largest orders keep the defaults,
// their factors being the ones near the memory limit.
constexpr std::size_t kRelaxedSupernodeColumns[3] = {16, 48, 96};
constexpr std::size_t kDefaultSupernodeColumns[3] = {4, 16, 48};

// valuesPerEntry: 1 for a real matrix, 2 for a complex one, 0 for a pattern.
bool HasConsistentShape(const SCompressedColumns& m, std::size_t valuesPerEntry) {
  if (m.rowCount != m.columnCount || m.columnCount == 0) return false;
  if (m.pointers.size() != std::size_t(m.columnCount) + 1 || m.pointers.front() != 0) return false;
  const std::int32_t nnz = m.pointers.back();
  if (nnz < 0 || m.indices.size() < std::size_t(nnz) ||
      m.values.size() < valuesPerEntry * std::size_t(nnz)) {
    return false;
  }
  // CHOLMOD trusts a packed, sorted matrix: check what it would not.
  for (std::uint32_t j = 0; j < m.columnCount; ++j) {
    const std::int32_t first = m.pointers[j];
    const std::int32_t last = m.pointers[j + 1];
    if (first > last || last > nnz) return false;
    for (std::int32_t e = first; e < last; ++e) {
      const std::int32_t row = m.indices[e];
      if (row < 0 || std::uint32_t(row) >= m.rowCount) return false;
      if (e > first && row <= m.indices[e - 1]) return false;
    }
  }
  return true;
}

// CHOLMOD's supernodal factorisation opens OpenMP regions of its own, with a
// team of four fixed when the library was built, for loops of a thousand
// entries or so (clearing and assembling each supernode). Each one wakes and
// joins three threads, which costs more than the loop: on a 200k-triangle
// disk those threads burned a fifth of the process's CPU time in the
// scheduler, whatever thread count the caller chose. Nested in an active
// region, past the runtime's active-level limit, the regions get one thread,
// so the factorisation runs on the calling thread inside a region of two
// whose second thread only waits at the closing barrier (asleep with
// OMP_WAIT_POLICY=passive). The dense work keeps the threads
// CSparseBlasThreads grants: OpenBLAS's threads are its own, not OpenMP's.
template <class TFactor>
void RunWithoutLibraryThreads(TFactor&& factor) {
  if (omp_get_active_level() + 1 != omp_get_max_active_levels()) {
    // Already past the limit (regions serialised), or a limit that one more
    // level would not reach: nothing to gain from the extra region.
    factor();
    return;
  }
#pragma omp parallel num_threads(2)
  {
#pragma omp master
    factor();
  }
}

int ToResultCode(const cholmod_common& common) {
  return common.status == CHOLMOD_OUT_OF_MEMORY ? kSolveOutOfMemory : kSolveFailure;
}

// The fill-reducing ordering of matrix found on the graph of its column
// groups instead of on the matrix: the groups ordered by method (AMD or
// METIS), each group's columns kept together in rising order. A group's
// columns (the unknowns of one vertex) share their pattern, so the ordering
// is as good, found on a graph of a fraction of the size. The graph is
// taken from the stored entries of either half. Empty when CHOLMOD fails.
std::vector<std::int64_t> OrderByGroups(const SCompressedColumns& matrix,
                                        std::span<const std::uint32_t> groupOf, int method,
                                        cholmod_common& common) {
  const std::uint32_t n = matrix.columnCount;
  const std::uint32_t groupCount = *std::max_element(groupOf.begin(), groupOf.end()) + 1;
  std::vector<std::int64_t> groupStart(std::size_t(groupCount) + 1, 0);
  for (const std::uint32_t g : groupOf) ++groupStart[g + 1];
  for (std::uint32_t g = 0; g < groupCount; ++g) groupStart[g + 1] += groupStart[g];
  std::vector<std::int64_t> columnsOf(n);
  {
    std::vector<std::int64_t> fill(groupStart.begin(), groupStart.end() - 1);
    for (std::uint32_t j = 0; j < n; ++j) columnsOf[std::size_t(fill[groupOf[j]]++)] = j;
  }
  // Upper-triangle edges of the group graph, bucketed by their larger
  // group: counted, then filled, each group's neighbours met once.
  std::vector<std::uint32_t> seen(groupCount, groupCount);
  const auto forEachNeighbour = [&](std::uint32_t g, auto&& visit) {
    for (std::int64_t c = groupStart[g]; c < groupStart[g + 1]; ++c) {
      const auto j = std::size_t(columnsOf[std::size_t(c)]);
      for (std::int32_t e = matrix.pointers[j]; e < matrix.pointers[j + 1]; ++e) {
        const std::uint32_t h = groupOf[std::size_t(matrix.indices[e])];
        if (h == g || seen[h] == g) continue;
        seen[h] = g;
        visit(h);
      }
    }
  };
  std::vector<std::int64_t> pointers(std::size_t(groupCount) + 1, 0);
  for (std::uint32_t g = 0; g < groupCount; ++g) {
    forEachNeighbour(g, [&](std::uint32_t h) { ++pointers[std::max(g, h) + 1]; });
  }
  for (std::uint32_t g = 0; g < groupCount; ++g) pointers[g + 1] += pointers[g];
  std::vector<std::int64_t> indices(std::size_t(pointers.back()));
  std::fill(seen.begin(), seen.end(), groupCount);
  {
    std::vector<std::int64_t> fill(pointers.begin(), pointers.end() - 1);
    for (std::uint32_t g = 0; g < groupCount; ++g) {
      forEachNeighbour(g, [&](std::uint32_t h) {
        indices[std::size_t(fill[std::max(g, h)]++)] = std::min(g, h);
      });
    }
  }
  // An edge met from both of its groups is in its bucket twice.
  std::int64_t packed = 0;
  std::vector<std::int64_t> lastRowOf(groupCount, -1);
  for (std::uint32_t g = 0; g < groupCount; ++g) {
    const std::int64_t first = pointers[g];
    const std::int64_t last = pointers[g + 1];
    pointers[g] = packed;
    for (std::int64_t e = first; e < last; ++e) {
      const std::int64_t row = indices[std::size_t(e)];
      if (lastRowOf[std::size_t(row)] == g) continue;
      lastRowOf[std::size_t(row)] = g;
      indices[std::size_t(packed++)] = row;
    }
  }
  pointers[groupCount] = packed;

  cholmod_sparse graph{};
  graph.nrow = graph.ncol = groupCount;
  graph.nzmax = std::size_t(std::max<std::int64_t>(packed, 1));
  graph.p = pointers.data();
  graph.i = indices.data();
  graph.stype = 1;
  graph.itype = CHOLMOD_LONG;
  graph.xtype = CHOLMOD_PATTERN;
  graph.dtype = CHOLMOD_DOUBLE;
  graph.sorted = 0;
  graph.packed = 1;
  std::vector<std::int64_t> groupOrder(groupCount);
  const int ordered = method == CHOLMOD_METIS
                          ? cholmod_l_metis(&graph, nullptr, 0, 0, groupOrder.data(), &common)
                          : cholmod_l_amd(&graph, nullptr, 0, groupOrder.data(), &common);
  if (ordered == 0 || common.status < CHOLMOD_OK) return {};
  std::vector<std::int64_t> order;
  order.reserve(n);
  for (const std::int64_t g : groupOrder) {
    order.insert(order.end(), columnsOf.begin() + groupStart[std::size_t(g)],
                 columnsOf.begin() + groupStart[std::size_t(g) + 1]);
  }
  return order;
}

}  // namespace

struct CSparseCholesky::SState {
  SState() {
    cholmod_l_start(&common);
    // Failures are results here, not messages on the console.
    common.print = 0;
    common.error_handler = nullptr;
    common.supernodal = CHOLMOD_SUPERNODAL;
    common.nmethods = 1;
    common.postorder = 1;
  }
  ~SState() {
    FreeFactor();
    cholmod_l_finish(&common);
  }
  SState(const SState&) = delete;
  SState& operator=(const SState&) = delete;

  void FreeFactor() {
    if (factor != nullptr) cholmod_l_free_factor(&factor, &common);
    factor = nullptr;
    numeric = false;
    complex = false;
    pointers = {};
    indices = {};
    flops = 0.0;
  }

  // The matrix as CHOLMOD reads it, on the kept pattern arrays; without
  // values it is a pattern.
  cholmod_sparse ViewOf(const SCompressedColumns& matrix, bool isComplex, bool withValues);

  bool HasAnalysisFor(const SCompressedColumns& matrix, bool isComplex) const {
    if (factor == nullptr || complex != isComplex || pointers.size() != matrix.pointers.size()) return false;
    if (!std::equal(pointers.begin(), pointers.end(), matrix.pointers.begin())) return false;
    const std::size_t nnz = std::size_t(matrix.pointers.back());
    return indices.size() == nnz &&
           std::equal(indices.begin(), indices.end(), matrix.indices.begin());
  }

  cholmod_common common;
  cholmod_factor* factor = nullptr;
  bool numeric = false;
  // The kept analysis and factors are of a complex matrix.
  bool complex = false;
  // The analysed pattern with 64-bit indices (the 32-bit routines refuse
  // factors past 2^31 entries, which the largest meshes reach).
  std::vector<std::int64_t> pointers;
  std::vector<std::int64_t> indices;
  // The factorisation's flop count by the kept analysis.
  double flops = 0.0;
};

CSparseCholesky::CSparseCholesky() = default;
CSparseCholesky::~CSparseCholesky() = default;
CSparseCholesky::CSparseCholesky(CSparseCholesky&&) noexcept = default;
CSparseCholesky& CSparseCholesky::operator=(CSparseCholesky&&) noexcept = default;

int CSparseCholesky::Factor(const SCompressedColumns& matrix,
                            std::span<const std::uint32_t> groupOf) {
  return FactorAs(matrix, false, groupOf);
}

int CSparseCholesky::FactorComplex(const SCompressedColumns& matrix) {
  return FactorAs(matrix, true, {});
}

int CSparseCholesky::Analyse(const SCompressedColumns& pattern,
                             std::span<const std::uint32_t> groupOf) {
  if (!HasConsistentShape(pattern, 0) ||
      (!groupOf.empty() && groupOf.size() != pattern.columnCount)) {
    Release();
    return kSolveFailure;
  }
  if (m_state == nullptr) m_state = std::make_unique<SState>();
  return EnsureAnalysis(pattern, false, groupOf);
}

cholmod_sparse CSparseCholesky::SState::ViewOf(const SCompressedColumns& matrix, bool isComplex,
                                               bool withValues) {
  cholmod_sparse a{};
  a.nrow = a.ncol = matrix.columnCount;
  a.nzmax = std::size_t(matrix.pointers.back());
  a.p = pointers.data();
  a.i = indices.data();
  // CHOLMOD reads the values only; the analysis does not read them at all.
  a.x = withValues ? const_cast<double*>(matrix.values.data()) : nullptr;
  a.stype = 1;
  a.itype = CHOLMOD_LONG;
  a.xtype = !withValues ? CHOLMOD_PATTERN : isComplex ? CHOLMOD_COMPLEX : CHOLMOD_REAL;
  a.dtype = CHOLMOD_DOUBLE;
  a.sorted = 1;
  a.packed = 1;
  return a;
}

int CSparseCholesky::EnsureAnalysis(const SCompressedColumns& matrix, bool isComplex,
                                    std::span<const std::uint32_t> groupOf) {
  SState& state = *m_state;
  state.numeric = false;
  if (state.HasAnalysisFor(matrix, isComplex)) return kSolveSuccess;
  state.FreeFactor();
  state.complex = isComplex;
  state.pointers.assign(matrix.pointers.begin(), matrix.pointers.end());
  state.indices.assign(matrix.indices.begin(), matrix.indices.begin() + matrix.pointers.back());
  cholmod_sparse a = state.ViewOf(matrix, isComplex, false);
  const bool largest = matrix.columnCount >= kNestedDissectionColumns;
  const int method = largest ? CHOLMOD_METIS : CHOLMOD_AMD;
  const std::size_t* relax =
      largest || isComplex ? kDefaultSupernodeColumns : kRelaxedSupernodeColumns;
  std::copy(relax, relax + 3, state.common.nrelax);
  std::vector<std::int64_t> order;
  if (!groupOf.empty()) order = OrderByGroups(matrix, groupOf, method, state.common);
  state.common.method[0].ordering = order.empty() ? method : CHOLMOD_GIVEN;
  state.factor = cholmod_l_analyze_p(&a, order.empty() ? nullptr : order.data(), nullptr, 0,
                                     &state.common);
  if (state.factor == nullptr || state.common.status < CHOLMOD_OK) {
    const int result = ToResultCode(state.common);
    Release();
    return result;
  }
  state.flops = state.common.fl;
  return kSolveSuccess;
}

int CSparseCholesky::FactorAs(const SCompressedColumns& matrix, bool isComplex,
                              std::span<const std::uint32_t> groupOf) {
  if (!HasConsistentShape(matrix, isComplex ? 2 : 1) ||
      (!groupOf.empty() && groupOf.size() != matrix.columnCount)) {
    Release();
    return kSolveFailure;
  }
  if (m_state == nullptr) m_state = std::make_unique<SState>();
  const int analysed = EnsureAnalysis(matrix, isComplex, groupOf);
  if (analysed != kSolveSuccess) return analysed;
  SState& state = *m_state;
  cholmod_sparse a = state.ViewOf(matrix, isComplex, true);
  int ok = 0;
  {
    const CSparseBlasThreads blasThreads(state.flops);
    RunWithoutLibraryThreads([&] { ok = cholmod_l_factorize(&a, state.factor, &state.common); });
  }
  // Not positive definite is only a warning to CHOLMOD (the factor stops at
  // the failing column); here it is a failure, and a failed Factor keeps
  // nothing.
  if (ok == 0 || state.common.status != CHOLMOD_OK || state.factor->minor < state.factor->n) {
    const int result = ToResultCode(state.common);
    Release();
    return result;
  }
  state.numeric = true;
  return kSolveSuccess;
}

int CSparseCholesky::Solve(std::span<const double> b, std::span<double> x) const {
  return SolveAs(b, x, false);
}

int CSparseCholesky::SolveComplex(std::span<const double> b, std::span<double> x) const {
  return SolveAs(b, x, true);
}

int CSparseCholesky::SolveAs(std::span<const double> b, std::span<double> x,
                             bool isComplex) const {
  const std::size_t n = GetSize();
  if (n == 0 || m_state->complex != isComplex) return kSolveFailure;
  const std::size_t values = isComplex ? 2 * n : n;
  if (b.size() != values || x.size() != values) return kSolveFailure;
  SState& state = *m_state;
  cholmod_dense rhs{};
  rhs.nrow = rhs.d = rhs.nzmax = n;
  rhs.ncol = 1;
  // CHOLMOD reads the right-hand side only.
  rhs.x = const_cast<double*>(b.data());
  rhs.xtype = isComplex ? CHOLMOD_COMPLEX : CHOLMOD_REAL;
  rhs.dtype = CHOLMOD_DOUBLE;
  cholmod_dense* solution = cholmod_l_solve(CHOLMOD_A, state.factor, &rhs, &state.common);
  if (solution == nullptr) return ToResultCode(state.common);
  const auto* first = static_cast<const double*>(solution->x);
  const bool finite =
      std::all_of(first, first + values, [](double v) { return std::isfinite(v); });
  if (finite) std::copy(first, first + values, x.begin());
  cholmod_l_free_dense(&solution, &state.common);
  return finite ? kSolveSuccess : kSolveFailure;
}

// Ending the CHOLMOD session frees its work space as well as the factor.
void CSparseCholesky::Release() { m_state.reset(); }

bool CSparseCholesky::IsFactored() const { return m_state != nullptr && m_state->numeric; }

std::uint32_t CSparseCholesky::GetSize() const {
  return IsFactored() ? std::uint32_t(m_state->factor->n) : 0;
}

}  // namespace NTZR
