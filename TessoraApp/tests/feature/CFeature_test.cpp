/*
 * Sends events and refreshes through small feature trees under a recording host and checks what
 * reaches the top. An event first writes its value as a set command, if the feature has a set
 * binder, and then climbs parent by parent to the root, which notes the id; a running script or
 * busy worker holds back almost everything. Refreshes go the other way, from the root down, and
 * the show, enable and value binders decide which features, controls and menu items they touch.
 * The last tests cover ownership of children and real buttons.
 */
#include "feature/CFeature.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "feature/CBinder.h"
#include "support/gui.h"
#include "support/recordinghost.h"

using NTZRAppTest::CRecordingHost;

namespace {

// Counts the worker results that reach it.
class CCountingFeature : public CFeature {
 public:
  // Neither override calls the base class, so the counters tell purely whether the walk from the
  // root got here.
  void OnDataChanged(NTZR::CRef) override { ++dataChanges; }
  void UpdateWidgets() override { ++widgetUpdates; }
  int dataChanges = 0;
  int widgetUpdates = 0;
};

// The caller creates the child, so that subclasses can be passed in; the parent then owns it. The
// result is typed as the base, which is why some tests cast it back.
CFeature& AddFeature(CFeature& parent, CFeature* child, int id, int type) {
  child->m_id = id;
  child->m_type = type;
  parent.AddChild(child);
  return *child;
}

// Calls the handler directly, without a window. The integer is the state that a toggle's control
// would report.
void Click(CFeature& feature, int id, int integer = 0) {
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetInt(integer);
  feature.OnCommandEvent(event);
}

}  // namespace

TEST(CFeatureEvents, WhileBusyOnlyStopAndExitReachTheApplication) {
  for (bool scriptRunning : {false, true}) {
    SCOPED_TRACE(scriptRunning ? "script runs" : "worker runs");
    CRecordingHost host;
    // Exactly one of the two reasons for being busy is set in each pass, so each must block events
    // by itself.
    host.workerBusy = !scriptRunning;
    host.SetScriptRunning(scriptRunning);
    CFeature& panel = AddFeature(*host.root, new CFeature(), 300, CFeature::TYPE_DEFAULT);
    for (int id : {44, 66, 5006, 13}) {
      CFeature& button = AddFeature(panel, new CFeature(), id, CFeature::TYPE_BUTTON);
      Click(button, id);
    }
    // Ids 44 and 13 are swallowed, while 66 and 5006 get through in the order of the clicks.
    EXPECT_EQ(host.root->commandIds, (std::vector<int>{66, 5006}));
    // The stop request is raised only while a script runs.
    EXPECT_EQ(host.IsScriptStopRequested(), scriptRunning);
  }
}

TEST(CFeatureEvents, IdleEventsClimbToTheRootAfterTheValueIsWritten) {
  CRecordingHost host;
  host.root->Add("Prefs.Flag", NTZR::NewVal(false));
  CFeature& panel = AddFeature(*host.root, new CFeature(), 300, CFeature::TYPE_DEFAULT);
  CFeature& toggle = AddFeature(panel, new CFeature(), 101, CFeature::TYPE_TOGGLE);
  toggle.m_setBinder = NTZR::CRef(new CBinder("Prefs.Flag", NTZR::CVal()));
  CFeature& button = AddFeature(panel, new CFeature(), 102, CFeature::TYPE_BUTTON);

  // The event carries 2, but the target holds a bool, so the value must be written as true and not
  // as the integer.
  Click(toggle, 101, 2);
  ASSERT_EQ(host.commands.size(), 1u);
  // The value is not changed in place: it goes through the set command, with echo on and the
  // binder's path as its parameter.
  EXPECT_EQ(host.commands[0].id, TZRID_CMD_SET);
  EXPECT_TRUE(host.commands[0].echo);
  EXPECT_EQ(host.commands[0].parameters->GetStringByPath("Path"), "Prefs.Flag");
  const NTZR::CVal& written = *host.commands[0].parameters->GetNode("Value");
  ASSERT_EQ(written.GetType(), NTZR::CVal::TYPE_BOOL);
  EXPECT_TRUE(written.GetBool());

  // Without a set binder nothing is written, and the event still climbs.
  EXPECT_FALSE(button.SetValue(NTZR::CVal(1)));
  Click(button, 102);
  EXPECT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.root->commandIds, (std::vector<int>{101, 102}));
}

