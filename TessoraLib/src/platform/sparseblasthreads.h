#pragma once

namespace NTZR {

// The BLAS threads of one sparse factorisation, for as long as the object
// lives. The dense kernels of a supernodal or multifrontal factorisation are
// worth threads only when its fronts are large: small ones spend more on
// waking and joining threads than they compute, and islands factored at the
// same time, one per OpenMP thread, would fight over the cores. Nor do they
// pay on a busy machine: OpenBLAS's workers spin while they wait, so with
// the cores taken by other work they slow the factorisation down several
// times over (measured on a 200k-triangle disk, 15 cores, load 16 to 32:
// 3.9 s on one thread, 10 to 24 s with 8, at 17 times the CPU time).
//
// So a factorisation gets threads only when its flop count reaches
// kSparseBlasThreadedFlops, it is not called from inside an active OpenMP
// parallel region, and cores are idle by the one-minute load average; it
// then gets the caller's OpenMP thread count (omp_get_max_threads), capped
// at the idle cores. Every other factorisation runs BLAS on one thread.
//
// OpenBLAS holds one process-wide thread count, read from its environment
// only at load time; it is set here, when it is the BLAS in use (other BLAS
// libraries are left alone). While any threaded factorisation is under way
// the count stays raised, so a one-thread factorisation on another thread
// may briefly share the pool: slower, never wrong.
class CSparseBlasThreads {
 public:
  // flops: the factorisation's floating point operations as its analysis
  // counts them.
  explicit CSparseBlasThreads(double flops);
  ~CSparseBlasThreads();
  CSparseBlasThreads(const CSparseBlasThreads&) = delete;
  CSparseBlasThreads& operator=(const CSparseBlasThreads&) = delete;

  // The BLAS threads granted: 1, or more as described above.
  int GetThreads() const { return m_threads; }

  // The rule itself: the threads for a factorisation of flops operations
  // when the caller would use wanted threads (1 inside a parallel region)
  // and idleCores cores are idle (processors less the load average).
  static int ChooseThreads(double flops, int wanted, double idleCores);

 private:
  int m_threads = 1;
};

// From this flop count on a factorisation may get BLAS threads. A surface's
// Laplacian has small fronts, and its supernodal factorisation makes many
// short BLAS calls between which OpenBLAS's workers spin in sched_yield: at
// 1e10 operations (a 200k-triangle disk) 4 threads took 0.67 s against 0.70 s
// on one on a quiet machine, three workers spinning all along; at load 29
// 4 and 15 threads took 0.55 s and 1.8 s against 0.49 s on one, at 3 and 25
// times its CPU time. So only far larger factorisations may thread.
inline constexpr double kSparseBlasThreadedFlops = 1e11;

// The threads OpenBLAS is set to now (1 from load time on, so that BLAS calls
// outside these scopes, as other solvers make, do not wake its default pool
// of one worker per core); 0 when OpenBLAS is not the BLAS in use.
int GetSparseBlasThreads();

}  // namespace NTZR
