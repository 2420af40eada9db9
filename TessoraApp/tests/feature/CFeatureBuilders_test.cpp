/*
 * Checks how a feature tree describes commands and values, and how wx controls and menu items are
 * built from it. The Add operations create child features with names, ranges and binders. The New
 * makers then look a child up by number and build a control for it. UpdateUIRecursive carries
 * bound values to the controls, while input travels the other way, into the binder or as a command
 * number up to the recording root. Features therefore have to be added before controls are made,
 * and a changed value shows only after a refresh.
 */
#include <gtest/gtest.h>
#include <wx/cshelp.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cfloat>
#include <typeinfo>

#include "feature/CBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRButton.h"
#include "feature/CTZRCheckBox.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRColorMapWindow.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRCtrlText.h"
#include "feature/CTZRPanel.h"
#include "support/recordinghost.h"
#include "support/window.h"
#include "support/windowtest.h"
#include "value/cex.h"

using NTZRAppTest::CWindowTest;

namespace {

class CFeatureBuildersTest : public CWindowTest {
 protected:
  void SetUp() override {
    CWindowTest::SetUp();
    // Help texts are kept by the help provider the application installs.
    if (wxHelpProvider::Get() == nullptr) wxHelpProvider::Set(new wxSimpleHelpProvider());
  }
  // A binder on the test's own table, written directly.
  NTZR::CRef Bind(const std::string& name, const NTZR::CRef& value) {
    // The binder gets the address of the table and the same name as key. A test can therefore
    // change the value in settings and see it in the control, or use the control and read
    // settings.
    settings.Add(name, value);
    return NTZR::CRef(new CBinder(&settings, name, NTZR::CVal(), false));
  }

  NTZRAppTest::CRecordingHost host;
  NTZR::CVal settings{NTZR::CVal::TYPE_TABLE, NTZR::CVal::FLAG_NONE};
};

// Tests that move the pointer or type need the display to themselves.
class CFeatureBuildersInputExclusiveTest : public CFeatureBuildersTest {
 protected:
  void SetUp() override {
    // Comes before the base SetUp, so the display is checked before the window fixture is set up.
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    CFeatureBuildersTest::SetUp();
  }
};


// Runs f and returns the text of the CEx it throws. The text is copied into a string before the
// exception goes away. Other exception types, such as std::bad_cast, are not caught here and need
// EXPECT_THROW. The fallback text makes a missing exception show up as a readable mismatch.
std::string ThrownMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const NTZR::CEx& error) {
    return error.what();
  }
  return "nothing thrown";
}

}  // namespace

