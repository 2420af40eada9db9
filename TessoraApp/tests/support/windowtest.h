#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

namespace NTZRAppTest {

// A shown frame holding one panel, for tests that click real windows under
// Xvfb. Controls made on `panel` are stacked by Layout(); skips without a
// display. Simulated input reaches the windows only through the event loop:
// Yield() after every input.
class CWindowTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts every child of the panel not yet placed into its vertical sizer and
  // lays the frame out.
  void Layout();
  // Runs the event loop until the queued input and repaints were handled.
  static void Yield();
  // Moves the pointer to the centre of the window.
  static void MoveInto(wxWindow& window);

  wxFrame* frame = nullptr;
  wxPanel* panel = nullptr;
};

}  // namespace NTZRAppTest
