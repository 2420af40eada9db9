/*
 * Checks two composite controls: a choice shown as a row of toggles or as a drop-down, and a check
 * box with a label. MakeRow builds a choice of three items and binds a frame handler that stores
 * the integer of each choice event in chosen. Click points at a child window, clicks and yields,
 * so the event is handled before the test reads chosen or the toggle states. In a row, values
 * count from the number given to SetFirstValue, not from zero.
 */
#include "feature/CTZRChoice.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <vector>

#include "feature/CTZRButton.h"
#include "feature/CTZRCheckBox.h"
#include "support/window.h"
#include "support/windowtest.h"

using NTZRAppTest::CWindowTest;

namespace {

class ChoiceTest : public CWindowTest {
 protected:
  CTZRChoice* MakeRow(const wxString& label = wxString(), int style = 1) {
    wxArrayString items;
    for (const char* item : {"Rotate", "Scale", "Move"}) items.Add(item);
    auto* choice = new CTZRChoice(panel, 40, items, label, wxDefaultPosition, wxDefaultSize, style);
    frame->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
      EXPECT_EQ(event.GetId(), 40);
      chosen.push_back(event.GetInt());
    });
    Layout();
    return choice;
  }

  void Click(wxWindow& window) {
    // The simulated click lands wherever the pointer is, so the pointer has to be moved first.
    MoveInto(window);
    wxUIActionSimulator().MouseClick();
    Yield();
  }

  static std::vector<bool> States(const CTZRChoice& choice) {
    std::vector<bool> states;
    for (const CTZRToggleButton* toggle : choice.GetToggles()) states.push_back(toggle->GetValue());
    return states;
  }

  std::vector<int> chosen;
};

// Tests that move the pointer or type need the display to themselves.
class ChoiceInputExclusiveTest : public ChoiceTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    ChoiceTest::SetUp();
  }
};


}  // namespace

