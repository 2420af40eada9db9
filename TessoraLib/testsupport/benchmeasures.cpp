/*
 * Reads one kilobyte figure from the process's Linux status file and restarts its peak memory
 * count.
 */
#include "testsupport/benchmeasures.h"

#include <malloc.h>

#include <fstream>
#include <sstream>

namespace NTZRBench {

long ReadStatusKB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream in(line.substr(field.size() + 1));
    long kb = 0;
    in >> kb;
    return kb;
  }
  return 0;
}

void ResetPeakMemory() {
  // Trimmed before the reset, so that the new peak starts without the freed pages.
  malloc_trim(0);
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
}

}  // namespace NTZRBench