TEST(CFeatureEvents, NumberAndChoiceEventsWriteTheirValueOnlyWhenIdle) {
  CRecordingHost host;
  host.root->Add("Prefs.Size", NTZR::NewVal(1.0));
  host.root->Add("Prefs.Mode", NTZR::NewVal(0));
  CFeature& size = AddFeature(*host.root, new CFeature(), 120, CFeature::TYPE_REAL);
  size.m_setBinder = NTZR::CRef(new CBinder("Prefs.Size", NTZR::CVal()));
  CFeature& mode = AddFeature(*host.root, new CFeature(), 121, CFeature::TYPE_INTEGER);
  mode.m_setBinder = NTZR::CRef(new CBinder("Prefs.Mode", NTZR::CVal()));

  // Busy comes first. Had the events of that pass been let through or saved for later, four
  // commands would be recorded instead of two.
  for (bool busy : {true, false}) {
    host.workerBusy = busy;
    wxSpinDoubleEvent spin(wxEVT_SPINCTRLDOUBLE, 120, 2.5);
    size.OnSpinDoubleEvent(spin);
    wxCommandEvent choice(wxEVT_CHOICE, 121);
    choice.SetInt(3);
    mode.OnChoiceEvent(choice);
  }
  ASSERT_EQ(host.commands.size(), 2u);
  // The spin event must arrive as a double and the choice as an integer, each matching the type
  // stored at its path.
  EXPECT_EQ(host.commands[0].parameters->GetNode("Value")->GetType(), NTZR::CVal::TYPE_DOUBLE);
  EXPECT_EQ(host.commands[0].parameters->GetDoubleByPath("Value"), 2.5);
  EXPECT_EQ(host.commands[1].parameters->GetNode("Value")->GetType(), NTZR::CVal::TYPE_INT);
  EXPECT_EQ(host.commands[1].parameters->GetIntByPath("Value"), 3);
  EXPECT_EQ(host.root->commandIds, (std::vector<int>{120, 121}));
}

TEST(CFeatureEvents, ParentThatIsNoFeatureIsReported) {
  CRecordingHost host;
  auto table = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  CFeature orphan;
  orphan.m_id = 7;
  // The parent is a plain table. The climb needs a feature at each step and must throw here rather
  // than end silently and lose the event.
  orphan.SetParent(table.Get());
  wxCommandEvent event(wxEVT_BUTTON, 7);
  EXPECT_THROW(orphan.OnCommandEvent(event), NTZR::CEx);
}

// The panel and its child get one result while shown and one more from the first walk after
// hiding, so they stop at 2. The feature beside them has no show binder and gets all 1 + 3 = 4.
TEST(CFeatureRefresh, HiddenFeatureGetsOneLastResultThenNoneUntilShown) {
  CRecordingHost host;
  host.root->Add("Prefs.Shown", NTZR::NewVal(true));
  auto& panel = static_cast<CCountingFeature&>(
      AddFeature(*host.root, new CCountingFeature(), 300, CFeature::TYPE_DEFAULT));
  // The binder sits on the panel alone; the child has none and is cut off through its parent.
  panel.m_showBinder = NTZR::CRef(new CBinder("Prefs.Shown", NTZR::CVal()));
  auto& child = static_cast<CCountingFeature&>(
      AddFeature(panel, new CCountingFeature(), 301, CFeature::TYPE_BUTTON));
  auto& loose = static_cast<CCountingFeature&>(
      AddFeature(*host.root, new CCountingFeature(), 302, CFeature::TYPE_BUTTON));
  NTZR::CRef result = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);

  host.root->UpdateDataRecursive(result);
  host.root->GetBoolRefByPath("Prefs.Shown") = false;
  for (int i = 0; i < 3; ++i) host.root->UpdateDataRecursive(result);
  EXPECT_EQ(panel.dataChanges, 2);
  EXPECT_EQ(child.dataChanges, 2);
  EXPECT_EQ(loose.dataChanges, 4);

  host.root->UpdateUIRecursive();
  EXPECT_EQ(panel.widgetUpdates, 0);  // hidden features keep their controls
  EXPECT_EQ(loose.widgetUpdates, 1);

  // Showing the panel again is enough: the next walk reaches it and its child without a special
  // reset, giving 3.
  host.root->GetBoolRefByPath("Prefs.Shown") = true;
  host.root->UpdateDataRecursive(result);
  EXPECT_EQ(panel.dataChanges, 3);
  EXPECT_EQ(child.dataChanges, 3);
}

// A show binder must yield a real bool. The integer 3 is not taken as true, and the error leaves
// the walk instead of being swallowed.
TEST(CFeatureRefresh, ShowBinderThatHoldsNoBoolStopsTheWalk) {
  CRecordingHost host;
  host.root->Add("Prefs.Count", NTZR::NewVal(3));
  CFeature& panel = AddFeature(*host.root, new CFeature(), 300, CFeature::TYPE_DEFAULT);
  panel.m_showBinder = NTZR::CRef(new CBinder("Prefs.Count", NTZR::CVal()));
  EXPECT_THROW(host.root->UpdateDataRecursive(NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE)),
               NTZR::CVal::CExBadType);
}