TEST_F(ChoiceInputExclusiveTest, RowEmitsFirstValuePlusIndex) {
  CTZRChoice* choice = MakeRow();
  choice->SetFirstValue(6);
  for (int k = 0; k < 3; ++k) Click(*choice->GetToggles()[k]);
  // Item k reports 6 + k. Each click also turns the other toggles off, so only the third is on at
  // the end.
  EXPECT_EQ(chosen, (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(States(*choice), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(choice->GetValue(), 8);
}

TEST_F(ChoiceInputExclusiveTest, FirstClickCountsAsAChangeBeforeAnySelection) {
  CTZRChoice* choice = MakeRow();
  // The toggles start on, so this one looks selected already and a click by itself would turn it
  // off. With no selection made yet, the row must still send the event and leave the toggle on.
  Click(*choice->GetToggles()[0]);
  EXPECT_EQ(chosen, std::vector<int>{0});
  EXPECT_EQ(States(*choice), (std::vector<bool>{true, false, false}));
}

TEST_F(ChoiceTest, SetSelectionTurnsOnOneToggleWithoutEvent) {
  CTZRChoice* choice = MakeRow();
  choice->SetFirstValue(6);
  EXPECT_EQ(States(*choice), (std::vector<bool>{true, true, true})) << "toggles start on";
  // With a first value of 6, the value 7 means index 1.
  choice->SetSelection(7);
  Yield();
  EXPECT_EQ(States(*choice), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(chosen.empty());
}

TEST_F(ChoiceInputExclusiveTest, ClickingTheSelectedItemKeepsItAndEmitsNothing) {
  CTZRChoice* choice = MakeRow();
  choice->SetSelection(1);
  // The click flips the toggle off by itself, so the row has to turn it on again to keep one item
  // selected.
  Click(*choice->GetToggles()[1]);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(States(*choice), (std::vector<bool>{false, true, false}));
  Click(*choice->GetToggles()[2]);
  EXPECT_EQ(chosen, std::vector<int>{2});
}

TEST_F(ChoiceTest, ValueOutsideTheRowTurnsAllOff) {
  CTZRChoice* choice = MakeRow();
  choice->SetFirstValue(6);
  // The row covers 6 to 8, so 5 and 9 lie just outside either end. Selecting 7 first means that
  // there is a toggle to turn off in each pass.
  for (int value : {5, 9, -1}) {
    choice->SetSelection(7);
    choice->SetSelection(value);
    EXPECT_EQ(States(*choice), (std::vector<bool>{false, false, false})) << value;
    // The value is kept as given, even when no item matches it.
    EXPECT_EQ(choice->GetValue(), value);
  }
}

TEST_F(ChoiceTest, DisabledLabelIsHalfwayBetweenParentColours) {
  panel->SetForegroundColour(wxColour(170, 170, 170));
  panel->SetBackgroundColour(wxColour(40, 40, 40));
  CTZRChoice* choice = MakeRow("Axis");
  // Enable returns the requested state here, unlike the check box below, whose Enable(false)
  // returns true on a change.
  EXPECT_FALSE(choice->Enable(false));
  // Halfway between 170 and 40 is (170 + 40) / 2 = 105.
  EXPECT_EQ(choice->GetLabelText()->GetForegroundColour(), wxColour(105, 105, 105));
  EXPECT_FALSE(choice->IsControlEnabled());
  for (const CTZRToggleButton* toggle : choice->GetToggles()) EXPECT_FALSE(toggle->IsEnabled());
  EXPECT_TRUE(choice->Enable(true));
  EXPECT_EQ(choice->GetLabelText()->GetForegroundColour(), wxColour(170, 170, 170));
}

TEST_F(ChoiceInputExclusiveTest, DisabledRowEmitsNothing) {
  CTZRChoice* choice = MakeRow();
  choice->Enable(false);
  Click(*choice->GetToggles()[1]);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(ChoiceTest, DropDownSelectsTheIndexWithoutOffset) {
  CTZRChoice* choice = MakeRow("Mode", CTZRChoice::STYLE_DROP_DOWN);
  choice->SetFirstValue(6);
  ASSERT_NE(choice->GetDropDown(), nullptr);
  EXPECT_TRUE(choice->GetToggles().empty());
  choice->SetSelection(1);
  // The first value of 6 is not subtracted for a drop-down: 1 selects index 1. The value 7, which
  // would be the middle item of a row, is past the three items and clears the selection, yet
  // GetValue still returns it.
  EXPECT_EQ(choice->GetDropDown()->GetSelection(), 1);
  choice->SetSelection(7);
  EXPECT_EQ(choice->GetDropDown()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(choice->GetValue(), 7);
}

TEST_F(ChoiceTest, BackgroundIsAlwaysTheParents) {
  panel->SetBackgroundColour(wxColour(61, 61, 61));
  CTZRChoice* choice = MakeRow();
  // The call has no visible effect, since the control keeps the panel's colour.
  choice->SetBackgroundColour(*wxRED);
  EXPECT_EQ(choice->GetBackgroundColour(), wxColour(61, 61, 61));
}

TEST_F(ChoiceInputExclusiveTest, CheckBoxClickSendsItsIdAndSetValueSendsNothing) {
  std::vector<int> checks;
  frame->Bind(wxEVT_CHECKBOX, [&checks](wxCommandEvent& event) {
    EXPECT_EQ(event.GetId(), 52);
    checks.push_back(event.GetInt());
  });
  auto* box = new CTZRCheckBox(panel, 52, "Pin", wxDefaultPosition, wxDefaultSize, 1);
  Layout();
  box->SetValue(true);
  Yield();
  EXPECT_TRUE(checks.empty());
  // The click goes to the inner check box, yet the event arrives with the id of the outer control.
  // The box was on, so the event carries 0.
  Click(*box->GetCheckBox());
  EXPECT_EQ(checks, std::vector<int>{0});
  EXPECT_FALSE(box->GetValue());
}

TEST_F(ChoiceTest, CheckBoxStatesAndLayout) {
  auto* threeState =
      new CTZRCheckBox(panel, 1, wxString(), wxDefaultPosition, wxDefaultSize, 0x1000);
  EXPECT_TRUE(threeState->GetCheckBox()->Is3State());
  // Without a label no text control is created, which leaves the check box as the only child.
  EXPECT_EQ(threeState->GetLabelText(), nullptr);
  EXPECT_EQ(threeState->GetChildren().size(), 1u);
  auto* twoState = new CTZRCheckBox(panel, 2, "Pin", wxDefaultPosition, wxDefaultSize, 1);
  EXPECT_FALSE(twoState->GetCheckBox()->Is3State());
  EXPECT_EQ(twoState->GetBestSize(), twoState->GetMinSize());
}

TEST_F(ChoiceTest, CheckBoxDisabledLabelMovesByHalfTheContrast) {
  auto* box = new CTZRCheckBox(panel, 2, "Pin", wxDefaultPosition, wxDefaultSize, 1);
  box->SetBackgroundColour(wxColour(240, 240, 240));
  box->SetForegroundColour(*wxBLACK);
  EXPECT_TRUE(box->Enable(false));
  EXPECT_FALSE(box->GetCheckBox()->IsEnabled());
  // Half of 0 - 240 is -120, which wraps in a byte to 136.
  EXPECT_EQ(box->GetLabelText()->GetForegroundColour(), wxColour(136, 136, 136));
  EXPECT_TRUE(box->IsEnabled()) << "the container stays enabled";
  // As the container itself stays enabled, IsEnabled cannot reveal a repeated request. The colour
  // must still not move a second time.
  box->Enable(false);
  EXPECT_EQ(box->GetLabelText()->GetForegroundColour(), wxColour(136, 136, 136));
  box->Enable(true);
  EXPECT_EQ(box->GetLabelText()->GetForegroundColour(), *wxBLACK);
}
