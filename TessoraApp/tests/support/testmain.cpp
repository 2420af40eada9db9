#include <gtest/gtest.h>

#include "support/window.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  NTZRAppTest::InstallFailingAssertHandler();
  return RUN_ALL_TESTS();
}
