// The value-tree explorer over an application without a main frame: its
// frame is made over a frame of the test, the worker runs inline.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "feature/FeatureIds.h"
#include "shell/CAppVars.h"
#include "shell/CFeatureExplorer.h"
#include "support/appwithworker.h"
#include "support/gui.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZRAppTest::CAppWithWorker;

// The id under which the reset test below executes the command that drops the values under Vars.
constexpr int kResetVars = 15;

// Returns the first child of that name, or null. The pointer belongs to the tree and is good only
// until the next rebuild.
const CExplorerNode* FindChild(const CExplorerNode& node, const std::string& name) {
  for (const auto& child : node.children) {
    if (child->name == name) return child.get();
  }
  return nullptr;
}

// The node at a dotted path below the "App" node.
const CExplorerNode* FindNode(const CExplorerNode& root, const std::string& path) {
  const CExplorerNode* node = &root;
  std::size_t start = 0;
  // Takes one name per turn. For "Vars.UI" the first turn cuts out 0 to 4 and moves start to 5,
  // the second cuts out 5 to 7 and moves start to 8, past the size of 7, which ends the loop. A
  // missing name makes node null and ends it early.
  while (node != nullptr && start <= path.size()) {
    const std::size_t dot = path.find('.', start);
    const std::size_t end = dot == std::string::npos ? path.size() : dot;
    node = FindChild(*node, path.substr(start, end - start));
    start = end + 1;
  }
  return node;
}

// Visits a node before its children, so the callback sees a parent first.
void VisitNodes(const CExplorerNode& node, const std::function<void(const CExplorerNode&)>& f) {
  f(node);
  for (const auto& child : node.children) VisitNodes(*child, f);
}

std::string Text(const CExplorerNode& node, unsigned column) {
  return std::string(CExplorerTreeModel::GetCellText(node, column).utf8_str());
}

// Holds an application with its features built and an explorer whose window is a child of a plain
// frame. Tests put values into the application's tree and look at the nodes the model makes of
// them.
class ExplorerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>();
    // The features have to exist before one of them is looked up by id for its binder at the end.
    App().BuildFeatures();
    frame = new wxFrame(nullptr, wxID_ANY, "main");
    explorer = new CFeatureExplorer(App(), frame, TZRID_CUSTOM_EXPLORER_DIALOG_UI);
    App().AddComposite(TZRID_CUSTOM_EXPLORER_DIALOG_UI, "TZRID_CUSTOM_EXPLORER_DIALOG_UI",
                       explorer);
    explorer->m_showBinder = App().GetFeatureToSet(468)->m_valueBinder;
  }

  void TearDown() override {
    // The explorer's window is a child of this frame and goes with it, while the application is
    // still alive. After a skipped SetUp both pointers are null and nothing happens.
    if (frame != nullptr) delete frame;
    world.reset();
  }

  CApp& App() { return **world; }
  const CExplorerNode& Root() { return *explorer->GetModel()->GetRoot(); }
  // A value of the test's own under "Vars.ExplorerTest", then a rebuild.
  const CExplorerNode& Shown(const std::string& name, CRef value) {
    App().GetVarsRef().Add("ExplorerTest." + name, value);
    // New values become nodes only through a rebuild, which also replaces the nodes returned by
    // earlier calls.
    explorer->GetModel()->Rebuild();
    const CExplorerNode* node = FindNode(Root(), "Vars.ExplorerTest." + name);
    EXPECT_NE(node, nullptr) << name;
    return *node;
  }

  std::unique_ptr<CAppWithWorker> world;
  wxFrame* frame = nullptr;
  CFeatureExplorer* explorer = nullptr;
};

TEST_F(ExplorerTest, TheFrameStartsHiddenWithItsFiveColumnsOverTheApplication) {
  ASSERT_NE(explorer->GetFrame(), nullptr);
  EXPECT_FALSE(explorer->GetFrame()->IsShown());
  EXPECT_EQ(explorer->GetFrame()->GetTitle(), "Explorer");
  EXPECT_EQ(explorer->m_longName, "Explorer (Debug)");
  const std::vector<std::string> titles = {"Name", "Value", "DG", "C++ Type", "Adress"};
  ASSERT_EQ(explorer->GetView()->GetColumnCount(), titles.size());
  for (unsigned i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(explorer->GetView()->GetColumn(i)->GetTitle(), titles[i]);
  }
  EXPECT_EQ(Root().name, "App");
  // The application is itself a value, and the root node points at that very object.
  EXPECT_EQ(Root().value, static_cast<CVal*>(&App()));
  for (const char* root : {"Lib", "Prefs", "Vars"}) EXPECT_NE(FindChild(Root(), root), nullptr);
}

