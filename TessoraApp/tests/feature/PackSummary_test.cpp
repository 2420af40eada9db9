/*
 * Compares the text GetPackSummary makes of a packing table with an exact string, spaces included;
 * the rows at the end supply table and text, and one test body serves them.
 */
#include "feature/PackSummary.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/valuedescription.h"

namespace {

using NTZR::NewVal;
using NTZR::NValueTest::Table;

struct SSummaryCase {
  // Becomes the end of the test's name, so GoogleTest needs it unique within the suite and free of
  // spaces.
  const char* name;
  NTZR::CRef pack;
  std::string summary;
};

class PackSummaryTest : public testing::TestWithParam<SSummaryCase> {};

TEST_P(PackSummaryTest, TextOfThePackingTable) {
  EXPECT_EQ(GetPackSummary(*GetParam().pack), GetParam().summary);
}

// A key missing from the table leaves its mark out, so the empty table gives a lone space.
// Resolution 500, MaxMutations 10 and MarginSize 0.01 join without gaps to Q500M10Margin 0.01. A
// false BBoxMode reads Frontier and a true one Box, while a false Stacked adds no word.
// Rotate.Mode 1 gives H and 0 a dot; 9 has no mark.
INSTANTIATE_TEST_SUITE_P(
    Tables, PackSummaryTest,
    testing::Values(SSummaryCase{"Empty", Table({}), " "},
                    SSummaryCase{"CountsAndMarginRunTogether",
                                 Table({{"Resolution", NewVal(500)},
                                        {"MaxMutations", NewVal(10)},
                                        {"MarginSize", NewVal(0.01)}}),
                                 " Q500M10Margin 0.01"},
                    SSummaryCase{"StatesAndAngles",
                                 Table({{"Stacked", NewVal(true)},
                                        {"BBoxMode", NewVal(false)},
                                        {"Rotate", Table({{"Mode", NewVal(1)},
                                                          {"Step", NewVal(45.0)},
                                                          {"Min", NewVal(0.0)},
                                                          {"Max", NewVal(180.0)}})}}),
                                 " Stack Frontier H Step=45 min=0 Max=180 "},
                    SSummaryCase{"NoPreOrientationAndBox",
                                 Table({{"Stacked", NewVal(false)},
                                        {"BBoxMode", NewVal(true)},
                                        {"Rotate", Table({{"Mode", NewVal(0)}})}}),
                                 " Box .  "},
                    SSummaryCase{"UnknownModeHasNoMark",
                                 Table({{"Rotate", Table({{"Mode", NewVal(9)}})}}), " "}),
    [](const testing::TestParamInfo<SSummaryCase>& info) { return info.param.name; });

}  // namespace