TEST(CFeatureAdd, AddOperationsFillKindNamesHotkeysIconsRangesAndBinders) {
  NTZRAppTest::CRecordingHost host;
  CFeature& root = *host.root;
  // The raw pointer is kept for the comparisons below. It stays valid because customRef holds the
  // object for the whole test.
  auto* custom = new CCustomBinder(NTZR::CVal::TYPE_BOOL, nullptr, nullptr);
  const NTZR::CRef customRef(custom);
  CFeatureWidget& toggle = root.AddBoundToggle(270, "TZRID_CMD_SHOW_SEAMS", customRef, "Seams",
                                               "Ctrl-E", "Shows the seams", 3, 4);
  // Adding the toggle also tells the binder which feature it serves.
  EXPECT_EQ(custom->m_featureId, 270);
  EXPECT_EQ(toggle.m_type, CFeature::TYPE_TOGGLE);
  // The scripting name comes from the identifier: "TZRID_CMD_" is dropped, SHOW_SEAMS becomes
  // ShowSeams and "Tzr" goes in front.
  EXPECT_EQ(toggle.m_scriptingName, "TzrShowSeams");
  EXPECT_EQ(toggle.m_defaultHotkey, "Ctrl-E");
  EXPECT_EQ(toggle.m_hotkey, "Ctrl-E");
  EXPECT_EQ(toggle.m_iconRow, 3);
  EXPECT_EQ(toggle.m_iconColumn, 4);
  // One binder serves both directions, reading the value and setting it.
  EXPECT_EQ(toggle.m_valueBinder.Get(), custom);
  EXPECT_EQ(toggle.m_setBinder.Get(), custom);
  EXPECT_EQ(root.GetFeatureToSet(270), &toggle);

  CFeatureWidget& real = root.AddRealValue(220, "TZRID_SELECT_SIMILARITY_UI", NTZR::CRef(),
                                           "Similarity", "help", 0, DBL_MAX, 0, DBL_MAX, 0.001);
  EXPECT_EQ(real.m_max, DBL_MAX);
  EXPECT_EQ(real.m_step, 0.001);
  CFeatureWidget& integer =
      root.AddInteger(221, "TZRID_ITERATIONS", "Iterations", "", 1, 50, 1, 10);
  EXPECT_EQ(integer.m_type, CFeature::TYPE_INTEGER);
  EXPECT_EQ(integer.m_intSliderMax, 10);
  // AddInteger leaves the feature without a binder; AddBoundInteger is the form that takes one.
  EXPECT_FALSE(integer.m_valueBinder);
  CFeatureWidget& plain = root.AddButton(44, "TZRID_CMD_RELOAD", "Reload", "", "help", -1, -1);
  EXPECT_EQ(plain.m_step, 0.01);  // untouched defaults
  EXPECT_EQ(plain.m_min, -DBL_MAX);

  NTZR::CVal defaults(NTZR::CVal::TYPE_TABLE, NTZR::CVal::FLAG_NONE);
  defaults.Add("Iterations", NTZR::NewVal(3));
  CFeatureWidget& script =
      root.AddScriptCommand(45, "TZRID_CMD_OPTIMIZE", "Optimize", "help", defaults);
  EXPECT_EQ(script.m_defaultParameters.GetIntByPath("Iterations"), 3);

  // The tree takes over this object, so the test does not delete it. AddComposite sets its type
  // and scripting name but keeps the long name it came with.
  auto* adopted = new CFeature();
  adopted->m_longName = "Island Groups";
  root.AddComposite(299, "TZRID_CMD_ISLAND_GROUPS_UI", adopted);
  EXPECT_EQ(adopted->m_type, CFeature::TYPE_COMPOSITE);
  EXPECT_EQ(adopted->m_longName, "Island Groups");
  EXPECT_EQ(adopted->m_scriptingName, "TzrIslandGroupsUi");
}

TEST_F(CFeatureBuildersTest, MakersCheckTheChildsKindAndClass) {
  CFeature& root = *host.root;
  root.AddButton(44, "TZRID_CMD_RELOAD", "Reload", "", "", -1, -1);
  root.AddInteger(45, "TZRID_COUNT", "Count", "", 0, 9, 0, 9);
  // A plain CFeature can be found by its number but is no CFeatureWidget, which leads to the
  // bad_cast at the end of this test.
  auto* plain = new CFeature();
  plain->m_id = 46;
  root.AddChild(plain);

  EXPECT_EQ(ThrownMessage([&] { root.NewCheckBox(panel, 44); }),
            "Check box created on a feature which is not a CFeature::TYPE_TOGGLE");
  EXPECT_EQ(ThrownMessage([&] { root.NewCtrlText(panel, 45); }),
            "wxTextCtrl created on a feature which is not a CFeature::TYPE_STRING");
  // No child has number 47, so the lookup itself fails, before any check of kind or class.
  EXPECT_EQ(ThrownMessage([&] { root.NewButton(panel, 47); }), "Feature to set doesn't exist.");
  EXPECT_THROW(root.NewButton(panel, 46), std::bad_cast);
}