TEST_F(ExplorerTest, ListsUpToTheirLimitsShowTheirElementsLongerOnesTheirKind) {
  struct SCase {
    const char* name;
    CRef value;
    bool listed;
    const char* longText;
  };
  const SCase cases[] = {
      {"ints100", NTZR::NewVal(std::vector<int>(100, 7)), true, nullptr},
      {"ints101", NTZR::NewVal(std::vector<int>(101, 7)), false, "(Long list of ints)"},
      {"doubles101", NTZR::NewVal(std::vector<double>(101, 0.5)), false, "(Long list of doubles)"},
      {"floats101", NTZR::NewValOfType(CVal::TYPE_FLOATS), false, "(Long list of floats)"},
      {"strings20", NTZR::NewVal(std::vector<std::string>(20, "s")), true, nullptr},
      {"strings21", NTZR::NewVal(std::vector<std::string>(21, "s")), false,
       "(Long list of strings)"},
  };
  // The list of floats starts empty and is filled here through its shared value, so index 3 has to
  // remain the floats case.
  cases[3].value->GetFloatsRef().assign(101, 0.25f);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CExplorerNode& node = Shown(c.name, c.value);
    if (c.listed) {
      // A list at its limit, 100 numbers or 20 strings, shows the value's own text; one element
      // more gives the fixed text instead.
      EXPECT_EQ(Text(node, 1), c.value->ToString());
    } else {
      EXPECT_EQ(Text(node, 1), c.longText);
    }
  }
}

TEST_F(ExplorerTest, ATableRowHasNoValueNorYButItsClassAndAddress) {
  const CExplorerNode& table = *FindNode(Root(), "Vars.UI");
  EXPECT_TRUE(table.isTable);
  // The view knows a row by the address of its node, and since wxDataViewItem takes a plain
  // pointer the const has to be cast away.
  EXPECT_TRUE(
      explorer->GetModel()->IsContainer(wxDataViewItem(const_cast<CExplorerNode*>(&table))));
  EXPECT_EQ(Text(table, 1), "");
  EXPECT_EQ(Text(table, 2), "");
  EXPECT_FALSE(Text(table, 3).empty());
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(Text(table, 4).rfind("0x", 0), 0u);

  const CExplorerNode& shown = *FindNode(Root(), "Vars.UI.Display.DialogExplorerShown");
  EXPECT_EQ(Text(shown, 1), "false");
  EXPECT_EQ(Text(shown, 3), "NTZR::CVal");
  EXPECT_FALSE(
      explorer->GetModel()->IsContainer(wxDataViewItem(const_cast<CExplorerNode*>(&shown))));

  CExplorerNode empty;
  empty.name = "nothing";
  // A node without a value still has to give text for its cells, a question mark here and an empty
  // class.
  EXPECT_EQ(Text(empty, 1), "?");
  EXPECT_EQ(Text(empty, 3), "");
}

TEST_F(ExplorerTest, OnlyValuesThatRecomputeShowY) {
  CRef discreet = NTZR::NewVal(3, CVal::FLAG_DISCREET);
  EXPECT_EQ(Text(Shown("discreet", discreet), 2), "Y");
  CRef derived = NTZR::NewVal(1);
  derived->AddDependency("source", "<ints100");
  // The value the dependency names is added before the next rebuild, so it exists when the derived
  // one is shown.
  App().GetVarsRef().Add("ExplorerTest.ints100", NTZR::NewVal(std::vector<int>(3, 1)));
  EXPECT_EQ(Text(Shown("derived", derived), 2), "Y");
  EXPECT_EQ(Text(Shown("plain", NTZR::NewVal(2)), 2), "");
  CRef derivedTable = NTZR::NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_DISCREET);
  EXPECT_EQ(Text(Shown("derivedTable", derivedTable), 2), "") << "tables never show Y";
}

TEST_F(ExplorerTest, TheViewGetsNoFreshValueTextWhileTheTreeIsInUse) {
  // Being static, the counter can be used by the callback without a capture.
  static int computes = 0;
  CRef discreet = NTZR::NewVal(5, CVal::FLAG_DISCREET);
  discreet->SetComputeCallback([](CVal&) { ++computes; });
  App().GetVarsRef().Add("ExplorerTest.discreet", discreet);
  bool inUse = true;
  // A second model over the same application, with its busy answer in the hands of the test; the
  // lambda holds a reference, so changing inUse takes effect at once.
  CExplorerTreeModel* model = new CExplorerTreeModel(&App(), [&inUse] { return inUse; });
  model->Rebuild();
  const wxDataViewItem item(
      const_cast<CExplorerNode*>(FindNode(*model->GetRoot(), "Vars.ExplorerTest.discreet")));
  ASSERT_TRUE(item.IsOk());
  const auto cell = [&](unsigned column) {
    wxVariant text;
    model->GetValue(text, item, column);
    return text.GetString();
  };
  // Adding the value and rebuilding may already have computed it; only what the cells cause is
  // counted from here.
  computes = 0;
  EXPECT_EQ(cell(1), "");
  EXPECT_EQ(cell(2), "");
  EXPECT_EQ(cell(0), "discreet") << "names and classes need no read of the value";
  EXPECT_EQ(computes, 0);
  inUse = false;
  EXPECT_EQ(cell(1), "5");
  EXPECT_EQ(cell(2), "Y");
  // Remembers the count after the idle reads, so that the busy read below can be shown to compute
  // nothing more.
  const int afterFirstRead = computes;
  inUse = true;
  EXPECT_EQ(cell(1), "5") << "what was read before stays shown";
  EXPECT_EQ(computes, afterFirstRead);
  // Data view models are counted by reference, so the test gives up its reference instead of
  // deleting the model.
  model->DecRef();
}

