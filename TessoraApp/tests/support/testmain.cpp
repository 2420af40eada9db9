#include <gtest/gtest.h>

#include "support/window.h"
#include "toolpanels/PanelFeatures.h"
#include "viewport/ViewportFeatures.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  NTZRAppTest::InstallFailingAssertHandler();
  // The application of every test has the program's features.
  RegisterViewportFeatures();
  RegisterPanelFeatures();
  return RUN_ALL_TESTS();
}