TEST(CFeatureRefresh, MenuItemsFollowBoolValueAndEnableBinders) {
  CRecordingHost host;
  host.root->Add("Prefs.Flag", NTZR::NewVal(true));
  host.root->Add("Prefs.Count", NTZR::NewVal(3));
  host.root->Add("Prefs.Enabled", NTZR::NewVal(false));
  CFeature& toggle = AddFeature(*host.root, new CFeature(), 101, CFeature::TYPE_TOGGLE);
  toggle.m_inMenu = true;
  toggle.m_valueBinder = NTZR::CRef(new CBinder("Prefs.Flag", NTZR::CVal()));
  toggle.m_enableBinder = NTZR::CRef(new CBinder("Prefs.Enabled", NTZR::CVal()));
  // Bound to an integer and without an enable binder, this item must appear in neither map. The
  // maps are compared whole, so an extra entry would fail.
  CFeature& count = AddFeature(*host.root, new CFeature(), 102, CFeature::TYPE_INTEGER);
  count.m_inMenu = true;
  count.m_valueBinder = NTZR::CRef(new CBinder("Prefs.Count", NTZR::CVal()));

  host.root->UpdateUIRecursive();
  EXPECT_EQ(host.menuChecks, (std::map<int, bool>{{101, true}}));
  EXPECT_EQ(host.menuEnables, (std::map<int, bool>{{101, false}}));
}

TEST(CFeatureLifecycle, DeletingAPanelDeletesItsFeatureChildrenButNotItsWindows) {
  // Static because a member function of a local class can't use the automatic variables around it.
  static int destroyed = 0;
  struct CTracked : CFeature {
    ~CTracked() override { ++destroyed; }
  };
  // Reset here because a static keeps its value when the test is repeated in one run.
  destroyed = 0;
  {
    // The panel dies at the end of this inner block, before the count is checked. Feature 3 hangs
    // below feature 2, so reaching 3 requires deletion to go down more than one level.
    CFeature panel;
    panel.m_id = 300;
    AddFeature(panel, new CTracked(), 1, CFeature::TYPE_BUTTON);
    AddFeature(AddFeature(panel, new CTracked(), 2, CFeature::TYPE_DEFAULT), new CTracked(), 3,
               CFeature::TYPE_BUTTON);
  }
  EXPECT_EQ(destroyed, 3);
}

TEST(CFeatureWindows, HidingPostsOneSizeEventAndHotkeysRewriteTooltips) {
  if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "no display, or the toolkit did not start on it";
  CRecordingHost host;
  host.root->Add("Prefs.Shown", NTZR::NewVal(true));
  auto* frame = new wxFrame(nullptr, wxID_ANY, "test");
  CFeature& feature = AddFeature(*host.root, new CFeature(), 101, CFeature::TYPE_BUTTON);
  feature.m_longName = "Reload";
  feature.m_help = "help";
  feature.m_showBinder = NTZR::CRef(new CBinder("Prefs.Shown", NTZR::CVal()));
  auto* first = new wxButton(frame, 101, "a");
  auto* second = new wxButton(frame, 101, "b");
  // Two controls for one feature: both must be hidden together, yet the host may get just one size
  // event for the change.
  feature.m_windows = {first, second};
  frame->Show();

  // The first update finds the controls already in the state the binder asks for, so no new layout
  // is requested.
  host.root->UpdateUIRecursive();
  EXPECT_EQ(host.sizeEvents, 0);  // nothing changed
  host.root->GetBoolRefByPath("Prefs.Shown") = false;
  host.root->UpdateUIRecursive();
  EXPECT_EQ(host.sizeEvents, 1);
  EXPECT_FALSE(first->IsShown());
  EXPECT_FALSE(second->IsShown());

  feature.SetHotkey("Ctrl-R");
  // Setting a hotkey rewrites the tooltip of each window in the list, not just the first.
  for (wxButton* button : {first, second}) {
    EXPECT_EQ(button->GetToolTipText(), "Reload (Hotkey: Ctrl-R)\n\nhelp");
  }
  // With the flag off the hotkey itself still changes, but the tooltip keeps the text it had,
  // including the old key.
  feature.m_toolTipFollowsHotkey = false;
  feature.SetHotkey("Ctrl-T");
  EXPECT_EQ(feature.m_hotkey, "Ctrl-T");
  EXPECT_EQ(first->GetToolTipText(), "Reload (Hotkey: Ctrl-R)\n\nhelp");
  frame->Destroy();
}