TEST_F(ExplorerTest, RebuildingChangesNoVersionStamp) {
  // The stamps are taken before the rebuild, which has to walk the tree by reading alone; a stamp
  // that moved would make the explorer's own refresh look like a change.
  const std::uint32_t app = App().GetVersion();
  const std::uint32_t vars = App().GetVars().GetVersion();
  const std::uint32_t lib = App().GetNode("Lib")->GetVersion();
  explorer->GetModel()->Rebuild();
  EXPECT_EQ(App().GetVersion(), app);
  EXPECT_EQ(App().GetNode("Vars")->GetVersion(), vars);
  EXPECT_EQ(App().GetNode("Lib")->GetVersion(), lib);
}

TEST_F(ExplorerTest, RowsStayReadableWhenResetVarsFreesTheirValuesBeforeTheRebuild) {
  App().GetVarsRef().GetBoolRefByPath("UI.Display.DialogExplorerShown") = true;
  App().UpdateUIRecursive();
  Shown("gone", NTZR::NewVal(std::vector<std::string>(3, "still here")));
  // The reset replaces the values while the explorer still has nodes made from the old ones;
  // collecting then lets the command finish.
  App().ExecuteCommand(kResetVars, CVal(), false, 0, false);
  world->CollectUntilReady();
  ASSERT_FALSE(App().GetVars().Exists("ExplorerTest")) << "the reset dropped the values";
  // The view may ask for any cell until the next data change rebuilds.
  const CExplorerNode* gone = FindNode(Root(), "Vars.ExplorerTest.gone");
  ASSERT_NE(gone, nullptr);
  EXPECT_NE(Text(*gone, 1).find("still here"), std::string::npos);
  std::size_t cells = 0;
  // Asks for all five cells of each node, so a node that still leaned on a freed value would be
  // read here. The total only has to be more than nothing.
  VisitNodes(Root(), [&](const CExplorerNode& node) {
    for (unsigned column = 0; column < 5; ++column) cells += Text(node, column).size();
  });
  EXPECT_GT(cells, 0u);
  // The data change is what rebuilds the tree, and only now does the node of the dropped value
  // disappear.
  explorer->OnDataChanged(CRef());
  EXPECT_EQ(FindNode(Root(), "Vars.ExplorerTest"), nullptr);
}

TEST_F(ExplorerTest, TheCloseBoxClearsTheShownValueAndOnlyHidesTheFrame) {
  App().GetVarsRef().GetBoolRefByPath("UI.Display.DialogExplorerShown") = true;
  App().UpdateUIRecursive();
  ASSERT_TRUE(explorer->GetFrame()->IsShown());
  // Closing has to go through the shown value: that is cleared first, and the next user interface
  // update hides the window.
  explorer->GetFrame()->Close();
  world->CollectUntilReady();
  EXPECT_FALSE(App().GetVars().GetBoolByPath("UI.Display.DialogExplorerShown"));
  ASSERT_NE(explorer->GetFrame(), nullptr) << "not destroyed";
  App().UpdateUIRecursive();
  EXPECT_FALSE(explorer->GetFrame()->IsShown());

  // The toggle shows the same frame again with a fresh tree.
  const CExplorerNode* before = explorer->GetModel()->GetRoot();
  App().GetVarsRef().GetBoolRefByPath("UI.Display.DialogExplorerShown") = true;
  App().UpdateDataRecursive(CRef());
  App().UpdateUIRecursive();
  EXPECT_TRUE(explorer->GetFrame()->IsShown());
  EXPECT_NE(explorer->GetModel()->GetRoot(), before);
}

TEST_F(ExplorerTest, TheFrameAndTheFeatureMayGoInEitherOrder) {
  // Takes the explorer's window along as its child. The feature lives on and has to answer with
  // null for both its frame and its model.
  delete frame;
  // Keeps TearDown from deleting the frame a second time.
  frame = nullptr;
  EXPECT_EQ(explorer->GetFrame(), nullptr);
  EXPECT_EQ(explorer->GetModel(), nullptr);
  // A data change that arrives after the window is gone has to pass without a model to rebuild.
  explorer->OnDataChanged(CRef());

  auto* other = new wxFrame(nullptr, wxID_ANY, "other");
  auto* early = new CFeatureExplorer(App(), other, TZRID_CUSTOM_EXPLORER_DIALOG_UI);
  wxFrame* window = early->GetFrame();
  // The other order: the feature goes first and its window stays until its parent is deleted, so
  // closing the window must no longer reach the feature.
  delete early;
  window->Close();
  delete other;
}

}  // namespace