TEST_F(CFeatureBuildersInputExclusiveTest, ButtonMakersChooseTheControlBySizeKindAndLabel) {
  CFeature& root = *host.root;
  root.AddButton(44, "TZRID_CMD_RELOAD", "Reload", "", "Reloads", 2, 3);
  root.AddToggle(270, "TZRID_SHOW_SEAMS", "Seams", "", "", 3, 4);
  // Without a size the bitmap button is 32 by 32. The class depends on the kind of the feature: a
  // plain button for 44, a toggle button for 270.
  wxWindow* big = root.NewBitmapButton(panel, 44);
  wxWindow* small = root.NewBitmapButton(panel, 44, wxSize(16, 16));
  wxWindow* pin = root.NewBitmapButton(panel, 270);
  wxWindow* text = root.NewButton(panel, 44);
  Layout();
  EXPECT_EQ(big->GetSize(), wxSize(32, 32));
  EXPECT_EQ(small->GetSize(), wxSize(16, 16));
  EXPECT_NE(dynamic_cast<CTZRButton*>(big), nullptr);
  EXPECT_NE(dynamic_cast<CTZRToggleButton*>(pin), nullptr);
  EXPECT_EQ(big->GetId(), 44);
  EXPECT_EQ(big->GetHelpText(), "Reloads");
  // Long name, an empty line, then the help text.
  EXPECT_EQ(big->GetToolTipText(), "Reload\n\nReloads");
  // The empty label shows the long name.
  const wxSize extent = text->GetTextExtent("Reload");
  // The button adds 10 pixels to the text in each direction.
  EXPECT_EQ(text->GetBestSize(), wxSize(extent.x + 10, extent.y + 10));
  // Windows are listed in the order they were made. The pin is missing because it belongs to
  // feature 270.
  EXPECT_EQ(root.GetFeatureToSet(44)->m_windows, (std::vector<wxWindow*>{big, small, text}));
  wxWindow* help = root.NewHelpButton(panel);
  EXPECT_EQ(help->GetId(), 41);
  EXPECT_EQ(help->GetToolTipText(), "Tessora\n No help defined for this feature");
  // The help button belongs to the feature it was asked from, here the root, and not to a child.
  EXPECT_EQ(root.m_windows, (std::vector<wxWindow*>{help}));

  // A press fires the feature's command, which climbs to the application.
  MoveInto(*big);
  wxUIActionSimulator mouse;
  mouse.MouseClick();
  // The simulated click arrives as queued events, which have to be handled before the command list
  // is read.
  Yield();
  EXPECT_EQ(host.root->commandIds, (std::vector<int>{44}));
}

TEST_F(CFeatureBuildersTest, MenuItemsByKindAndTheirEventsReachTheFeature) {
  CFeature& root = *host.root;
  auto* panelFeature = new CFeature();
  panelFeature->m_id = 300;
  root.AddChild(panelFeature);
  // Feature 270 sits one level down, yet the root can append it: the lookup goes through the
  // children of children.
  panelFeature->AddToggle(270, "TZRID_SHOW_SEAMS", "Seams", "Ctrl-E", "Shows seams", -1, -1);
  root.AddButton(44, "TZRID_CMD_RELOAD", "Reload", "", "Reloads", -1, -1);
  CFeatureWidget& integer = root.AddInteger(45, "TZRID_COUNT", "Count", "", 0, 9, 0, 9);
  wxMenu menu;
  root.AppendMenuItem(270, &menu);
  root.AppendMenuItem(44, &menu);
  root.AppendMenuItem(45, &menu);
  EXPECT_EQ(ThrownMessage([&] { root.AppendMenuItem(99, &menu); }),
            "Feature to set doesn't exist.");

  // The integer feature has no menu form. It is passed over without an error and is not marked as
  // being in a menu, so three calls give two items.
  ASSERT_EQ(menu.GetMenuItemCount(), 2u);
  EXPECT_EQ(menu.FindItem(270)->GetKind(), wxITEM_CHECK);
  // wx takes the part after the tab as the shortcut. An item without a hotkey gets no tab.
  EXPECT_EQ(menu.FindItem(270)->GetItemLabel(), "Seams\tCtrl-E");
  EXPECT_EQ(menu.FindItem(270)->GetHelp(), "Shows seams");
  EXPECT_EQ(menu.FindItem(44)->GetKind(), wxITEM_NORMAL);
  EXPECT_EQ(menu.FindItem(44)->GetItemLabel(), "Reload");
  EXPECT_FALSE(integer.m_inMenu);
  EXPECT_TRUE(panelFeature->GetFeatureToSet(270)->m_inMenu);

  // The event is handed to the menu directly, so this test needs neither an open menu nor the
  // pointer.
  wxCommandEvent chosen(wxEVT_MENU, 44);
  menu.ProcessEvent(chosen);
  EXPECT_EQ(host.root->commandIds, (std::vector<int>{44}));
}

