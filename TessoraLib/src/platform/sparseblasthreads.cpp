#include "platform/sparseblasthreads.h"

#include <omp.h>

#include "platform/idlecoreteams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

// OpenBLAS's thread control. The solvers reach BLAS through whichever
// libblas.so.3 the system selects, which need not be OpenBLAS, so the symbol
// is weak: it is null when no loaded library defines it.
extern "C" void openblas_set_num_threads(int threads) __attribute__((weak));

namespace NTZR {

namespace {

std::mutex g_mutex;
// Threaded factorisations under way; the count stays raised while any is.
int g_threadedUsers = 0;
// What OpenBLAS was last told, 0 before the first time.
int g_told = 0;

void Tell(int threads) {
  if (openblas_set_num_threads == nullptr || threads == g_told) return;
  openblas_set_num_threads(threads);
  g_told = threads;
}

// OpenBLAS starts with one thread per core; nothing here wants that.
[[maybe_unused]] const bool g_toldAtLoad = [] {
  Tell(1);
  return true;
}();

}  // namespace

int CSparseBlasThreads::ChooseThreads(double flops, int wanted, double idleCores) {
  if (flops < kSparseBlasThreadedFlops || wanted <= 1) return 1;
  return CIdleCoreTeams::ChooseThreads(wanted, idleCores);
}

CSparseBlasThreads::CSparseBlasThreads(double flops) {
  const int wanted = omp_in_parallel() ? 1 : omp_get_max_threads();
  // The load is read only where threads are in question.
  const bool inQuestion = flops >= kSparseBlasThreadedFlops && wanted > 1;
  const int threads = inQuestion ? ChooseThreads(flops, wanted, CountIdleCores()) : 1;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (threads > 1) {
    m_threads = threads;
    if (g_threadedUsers++ == 0) Tell(threads);
  } else if (g_threadedUsers == 0) {
    Tell(1);
  }
}

CSparseBlasThreads::~CSparseBlasThreads() {
  if (m_threads == 1) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (--g_threadedUsers == 0) Tell(1);
}

int GetSparseBlasThreads() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_told;
}

}  // namespace NTZR
