/*
 * Checks the push button, the toggle and the labelled composite built around an inner toggle, both
 * for the events they send and for what they paint. Input tests simulate the mouse and call Yield,
 * so that the events reach the frame's handlers, which append to clicks and toggles. The other
 * tests set state directly or paint into bitmaps, then read back sizes, colours and alpha.
 * RecordEvents has to run before the first input, or the events are not recorded.
 */
#include "feature/CTZRButton.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <memory>
#include <vector>

#include "support/gui.h"
#include "support/window.h"
#include "support/windowtest.h"

using NTZRAppTest::CWindowTest;

namespace {

// A 12 x 8 picture with a distinct colour in every column and an opaque
// alpha, so mirroring and greyscale are both visible.
wxBitmap ColumnsBitmap() {
  wxImage image(12, 8);
  // The image needs an alpha channel before SetAlpha can write to it.
  image.InitAlpha();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) {
      // All channels stay within a byte: column 11 gets red 220, green 85 and blue 407 % 256 =
      // 151. The rows are identical, so checking one row covers the picture.
      image.SetRGB(x, y, 20 * x, 250 - 15 * x, (37 * x) % 256);
      image.SetAlpha(x, y, 255);
    }
  }
  return wxBitmap(image);
}

class ButtonTest : public CWindowTest {
 protected:
  // Records the ids and integers of the button and toggle events reaching
  // the frame.
  void RecordEvents() {
    // Command events travel up from the control through its parents, so binding on the frame
    // catches those of every button in the window.
    frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { clicks.push_back(event.GetId()); });
    frame->Bind(wxEVT_TOGGLEBUTTON,
                [this](wxCommandEvent& event) { toggles.push_back(event.GetInt()); });
  }
  std::vector<int> clicks;
  std::vector<int> toggles;
};

// Tests that move the pointer or type need the display to themselves.
class ButtonInputExclusiveTest : public ButtonTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    ButtonTest::SetUp();
  }
};


}  // namespace

TEST_F(ButtonInputExclusiveTest, PushButtonFiresOnPressAndAgainOnDoubleClick) {
  RecordEvents();
  auto* button = new CTZRButton(panel, 77, "Cut", wxDefaultPosition, wxSize(80, 30));
  Layout();
  wxUIActionSimulator mouse;
  MoveInto(*button);
  mouse.MouseDown();
  Yield();
  // The mouse is still down here, so the event can only have come from the press.
  EXPECT_EQ(clicks, std::vector<int>{77});
  EXPECT_TRUE(button->IsPressed());
  mouse.MouseUp();
  Yield();
  EXPECT_EQ(clicks, std::vector<int>{77}) << "the release fires nothing more";
  EXPECT_FALSE(button->IsPressed());

  clicks.clear();
  // The second press of a double click arrives as a double-click event, not as another press. The
  // button has to act on both kinds to give two clicks.
  mouse.MouseDblClick();
  Yield();
  EXPECT_EQ(clicks, (std::vector<int>{77, 77}));
}

TEST_F(ButtonInputExclusiveTest, DisabledPushButtonEmitsNothing) {
  RecordEvents();
  auto* button = new CTZRButton(panel, 77, "Cut", wxDefaultPosition, wxSize(80, 30));
  button->Disable();
  Layout();
  wxUIActionSimulator mouse;
  MoveInto(*button);
  mouse.MouseClick();
  Yield();
  EXPECT_TRUE(clicks.empty());
}

TEST_F(ButtonInputExclusiveTest, ToggleFlipsOnReleaseAfterPressInside) {
  RecordEvents();
  auto* toggle = new CTZRToggleButton(panel, 12, "Snap", wxDefaultPosition, wxSize(80, 30));
  Layout();
  EXPECT_TRUE(toggle->GetValue()) << "a new toggle starts on";
  wxUIActionSimulator mouse;
  MoveInto(*toggle);
  mouse.MouseDown();
  Yield();
  EXPECT_TRUE(toggles.empty()) << "nothing on the press";
  mouse.MouseUp();
  Yield();
  // The event carries the new value. The toggle started on, so the first click reports 0 and the
  // next one 1.
  EXPECT_EQ(toggles, std::vector<int>{0});
  EXPECT_FALSE(toggle->GetValue());

  mouse.MouseClick();
  Yield();
  EXPECT_EQ(toggles, (std::vector<int>{0, 1}));
}

