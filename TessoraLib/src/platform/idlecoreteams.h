#pragma once

namespace NTZR {

// OpenMP teams sized to the idle cores, for the parallel regions the calling
// thread opens while the object lives: the runtime then gives each region at
// most the processors less the load average (libgomp reads its 15-minute
// figure as each region starts), never fewer than one thread. A team larger
// than the idle cores waits at every barrier for threads that other work has
// descheduled: on a 15-core machine at load 40 to 60, an unfold of a
// 50k-triangle disk took 1.07 s with 15 threads against 0.74 s with one. The
// dense kernels of the factorisations follow the same rule
// (CSparseBlasThreads). The caller's setting comes back with the object.
//
// Runs on the thread that creates it, and concerns that thread only.
class CIdleCoreTeams {
 public:
  CIdleCoreTeams();
  ~CIdleCoreTeams();
  CIdleCoreTeams(const CIdleCoreTeams&) = delete;
  CIdleCoreTeams& operator=(const CIdleCoreTeams&) = delete;

 private:
  bool m_wasDynamic;
};

}  // namespace NTZR
