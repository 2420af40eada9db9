#pragma once

// Running short of memory on purpose, for tests of what a solver does when an
// allocation fails.
#include <cstddef>

namespace NTZR::Testing {

// The sanitizers reserve terabytes of address space, so a limit on it cannot
// stand in for a shortage of memory in those builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kCanLimitAddressSpace = false;
#else
inline constexpr bool kCanLimitAddressSpace = true;
#endif

// Caps this process's address space at what it maps now plus headroom, so
// that the next large allocation fails. Meant for a death-test child only.
bool LimitAddressSpaceToCurrentPlus(std::size_t headroomBytes);

}  // namespace NTZR::Testing