TEST_F(ButtonInputExclusiveTest, TogglePressedAndDraggedOutEmitsNothing) {
  RecordEvents();
  auto* toggle = new CTZRToggleButton(panel, 12, "Snap", wxDefaultPosition, wxSize(80, 30));
  auto* elsewhere = new wxStaticText(panel, wxID_ANY, "elsewhere");
  Layout();
  wxUIActionSimulator mouse;
  MoveInto(*toggle);
  mouse.MouseDown();
  Yield();
  // The release lands on another window. The toggle must still clear its pressed look, and must
  // keep its value.
  MoveInto(*elsewhere);
  mouse.MouseUp();
  Yield();
  EXPECT_TRUE(toggles.empty());
  EXPECT_TRUE(toggle->GetValue());
  EXPECT_FALSE(toggle->IsPressed());
}

TEST_F(ButtonInputExclusiveTest, PassiveTextToggleIgnoresTheMouse) {
  RecordEvents();
  auto* tab = new CTZRToggleButton(panel, 12, "Tab", wxDefaultPosition, wxSize(80, 30),
                                   CTZRToggleButton::STYLE_PASSIVE);
  Layout();
  wxUIActionSimulator mouse;
  MoveInto(*tab);
  mouse.MouseClick();
  Yield();
  EXPECT_TRUE(toggles.empty());
  EXPECT_TRUE(tab->GetValue());
  // The passive style shuts out only the mouse; code can still change the value.
  tab->SetValue(false);
  EXPECT_FALSE(tab->GetValue());
  EXPECT_TRUE(toggles.empty()) << "SetValue sends no event";
}

TEST_F(ButtonTest, NeverShownToggleStaysHidden) {
  auto* pin = new CTZRToggleButton(panel, 5, ColumnsBitmap(), wxDefaultPosition, wxDefaultSize,
                                   CTZRToggleButton::STYLE_NEVER_SHOWN, wxString());
  EXPECT_FALSE(pin->IsShown());
  // An explicit Show(true) must not override the style. The plain toggle below, with style 0,
  // shows that hiding is not the default.
  pin->Show(true);
  EXPECT_FALSE(pin->IsShown());
  auto* plain = new CTZRToggleButton(panel, 6, ColumnsBitmap(), wxDefaultPosition, wxDefaultSize, 0,
                                     wxString());
  EXPECT_TRUE(plain->IsShown());
}

TEST_F(ButtonTest, BestSizeIsTextExtentPlusTenOrTheImage) {
  const wxString label = "Straighten";
  auto* button = new CTZRButton(panel, 1, label);
  auto* toggle = new CTZRToggleButton(panel, 2, label);
  // The ten pixels are the total per axis, not a margin for each side.
  const wxSize expected = button->GetTextExtent(label) + wxSize(10, 10);
  EXPECT_EQ(button->GetBestSize(), expected);
  EXPECT_EQ(toggle->GetBestSize(), expected);
  // Picture buttons get no padding: the 12 x 8 image gives exactly 12 x 8, and an invalid bitmap
  // gives an empty size.
  EXPECT_EQ((new CTZRButton(panel, 3, ColumnsBitmap()))->GetBestSize(), wxSize(12, 8));
  EXPECT_EQ((new CTZRButton(panel, 4, wxBitmap()))->GetBestSize(), wxSize(0, 0));
}

