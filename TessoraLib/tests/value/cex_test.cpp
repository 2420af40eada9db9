/*
 * Checks that an exception keeps its message when it is replaced or copied, and that
 * NTZR_THROW_CODE_EX also records where it was thrown.
 */
#include "value/cex.h"

#include <gtest/gtest.h>

namespace {

TEST(CEx, CarriesAndReplacesItsMessage) {
  NTZR::CEx error("first");
  EXPECT_STREQ(error.what(), "first");
  error.SetMessage("second");
  EXPECT_EQ(error.GetMessage(), "second");
  const NTZR::CEx copy(error);
  EXPECT_EQ(copy.GetMessage(), "second");
}

TEST(CCodeEx, KeepsTheSourcePlaceAndNeverAnEmptyText) {
  try {
    NTZR_THROW_CODE_EX("CVector3 needs vector<int> of size 3");
  } catch (const NTZR::CCodeEx& error) {
    // Only the file name is searched for, because the directories in front of it depend on the
    // build.
    EXPECT_NE(error.GetFile().find("cex_test.cpp"), std::string::npos);
    EXPECT_GT(error.GetLine(), 0);
    EXPECT_FALSE(error.GetFunction().empty());
    EXPECT_EQ(error.GetCodeMessage(), "CVector3 needs vector<int> of size 3");
    EXPECT_EQ(error.GetMessage(), "CVector3 needs vector<int> of size 3");
  }
}

}  // namespace
