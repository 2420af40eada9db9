#include "platform/idlecoreteams.h"

#include <gtest/gtest.h>
#include <omp.h>

namespace {

struct STeamCase {
  int wanted;
  double idleCores;
  int expected;
};

// Never more than asked, never more than the idle cores (whole ones), never
// fewer than one, even on a machine loaded past its processors.
TEST(IdleCoreTeamsTest, ChoosesTheIdleCoresWithinTheCallersCount) {
  const STeamCase cases[] = {{8, 15.0, 8}, {8, 4.7, 4}, {8, 0.5, 1}, {8, -30.0, 1}, {1, 15.0, 1}};
  for (const STeamCase& c : cases) {
    EXPECT_EQ(NTZR::CIdleCoreTeams::ChooseThreads(c.wanted, c.idleCores), c.expected)
        << c.wanted << " wanted on " << c.idleCores << " idle cores";
  }
}

// The caller's count comes back after the object, also after nested ones
// (the unfold calling the optimiser), and teams opened meanwhile are no
// larger than granted.
TEST(IdleCoreTeamsTest, SizesTeamsWhileAliveAndRestoresTheCallersCount) {
  const int caller = omp_get_max_threads();
  omp_set_num_threads(3);
  {
    const NTZR::CIdleCoreTeams outer;
    EXPECT_GE(outer.GetThreads(), 1);
    EXPECT_LE(outer.GetThreads(), 3);
    EXPECT_EQ(omp_get_max_threads(), outer.GetThreads());
    int team = 0;
#pragma omp parallel
    {
#pragma omp single
      team = omp_get_num_threads();
    }
    EXPECT_LE(team, outer.GetThreads());
    {
      const NTZR::CIdleCoreTeams inner;
      EXPECT_LE(inner.GetThreads(), outer.GetThreads());
    }
    EXPECT_EQ(omp_get_max_threads(), outer.GetThreads());
  }
  EXPECT_EQ(omp_get_max_threads(), 3);
  omp_set_num_threads(caller);
}

}  // namespace