TEST_F(ButtonTest, OffImageIsGreyscaleOrMirror) {
  const wxImage source = ColumnsBitmap().ConvertToImage();
  struct Case {
    int style;
    bool mirrored;
  };
  // Styles 0x1 and 0x2 mirror the picture for the off state; with 0 and 0x4 it turns grey instead.
  for (const Case& c : {Case{0, false}, Case{0x1, true}, Case{0x2, true}, Case{0x4, false}}) {
    auto* toggle = new CTZRToggleButton(panel, 1, ColumnsBitmap(), wxDefaultPosition, wxDefaultSize,
                                        c.style, wxString());
    const wxImage off = toggle->GetOffBitmap().ConvertToImage();
    ASSERT_EQ(off.GetSize(), source.GetSize());
    for (int x = 0; x < 12; ++x) {
      SCOPED_TRACE(testing::Message() << "style " << c.style << " column " << x);
      if (c.mirrored) {
        // Column 0 of the mirrored picture holds source column 11, so its red is 220 instead of 0.
        EXPECT_EQ(off.GetRed(x, 3), source.GetRed(11 - x, 3));
        EXPECT_EQ(off.GetGreen(x, 3), source.GetGreen(11 - x, 3));
        EXPECT_EQ(off.GetBlue(x, 3), source.GetBlue(11 - x, 3));
      } else {
        // Column 0 is (0, 250, 0), which gives 0.587 * 250 = 146.75. The tolerance of 1 accepts
        // either way of bringing that to a whole number.
        const double grey = 0.299 * source.GetRed(x, 3) + 0.587 * source.GetGreen(x, 3) +
                            0.114 * source.GetBlue(x, 3);
        EXPECT_NEAR(off.GetRed(x, 3), grey, 1.0);
        EXPECT_EQ(off.GetRed(x, 3), off.GetGreen(x, 3));
        EXPECT_EQ(off.GetRed(x, 3), off.GetBlue(x, 3));
      }
    }
  }
}

TEST_F(ButtonTest, PressedImageIsAQuarterSmallerAndCentred) {
  // The bitmap keeps its 12 x 8 size and only the picture inside shrinks, so a press does not
  // change the space the image takes.
  const wxImage pressed = TZRButtonPainting::MakePressedBitmap(ColumnsBitmap()).ConvertToImage();
  ASSERT_EQ(pressed.GetSize(), wxSize(12, 8));
  // 9 x 6 picture at (1, 1): the frame around it is transparent.
  EXPECT_EQ(pressed.GetAlpha(0, 4), 0);
  EXPECT_EQ(pressed.GetAlpha(11, 4), 0);
  EXPECT_EQ(pressed.GetAlpha(5, 0), 0);
  EXPECT_EQ(pressed.GetAlpha(5, 7), 0);
  // These are the first and last pixels of the smaller picture, which covers columns 1 to 9 and
  // rows 1 to 6. The spare width of 3 is odd, so one column is left free on the left and two on
  // the right.
  EXPECT_EQ(pressed.GetAlpha(1, 1), 255);
  EXPECT_EQ(pressed.GetAlpha(9, 6), 255);
}

TEST_F(ButtonInputExclusiveTest, LabelledCompositeCarriesTheIdOnItsInnerToggle) {
  RecordEvents();
  auto* composite =
      new CTZRToggleButton(panel, 31, ColumnsBitmap(), wxDefaultPosition, wxDefaultSize, 0, "Lock");
  Layout();
  ASSERT_NE(composite->GetInnerToggle(), nullptr);
  EXPECT_EQ(composite->GetInnerToggle()->GetId(), 31);
  // The inner toggle sends the events, so it carries the caller's id and the container has a
  // different one.
  EXPECT_NE(composite->GetId(), 31);
  composite->SetValue(false);
  EXPECT_FALSE(composite->GetInnerToggle()->GetValue());

  wxUIActionSimulator mouse;
  MoveInto(*composite->GetInnerToggle());
  mouse.MouseClick();
  Yield();
  // A single entry shows that SetValue(false) above sent nothing. The click then turned the toggle
  // back on, hence 1.
  EXPECT_EQ(toggles, std::vector<int>{1});
}