TEST_F(CFeatureBuildersTest, BoundControlsFollowTheBinderWithoutEvents) {
  CFeature& root = *host.root;
  root.AddBoundToggle(270, "TZRID_SHOW_SEAMS", Bind("Seams", NTZR::NewVal(false)), "Seams", "", "",
                      -1, -1);
  root.AddRealValue(220, "TZRID_SIMILARITY", Bind("Similarity", NTZR::NewVal(0.25)), "Similarity",
                    "", 0, 1, 0, 1, 0.1);
  root.AddBoundInteger(221, "TZRID_COUNT", Bind("Count", NTZR::NewVal(7)), "Count", "", 0, 9, 0, 9);
  root.AddString(222, "TZRID_UV_SET", Bind("Set", NTZR::NewVal(std::string("uv1"))), "UV set", "");
  root.AddBoundInteger(223, "TZRID_MODE", Bind("Mode", NTZR::NewVal(1)), "Mode", "", 0, 2, 0, 2);
  // The toggle button and the check box share feature 270, so one change of the setting has to
  // reach both.
  auto* toggle = dynamic_cast<CTZRToggleButton*>(root.NewButton(panel, 270));
  CTZRCheckBox* box = root.NewCheckBox(panel, 270);
  CTZRCtrlDouble* real = root.NewCtrlDouble(panel, 220);
  CTZRCtrlInt* integer = root.NewCtrlInt(panel, 221);
  CTZRCtrlText* text = root.NewCtrlText(panel, 222);
  wxArrayString modes;
  for (const char* mode : {"A", "B", "C"}) modes.Add(mode);
  CTZRChoice* choice = root.NewChoice(panel, 223, modes);
  Layout();
  // The limits come from the feature and hold as soon as the control is made, before the first
  // refresh.
  EXPECT_EQ(real->GetMax(), 1);
  EXPECT_EQ(integer->GetSliderMax(), 9);

  root.UpdateUIRecursive();
  EXPECT_FALSE(toggle->GetValue());
  EXPECT_FALSE(box->GetValue());
  EXPECT_EQ(real->GetTextControl()->GetValue(), "0.25");
  EXPECT_EQ(integer->GetTextControl()->GetValue(), "7");
  EXPECT_EQ(text->GetValue(), "uv1");
  EXPECT_EQ(choice->GetValue(), 1);
  // Written behind the controls' backs; the next refresh has to pick it up.
  settings.GetBoolRefByPath("Seams") = true;
  root.UpdateUIRecursive();
  EXPECT_TRUE(toggle->GetValue());
  EXPECT_TRUE(box->GetValue());
  // Setting the controls from the binder must not look like user input, otherwise each refresh
  // would fire commands.
  EXPECT_TRUE(host.root->commandIds.empty());

  // Typed input goes through the feature into the binder.
  wxCommandEvent typed(wxEVT_TEXT_ENTER, real->GetTextControl()->GetId());
  typed.SetString("0.5");
  typed.SetEventObject(real->GetTextControl());
  // Handled at once inside this call, so no Yield is needed before the setting is read.
  real->GetTextControl()->ProcessWindowEvent(typed);
  EXPECT_EQ(settings.GetDoubleByPath("Similarity"), 0.5);
}

TEST_F(CFeatureBuildersInputExclusiveTest, PinClickOnTheHeaderHidesTheContentAtTheNextRefresh) {
  CFeature& root = *host.root;
  root.AddBoundToggle(270, "TZRID_SHOW_SEAMS", Bind("Expanded", NTZR::NewVal(true)), "Seams", "",
                      "Expands the seams panel", -1, -1);
  auto* content = new CFeature();
  content->m_id = 295;
  root.AddChild(content);
  // The panel stands for content feature 295 and takes toggle 270 as its pin. The toggle's binder
  // holds whether the content is shown.
  wxWindow* titled =
      root.NewPanel(wxVERTICAL, panel, "Seams", 295, 270, 0, wxDefaultSize, wxEXPAND, 0);
  auto* seams = dynamic_cast<CTZRPanel*>(titled);
  ASSERT_NE(seams, nullptr);
  auto* body = new wxTextCtrl(panel, wxID_ANY, "content");
  // The text control was made as a child of the outer panel; this call moves it into the titled
  // one.
  seams->AddWindow(body, 0, wxALL, 2, 0);
  // Puts the control in the content feature's window list, so that a refresh can hide or show it.
  content->RecordWindow(body);
  EXPECT_EQ(body->GetParent(), seams);
  EXPECT_EQ(titled->GetHelpText(), "Expands the seams panel");
  EXPECT_FALSE(seams->GetPinButton()->IsShown());
  Layout();
  root.UpdateUIRecursive();
  ASSERT_TRUE(body->IsShown());

  const wxRect header = seams->GetScreenRect();
  wxUIActionSimulator mouse;
  // Four pixels in from the right edge and three down from the top lies in the header, which takes
  // the click itself while the separate pin button stays hidden.
  mouse.MouseMove(header.GetPosition() + wxPoint(header.width - 4, 3));
  Yield();
  mouse.MouseClick();
  Yield();
  // The click changes only the setting. The content is hidden by the refresh that follows, not by
  // the click.
  EXPECT_FALSE(settings.GetBoolByPath("Expanded"));
  root.UpdateUIRecursive();
  EXPECT_FALSE(body->IsShown());
  // The pointer still rests on the header, so the second click needs no move.
  mouse.MouseClick();
  Yield();
  root.UpdateUIRecursive();
  EXPECT_TRUE(body->IsShown());
}

