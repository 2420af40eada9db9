/*
 * Checks the colours that CColourTheme gives to a tree of real windows, and the channel arithmetic
 * behind the shades. Each window test builds controls under the fixture's frame and panel, calls
 * Apply on the frame or on one control, and reads the colours back. Many expected shades derive
 * from the parent's background, so a parent must have its final colour before its children are
 * themed. The second argument of Apply says whether the customiser is shown, which tints the
 * buttons outside it.
 */
#include "shell/CColourTheme.h"

#include <gtest/gtest.h>
#include <wx/grid.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "feature/CTZRButton.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRColorMapWindow.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRCtrlText.h"
#include "feature/CTZRPanel.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "support/recordinghost.h"
#include "support/windowtest.h"

using NTZRAppTest::CWindowTest;

namespace {

// The two shades follow from each other: 40 lightened by 110 gives 61, and 61 darkened by 90 gives
// 54.
const wxColour kGrey61(61, 61, 61);
const wxColour kGrey54(54, 54, 54);

class ColourThemeTest : public CWindowTest {};

}  // namespace

TEST(ColourThemeArithmetic, LightenAndDarkenTruncate) {
  // Lightening by 110 goes a tenth of the way to white: 40 + 21.5 = 61.5, cut to 61. Rounding to
  // nearest would give 62.
  EXPECT_EQ(CColourTheme::Lighten(wxColour(40, 40, 40), 110), kGrey61);
  // 61 x 0.9 = 54.9, which is cut to 54.
  EXPECT_EQ(CColourTheme::Darken(kGrey61, 90), kGrey54);
  EXPECT_EQ(CColourTheme::Darken(wxColour(40, 40, 40), 90), wxColour(36, 36, 36));
  // Half way to white for each channel: 127.5 and 177.5 lose their fraction, and 255 stays where
  // it is.
  EXPECT_EQ(CColourTheme::Lighten(wxColour(0, 100, 255), 150), wxColour(127, 177, 255));
}

TEST_F(ColourThemeTest, ColoursFollowTheThemedParent) {
  auto* status = new wxStatusBar(frame, wxID_ANY);
  auto* statusText = new wxTextCtrl(status, wxID_ANY, "status");
  auto* text = new wxTextCtrl(panel, wxID_ANY, "text");
  auto* label = new wxStaticText(panel, wxID_ANY, "label");
  auto* button = new CTZRButton(panel, 1, "Cut");
  wxArrayString items;
  items.Add("A");
  auto* choice = new CTZRChoice(panel, 2, items, "Mode");
  auto* legend = new CTZRColorMapWindow(panel);
  // One call on the frame has to reach the nested windows too, such as the text field inside the
  // status bar.
  CColourTheme::Apply(frame, false);

  EXPECT_EQ(frame->GetBackgroundColour(), CColourTheme::kBackground);
  EXPECT_EQ(frame->GetForegroundColour(), CColourTheme::kText);
  EXPECT_EQ(status->GetBackgroundColour(), kGrey61);
  EXPECT_EQ(statusText->GetBackgroundColour(), kGrey54);
  EXPECT_EQ(panel->GetBackgroundColour(), CColourTheme::kBackground);
  // 36 is (40, 40, 40) darkened by 90. The field in the status bar follows the same rule from 61
  // and so gets 54.
  EXPECT_EQ(text->GetBackgroundColour(), wxColour(36, 36, 36));
  for (wxWindow* window : {static_cast<wxWindow*>(label), static_cast<wxWindow*>(button),
                           static_cast<wxWindow*>(choice), static_cast<wxWindow*>(legend)}) {
    EXPECT_EQ(window->GetBackgroundColour(), panel->GetBackgroundColour())
        << window->GetClassInfo()->GetClassName();
    EXPECT_EQ(window->GetForegroundColour(), CColourTheme::kText);
  }
  // The choice holds a label window of its own, which must not stand out from the panel behind it.
  EXPECT_EQ(choice->GetLabelText()->GetBackgroundColour(), panel->GetBackgroundColour());
}

TEST_F(ColourThemeTest, SpinControlsGetBlackTextAndKeepTheirInsides) {
  auto* spin = new wxSpinCtrl(panel, wxID_ANY);
  auto* spinDouble = new wxSpinCtrlDouble(panel, wxID_ANY);
  CColourTheme::Apply(frame, false);
  for (wxWindow* window : {static_cast<wxWindow*>(spin), static_cast<wxWindow*>(spinDouble)}) {
    EXPECT_EQ(window->GetBackgroundColour(), CColourTheme::kBackground);
    EXPECT_EQ(window->GetForegroundColour(), *wxBLACK);
    // The inner windows must not get the theme's text colour. Where the control has no child
    // windows this loop checks nothing.
    for (wxWindow* inside : window->GetChildren()) {
      EXPECT_NE(inside->GetForegroundColour(), CColourTheme::kText);
    }
  }
}

