#pragma once

namespace NTZR {

// The processors less the one-minute load average (all of them when the
// load cannot be read): what other work leaves to ours.
double CountIdleCores();

// OpenMP teams sized to the idle cores, for the parallel regions the calling
// thread opens while the object lives: at most CountIdleCores() threads as
// the object starts, never fewer than one, never more than the caller's own
// count. A team larger than the idle cores waits at every barrier for
// threads that other work has descheduled: on a 15-core machine at load 40
// to 60, an unfold of a 50k-triangle disk took 1.07 s with 15 threads
// against 0.74 s with one. The dense kernels of the factorisations follow
// the same rule (CSparseBlasThreads). The caller's count comes back with the
// object.
//
// Runs on the thread that creates it, and concerns that thread only.
class CIdleCoreTeams {
 public:
  CIdleCoreTeams();
  ~CIdleCoreTeams();
  CIdleCoreTeams(const CIdleCoreTeams&) = delete;
  CIdleCoreTeams& operator=(const CIdleCoreTeams&) = delete;

  // The team size granted.
  int GetThreads() const { return m_threads; }

  // The rule itself: wanted threads on idleCores idle cores.
  static int ChooseThreads(int wanted, double idleCores);

 private:
  int m_callerThreads;
  int m_threads;
};

}  // namespace NTZR