TEST_F(ButtonTest, CompositeLabelColourMovesByHalfTheContrastAndWraps) {
  auto* composite =
      new CTZRToggleButton(panel, 31, ColumnsBitmap(), wxDefaultPosition, wxDefaultSize, 0, "Lock");
  wxStaticText* label = composite->GetLabelText();
  label->SetForegroundColour(*wxBLACK);
  label->SetBackgroundColour(wxColour(240, 240, 240));
  composite->SetForegroundColour(*wxBLACK);
  EXPECT_TRUE(composite->Enable(false));
  // Half the contrast is (0 - 240) / 2 = -120. Added to the label's 0 it gives -120, which wraps
  // in a byte to 256 - 120 = 136.
  EXPECT_EQ(label->GetForegroundColour(), wxColour(136, 136, 136));
  EXPECT_FALSE(composite->GetInnerToggle()->IsEnabled());
  // Enable returns whether anything changed. Without this check the label would move again, from
  // 136 by (136 - 240) / 2 = -52 to 84, and enabling could no longer be expected to bring back
  // black.
  EXPECT_FALSE(composite->Enable(false)) << "a repeated request does nothing";
  EXPECT_EQ(label->GetForegroundColour(), wxColour(136, 136, 136));
  composite->Enable(true);
  EXPECT_EQ(label->GetForegroundColour(), *wxBLACK);
  EXPECT_TRUE(composite->GetInnerToggle()->IsEnabled());
}

namespace {

// Paints with one of the face routines onto a white bitmap of the button's
// size and returns the picture.
template <typename Paint>
wxImage PaintFace(wxWindow& button, Paint paint) {
  wxBitmap bitmap(button.GetSize(), 24);
  {
    wxMemoryDC dc(bitmap);
    // The white ground makes pixels that the routine leaves alone readable as 255, which the
    // checkerboard test depends on.
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    paint(dc);
  }
  return bitmap.ConvertToImage();
}

}  // namespace

TEST_F(ButtonTest, FaceFollowsPointerAndDisabledPatternIsACheckerboard) {
  // The loops at the end of the test cover exactly this 8 x 6 size.
  auto* button = new CTZRButton(panel, 1, "Cut", wxDefaultPosition, wxSize(8, 6));
  button->SetBackgroundColour(wxColour(100, 100, 100));
  // Runs one background routine and returns the red value of an inner pixel. No label is drawn, so
  // text cannot disturb the sample.
  auto face = [button](bool label, bool hover, bool pressed) {
    return PaintFace(*button,
                     [&](wxDC& dc) {
                       if (label) {
                         TZRButtonPainting::DrawLabelButtonBackground(dc, *button, hover, pressed);
                       } else {
                         TZRButtonPainting::DrawButtonBackground(dc, *button, hover, pressed);
                       }
                     })
        .GetRed(3, 3);
  };
  EXPECT_EQ(face(false, false, false), 100);
  EXPECT_LT(face(false, false, true), 100);
  EXPECT_GT(face(false, true, false), 100);
  EXPECT_EQ(face(false, true, true), face(false, false, true)) << "held wins over hover";
  EXPECT_LT(face(true, false, false), 100) << "text faces sit a little darker";
  // Once held, both kinds of face have the same colour; the darker tone of text faces applies only
  // when they are not pressed.
  EXPECT_EQ(face(true, false, true), face(false, false, true));

  const wxImage pattern =
      PaintFace(*button, [&](wxDC& dc) { TZRButtonPainting::DrawDisabledPattern(dc, *button); });
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Pixels whose x + y is even take the button's background, 100, and the others stay white:
      // (0, 0) is 100 and (1, 0) is 255.
      EXPECT_EQ(pattern.GetRed(x, y), (x + y) % 2 == 0 ? 100 : 255) << x << "," << y;
    }
  }
}