TEST_F(ColourThemeTest, GridCellsTakeTheParentColour) {
  auto* grid = new wxGrid(panel, wxID_ANY);
  grid->CreateGrid(2, 2);
  panel->SetBackgroundColour(kGrey61);
  // Only the grid is themed, so the panel keeps the grey set by hand and the cells can be told
  // apart from the grid's own background.
  CColourTheme::Apply(grid, false);
  EXPECT_EQ(grid->GetBackgroundColour(), CColourTheme::kBackground);
  EXPECT_EQ(grid->GetDefaultCellBackgroundColour(), kGrey61);
  EXPECT_EQ(grid->GetDefaultCellTextColour(), CColourTheme::kText);
}

TEST_F(ColourThemeTest, CustomiserShownMarksButtonsOutsideTheCustomiser) {
  auto* outside = new CTZRButton(panel, 1, "Cut");
  auto* outsideToggle = new CTZRToggleButton(panel, 2, "Snap");
  auto* customiser = new wxPanel(panel, CColourTheme::kCustomiserWindowId);
  // The toggle sits two levels below the customiser, so being exempt must carry down through the
  // windows between.
  auto* inside = new CTZRToggleButton(new wxPanel(customiser), 3, "Key");
  CColourTheme::Apply(frame, true);
  // The mark adds 20 to green alone: 40 becomes 60.
  const wxColour marked(40, 60, 40);
  EXPECT_EQ(outside->GetBackgroundColour(), marked);
  EXPECT_EQ(outsideToggle->GetBackgroundColour(), marked);
  EXPECT_EQ(inside->GetBackgroundColour(), CColourTheme::kBackground);

  // Applying again without the customiser works from the parent's colour, so no trace of the mark
  // may remain.
  CColourTheme::Apply(frame, false);
  EXPECT_EQ(outside->GetBackgroundColour(), CColourTheme::kBackground);
}

TEST_F(ColourThemeTest, CustomiserMarkWrapsTheGreenChannel) {
  // Green 250 + 20 = 270 does not fit a byte and wraps to 270 - 256 = 14. Red and blue stay as
  // they are.
  panel->SetBackgroundColour(wxColour(10, 250, 30));
  auto* button = new CTZRButton(panel, 1, "Cut");
  CColourTheme::Apply(button, true);
  EXPECT_EQ(button->GetBackgroundColour(), wxColour(10, 14, 30));
}

TEST_F(ColourThemeTest, TitledPanelsAndFieldsTakeTheirOwnShades) {
  // The fields ask the application for their icons.
  NTZRAppTest::CRecordingHost host;
  auto* titled =
      new CTZRPanel(wxVERTICAL, panel, "Seams", 270, CTZRPanel::STYLE_NO_PIN, wxEXPAND, 0);
  auto* box = new CTZRStaticBoxSizer(wxVERTICAL, titled, "Options", 2, 0);
  auto* number = new CTZRCtrlInt(titled, 4, "Count", wxDefaultPosition, wxDefaultSize, 0, 0, 10);
  auto* text = new CTZRCtrlText(titled, 5, "Name", wxDefaultPosition, wxDefaultSize, 0);
  CColourTheme::Apply(frame, false);

  EXPECT_EQ(titled->GetBackgroundColour(), kGrey61);
  EXPECT_EQ(box->GetBackgroundColour(), kGrey61);
  // A field shows its parent's colour around its text part, which takes the
  // field's shade.
  const auto textPartColour = [](wxWindow* field) {
    for (wxWindow* inside : field->GetChildren()) {
      if (dynamic_cast<wxTextCtrl*>(inside) != nullptr) return inside->GetBackgroundColour();
    }
    // A field without a text part yields an invalid colour, which equals neither expected shade,
    // so the test fails there.
    return wxColour();
  };
  // The number field's text part is the panel's 61 darkened by 90, while the plain text field
  // falls back to the general background.
  EXPECT_EQ(textPartColour(number), kGrey54);
  EXPECT_EQ(textPartColour(text), CColourTheme::kBackground);
}