TEST_F(CFeatureBuildersTest, DestroyedWindowsLeaveTheirFeaturesWindowList) {
  CFeature& root = *host.root;
  auto* dialog = new CFeature();
  dialog->m_id = 330;
  dialog->m_showBinder = Bind("Shown", NTZR::NewVal(true));
  root.AddChild(dialog);
  // Built with 3, the window is a frame of its own and is named "frame"; built with 0, it lies
  // inside its parent and takes the given title as its name.
  wxWindow* floating = dialog->BuildUI(frame, 330, 3, wxSize(640, 250), "Script log");
  ASSERT_NE(dynamic_cast<wxFrame*>(floating), nullptr);
  EXPECT_EQ(floating->GetName(), "frame");
  wxWindow* part = dialog->BuildUI(panel, 331, 0, wxDefaultSize, "log part");
  EXPECT_EQ(part->GetName(), "log part");
  floating->Show();
  Yield();
  ASSERT_EQ(dialog->m_windows.size(), 2u);

  floating->Close(true);  // as the user's close box does
  // wx deletes a top-level window some time after Close, not within it. Events have to run before
  // the window can have left the list.
  Yield();
  EXPECT_EQ(dialog->m_windows, (std::vector<wxWindow*>{part}));
  root.UpdateUIRecursive();  // meets only live windows

  root.AddButton(44, "TZRID_CMD_RELOAD", "Reload", "", "", -1, -1);
  wxWindow* button = root.NewButton(part, 44);
  // A child window is deleted at once, so no Yield follows. The button inside it goes too and must
  // leave the list of feature 44, which is not the feature that built the parent.
  part->Destroy();  // the child goes with its parent
  EXPECT_TRUE(dialog->m_windows.empty());
  EXPECT_TRUE(root.GetFeatureToSet(44)->m_windows.empty());
  (void)button;
  // A pointer left behind in either list would be used here after its window was deleted.
  root.UpdateUIRecursive();
}

TEST_F(CFeatureBuildersTest, LegendsGetANewProviderOnlyUpToTheFirstHiddenOne) {
  CFeature& root = *host.root;
  // Shared: the legends also paint after the test body, while the frame closes.
  auto asked = std::make_shared<int>(0);
  // The legends are made with this empty provider. The counting one is set afterwards, so it can
  // reach them only through a refresh.
  CFeatureWidget& map = root.AddColorMap(
      400, "TZRID_DENSITY_MAP", [](std::string&, float&, float&, std::function<CColour(float)>&) {},
      "Density", "");
  CTZRColorMapWindow* first = root.NewColorMapWindow(panel, 400);
  CTZRColorMapWindow* second = root.NewColorMapWindow(panel, 400);
  Layout();
  // The lambda holds its own share of the counter, which keeps the number alive for as long as any
  // legend has the provider.
  map.m_colourMapProvider = [asked](std::string&, float&, float&, std::function<CColour(float)>&) {
    ++*asked;
  };
  const auto paintBoth = [&] {
    wxBitmap bitmap(40, 20);
    // Draws into a bitmap straight away, so the count does not depend on when wx sends paint
    // events.
    wxMemoryDC dc(bitmap);
    first->Draw(dc, bitmap.GetSize());
    second->Draw(dc, bitmap.GetSize());
  };

  first->Hide();
  root.UpdateUIRecursive();
  paintBoth();
  // The refresh stops at the hidden first legend. The second is visible but comes after it, so it
  // keeps the old provider too.
  EXPECT_EQ(*asked, 0);
  first->Show();
  root.UpdateUIRecursive();
  paintBoth();
  // With both visible, each legend has the new provider and asks it once per drawing.
  EXPECT_EQ(*asked, 2);
}
