/*
 * Reads the mapped size, in kilobytes, from the process status and sets the address space limit
 * that far plus the headroom.
 */
#include "testsupport/addressspacelimit.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace NTZR::Testing {

bool LimitAddressSpaceToCurrentPlus(std::size_t headroomBytes) {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::size_t kilobytes = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kilobytes;
      break;
    }
  }
  if (kilobytes == 0) return false;
  rlimit limit{};
  limit.rlim_cur = kilobytes * 1024 + headroomBytes;
  // Lowering the hard limit too keeps an unprivileged process from raising it again.
  limit.rlim_max = limit.rlim_cur;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace NTZR::Testing
