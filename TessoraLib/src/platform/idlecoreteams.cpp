/*
 * Sizes the calling thread's OpenMP teams once, from the load read at construction, and restores
 * the earlier count on destruction.
 */
#include "platform/idlecoreteams.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace NTZR {

double CountIdleCores() {
  const int processors = omp_get_num_procs();
  double load = 0.0;
  if (getloadavg(&load, 1) != 1) return processors;
  return processors - load;
}

int CIdleCoreTeams::ChooseThreads(int wanted, double idleCores) {
  // Rounds down: 15 processors at load 12.4 leave 2.6 and grant 2. A load above the processor
  // count clamps to 0 and still grants 1.
  const auto idle = int(std::floor(std::max(0.0, idleCores)));
  return std::max(1, std::min(wanted, idle));
}

CIdleCoreTeams::CIdleCoreTeams()
    : m_callerThreads(omp_get_max_threads()),
      // The load is read only where there is a team to size.
      m_threads(m_callerThreads > 1 ? ChooseThreads(m_callerThreads, CountIdleCores()) : 1) {
  omp_set_num_threads(m_threads);
}

CIdleCoreTeams::~CIdleCoreTeams() { omp_set_num_threads(m_callerThreads); }

}  // namespace NTZR
