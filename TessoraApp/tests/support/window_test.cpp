// The window-test helpers themselves: each input reaches its window and
// only it, and the pixels read back are the ones shown.
#include "support/window.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/debug.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "support/gui.h"

namespace {

// A frame with a red panel on top, a button and a text field below.
class WindowHelpersExclusiveTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp at once and leaves frame null, which TearDown relies on.
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    // Away from where the program's frame opens (50, 50, 700 x 420), which
    // other tests may show meanwhile.
    frame = new wxFrame(nullptr, wxID_ANY, "helpers", wxPoint(880, 700), wxSize(300, 240));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    red = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(300, 80));
    red->SetBackgroundColour(*wxRED);
    button = new wxButton(frame, wxID_ANY, "Press");
    text = new wxTextCtrl(frame, wxID_ANY);
    sizer->Add(red, 0, wxEXPAND);
    sizer->Add(button, 0, wxALL, 10);
    sizer->Add(text, 0, wxEXPAND | wxALL, 10);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Raise();
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++clicks; });
    // The frame must be mapped, laid out and painted before a test clicks on it or reads its
    // pixels.
    NTZRAppTest::YieldFor(300);
  }
  void TearDown() override {
    if (frame == nullptr) return;
    // Destroy() only queues a frame for deletion; the yield after it gives the event loop the
    // chance to delete it before the next test.
    frame->Destroy();
    NTZRAppTest::YieldFor(50);
  }

  wxFrame* frame = nullptr;
  wxPanel* red = nullptr;
  wxButton* button = nullptr;
  wxTextCtrl* text = nullptr;
  int clicks = 0;
};

TEST_F(WindowHelpersExclusiveTest, ClickReachesTheButtonUnderThePointerOnly) {
  const wxSize size = button->GetClientSize();
  // ClickAt takes client coordinates, so half the client size is the button's centre.
  NTZRAppTest::ClickAt(*button, wxPoint(size.x / 2, size.y / 2));
  EXPECT_EQ(clicks, 1);
  NTZRAppTest::ClickAt(*red, wxPoint(10, 10));
  EXPECT_EQ(clicks, 1) << "a click beside the button is not the button's";
}

TEST_F(WindowHelpersExclusiveTest, KeysReachTheFocusedFieldOnly) {
  text->SetFocus();
  NTZRAppTest::YieldFor(50);
  NTZRAppTest::PressKey('a', wxMOD_NONE);
  EXPECT_EQ(text->GetValue(), "a");
  // With the focus on the button, a 'b' that still reached the field would turn its value into
  // "ab".
  button->SetFocus();
  NTZRAppTest::YieldFor(50);
  NTZRAppTest::PressKey('b', wxMOD_NONE);
  EXPECT_EQ(text->GetValue(), "a");
}

TEST_F(WindowHelpersExclusiveTest, CaptureReadsWhatTheWindowShows) {
  const wxImage shown = NTZRAppTest::CaptureWindow(*red);
  ASSERT_TRUE(shown.IsOk());
  // The sizes are compared first because an image that is too small could also count zero foreign
  // pixels.
  EXPECT_EQ(shown.GetSize(), red->GetClientSize());
  EXPECT_EQ(NTZRAppTest::CountPixelsOtherThan(shown, *wxRED), 0);
  const wxImage below = NTZRAppTest::CaptureWindow(*text);
  // The field serves as the counter-check: a capture that read the wrong place and returned red
  // everywhere would pass the test above but fail here. Half the area leaves room for borders and
  // text.
  EXPECT_GT(NTZRAppTest::CountPixelsOtherThan(below, *wxRED),
            below.GetWidth() * below.GetHeight() / 2);
  const std::string path = NTZRAppTest::SaveScreenshot(shown, "WindowHelpers_red");
  wxImage reread(path, wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(reread.IsOk());
  // PNG is lossless, so the file must give back the exact red with no tolerance.
  EXPECT_EQ(NTZRAppTest::CountPixelsOtherThan(reread, *wxRED), 0);
}

}  // namespace

namespace {

TEST(WindowHelpersAssertTest, AToolkitAssertionFailsTheTestInsteadOfShowingABox) {
  // The macro catches the failure that the handler records and passes only if there is exactly one
  // and its text contains the message. This needs InstallFailingAssertHandler() to have run
  // before.
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("checked by the helpers"), "checked by the helpers");
}

}  // namespace
