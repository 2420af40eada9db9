#include "platform/idlecoreteams.h"

#include <gtest/gtest.h>
#include <omp.h>

namespace {

// The teams follow the idle cores while the object lives, and the caller's
// own setting, whichever it was, comes back after it: nested objects (the
// unfold calling the optimiser) restore in turn.
TEST(IdleCoreTeamsTest, SizesTeamsWhileAliveAndRestoresTheCallersSetting) {
  for (const bool callerDynamic : {false, true}) {
    omp_set_dynamic(callerDynamic ? 1 : 0);
    {
      const NTZR::CIdleCoreTeams outer;
      EXPECT_NE(omp_get_dynamic(), 0);
      {
        const NTZR::CIdleCoreTeams inner;
        EXPECT_NE(omp_get_dynamic(), 0);
      }
      EXPECT_NE(omp_get_dynamic(), 0) << "the inner object ended the outer one's setting";
    }
    EXPECT_EQ(omp_get_dynamic() != 0, callerDynamic);
  }
  omp_set_dynamic(0);
}

}  // namespace
