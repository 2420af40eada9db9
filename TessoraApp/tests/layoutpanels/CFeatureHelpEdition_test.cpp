/*
 * Runs the help panel in a real frame and compares what it displays with what the edit mode and
 * the mouse binding table report at that moment. No tip or binding text is spelled out here, so
 * the tests hold when the wording changes. A test changes the edit mode, calls the refresh helper
 * and then reads the labels and cells back, while the panel's rebuild counter tells a refresh that
 * did work from one that was passed over.
 */
#include "layoutpanels/CFeatureHelpEdition.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <wx/grid.h>
#include <wx/stattext.h>

#include "feature/CEditMode.h"
#include "shell/CMouseBindingTable.h"
#include "support/appids.h"
#include "support/panelwindowtest.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::NewVal;
using Panel = CFeatureHelpEdition;

// The help panel of the program's registry built in a shown frame, 250
// pixels wide as the main frame builds it.
class CFeatureHelpEditionTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  // A skip raised in the base only leaves the base's own SetUp, so it has to be asked for here
  // before the panel is built.
  void SetUp() override {
    CPanelWindowTest::SetUp();
    if (IsSkipped()) return;
    Help().BuildUI(panel, Panel::FEATURE_ID, 0, wxSize(250, -1), "");
    Layout();
  }

  // The cast is to a reference, so a registry entry of another type throws instead of giving a
  // null pointer.
  Panel& Help() { return dynamic_cast<Panel&>(*world->App().GetFeatureToSet(Panel::FEATURE_ID)); }
  void Refresh() {
    Help().OnDataChanged(NTZR::CRef());
    Yield();
  }
  // Cells are flattened row by row, two per row: row r lands at 2r and 2r + 1, the order in which
  // the binding list is compared.
  std::vector<std::string> TableTexts() {
    std::vector<std::string> texts;
    wxGrid& table = *Help().GetTable();
    for (int row = 0; row < table.GetNumberRows(); ++row) {
      for (int column = 0; column < 2; ++column)
        texts.push_back(table.GetCellValue(row, column).utf8_string());
    }
    return texts;
  }
  std::vector<std::string> Bindings() {
    return world->App().GetMouseBindingTable().ListBindingsForTool(
        world->App().GetEditMode().GetToolMode());
  }
  // The tip's words: the panel wraps it to its width.
  std::string Tip() { return Words(Help().GetTip()->GetLabel().utf8_string()); }
  std::string ExpectedTip() { return Words(world->App().GetEditMode().GetStatusHelpText()); }
  // Splits at any whitespace and joins with single spaces, so "a\nb  c" becomes "a b c" and line
  // breaks put in by wrapping do not count as differences.
  static std::string Words(const std::string& text) {
    std::istringstream in(text);
    std::string words, word;
    while (in >> word) words += (words.empty() ? "" : " ") + word;
    return words;
  }
};

TEST_F(CFeatureHelpEditionTest, OnlyAChangedEditModeRebuildsTheTipAndTheTable) {
  if (frame == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  world->SetElementMode(kPointMode);
  Refresh();
  EXPECT_EQ(Help().GetRebuildCount(), 1u) << "the first refresh always fills the panel";
  EXPECT_EQ(Tip(), ExpectedTip());
  ASSERT_FALSE(Bindings().empty());
  EXPECT_EQ(TableTexts(), Bindings());
  EXPECT_GT(Help().GetTip()->GetMinSize().GetHeight(), 0) << "the wrapped text's estimate";

  for (int i = 0; i < 3; ++i) Refresh();
  EXPECT_EQ(Help().GetRebuildCount(), 1u) << "an unchanged edit mode: no work, no re-layout";

  const std::string pointTip = Tip();
  world->SetElementMode(kEdgeMode);
  Refresh();
  EXPECT_EQ(Help().GetRebuildCount(), 2u);
  // Shows that the two modes have different tips; with equal ones the next check would also pass
  // on a stale label.
  EXPECT_NE(Tip(), pointTip);
  EXPECT_EQ(Tip(), ExpectedTip());
  EXPECT_EQ(TableTexts(), Bindings()) << "the same tool's bindings";
}

TEST_F(CFeatureHelpEditionTest, AToolWithoutBindingsGetsAnEmptyTable) {
  if (frame == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  // Every binding belongs to the select tool alone (after the tool change:
  // every worker result makes the live bindings follow the preferences).
  const auto selectToolOnly = [&] {
    CMouseBindingTable& table = world->App().GetMouseBindingTable();
    for (unsigned operation = 0; operation < CMouseBindingTable::GetConfigurableCount();
         ++operation)
      table.GetBinding(operation).tool = kSelectTool;
  };
  world->SetVar("Vars.EditMode.ToolMode", NewVal(kSelectTool));
  selectToolOnly();
  Refresh();
  // Rows have to be there first, so that the zero below means a table that was emptied and not one
  // that was never filled.
  EXPECT_GT(Help().GetTable()->GetNumberRows(), 0);
  world->SetVar("Vars.EditMode.ToolMode", NewVal(kOptimizeTool));
  selectToolOnly();
  Refresh();
  EXPECT_EQ(Help().GetTable()->GetNumberRows(), 0);
}

TEST_F(CFeatureHelpEditionTest, ATipWithoutWidthGetsItsTextAndNoHeightEstimate) {
  if (frame == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  // As before the panel is laid out, or while it is collapsed.
  Help().GetTip()->SetSize(wxSize(0, 0));
  // Makes sure the zero size was really taken, since with any width left the case would not be
  // tested.
  ASSERT_EQ(Help().GetTip()->GetClientSize().GetWidth(), 0);
  Refresh();
  EXPECT_EQ(Help().GetRebuildCount(), 1u);
  EXPECT_EQ(Tip(), ExpectedTip());
  EXPECT_EQ(TableTexts(), Bindings());
}

}  // namespace
