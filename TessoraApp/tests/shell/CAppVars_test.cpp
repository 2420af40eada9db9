/*
 * Exercises the application's state tree: the settings its brushes start with, a color map entry
 * computed when it is read, the return to defaults, and what cloning gives. Each test builds its
 * own CAppVars, so nothing passes from one to the next. Where the computed entry is read, the
 * state hangs under a plain table as "Vars", and both the writes it depends on and the read itself
 * go through paths from that root.
 */
#include "shell/CAppVars.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "shell/CBrushApp.h"
#include "value/cbrush.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

TEST(CAppVars, FreshBrushesCarryTheirToolsSettings) {
  const CAppVars vars;
  const struct {
    const char* brush;
    double pressure;
    bool hasValue;
    double value;
  } cases[] = {{"Optimize", 0.5, false, 0.0}, {"Unfold", 0.5, false, 0.0},
               {"Density", 0.5, true, 2.0},   {"Pin", 1.0, true, 1.0},
               {"Protect", 0.5, true, 1.0},   {"Spread", 0.75, false, 0.0},
               {"Pinch", 0.75, false, 0.0},   {"Drag", 0.75, false, 0.0}};
  // Ties the table to the tree: a brush added to the defaults without a row here fails, instead of
  // going unchecked.
  ASSERT_EQ(vars.GetTableByPath("Brushes").Size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brush);
    const CVal& brush = *vars.GetNode(std::string("Brushes.") + c.brush);
    ASSERT_NE(dynamic_cast<const CBrushApp*>(&brush), nullptr);
    EXPECT_EQ(brush.GetDoubleByPath("Radius"), 0.25);
    EXPECT_EQ(brush.GetDoubleByPath("Pressure"), c.pressure);
    EXPECT_FALSE(brush.GetBoolByPath("__PinMapEnabled"));
    ASSERT_EQ(brush.Exists("Value"), c.hasValue);
    if (c.hasValue) {
      EXPECT_EQ(brush.GetDoubleByPath("Value"), c.value);
    }
  }
}

TEST(CAppVars, DisplayedColorMapFollowsToolModeAndChoiceAtEveryRead) {
  // Under a root as the application holds it, read by path like a panel.
  CRef root = NTZR::NewValOfType(CVal::TYPE_TABLE);
  root->Add("Vars", CRef(new CAppVars()));
  EXPECT_NE(root->GetNode("Vars.Viewport.ColorMapIDDisplayed")->GetFlags() & CVal::FLAG_DISCREET,
            0u);
  // Modes 5 and 7 impose maps 2 and 5 whatever was chosen, while 8 and 1 show the choice: chosen 4
  // reads as 2 in mode 5 but as 4 in mode 1. The last row goes back to mode 5, so a result kept
  // from an earlier row would show.
  const struct {
    int toolMode;
    int chosen;
    int displayed;
  } cases[] = {{5, 1, 2}, {5, 4, 2}, {7, 1, 5}, {7, 3, 5}, {8, 3, 3}, {1, 4, 4}, {5, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tool " << c.toolMode << " chosen " << c.chosen);
    root->GetIntRefByPath("Vars.EditMode.ToolMode") = c.toolMode;
    root->GetIntRefByPath("Vars.Viewport.ColorMapIDDisplayMode") = c.chosen;
    EXPECT_EQ(root->GetIntByPath("Vars.Viewport.ColorMapIDDisplayed"), c.displayed);
    const CVal& displayed = *root->GetNode("Vars.Viewport.ColorMapIDDisplayed");
    // Another read with nothing changed keeps the value's stamp.
    const std::uint32_t stamp = displayed.GetVersion();
    EXPECT_EQ(displayed.GetInt(), c.displayed);
    EXPECT_EQ(displayed.GetVersion(), stamp);
  }
}

TEST(CAppVars, ResetDropsRunTimeEntriesAndRestoresEveryDefault) {
  CRef root = NTZR::NewValOfType(CVal::TYPE_TABLE);
  root->Add("Vars", CRef(new CAppVars()));
  auto& vars = dynamic_cast<CAppVars&>(*root->GetNodeForWrite("Vars"));
  // The changes add, overwrite and remove, so restoring the defaults has to drop and recreate
  // entries, not just rewrite the existing ones.
  vars.Add("Added.AtRunTime", NTZR::NewVal(3));
  vars.GetBoolRefByPath("UI.Display.DialogExplorerShown") = true;
  vars.GetIntRefByPath("EditMode.ToolMode") = 7;
  vars.GetDoubleRefByPath("Brushes.Pin.Radius") = 0.9;
  vars.Remove("Maps");

  vars.BuildDefaults();
  EXPECT_FALSE(vars.Exists("Added"));
  EXPECT_FALSE(vars.GetBoolByPath("UI.Display.DialogExplorerShown"));
  EXPECT_TRUE(vars == CAppVars());
  // The derived entry still computes, from the state that holds it.
  vars.GetIntRefByPath("EditMode.ToolMode") = 7;
  EXPECT_EQ(root->GetIntByPath("Vars.Viewport.ColorMapIDDisplayed"), 5);
}

TEST(CAppVars, ClonesArePlainValues) {
  const CAppVars vars;
  const std::unique_ptr<CVal> density(vars.GetNode("Brushes.Density")->Clone());
  ASSERT_NE(dynamic_cast<NTZR::CBrush*>(density.get()), nullptr);
  EXPECT_EQ(dynamic_cast<CBrushApp*>(density.get()), nullptr);
  EXPECT_FALSE(density->GetBoolByPath("__PinMapEnabled"));
  EXPECT_EQ(density->GetDoubleByPath("Value"), 2.0);
  // A brush built from the settings (a stroke) accepts the extra entry.
  EXPECT_NO_THROW(NTZR::CBrush{*density});

  const std::unique_ptr<CVal> state(vars.Clone());
  // typeid compares the exact dynamic type; a dynamic_cast to CVal would accept a derived class
  // too.
  EXPECT_EQ(typeid(*state), typeid(CVal));
  EXPECT_TRUE(*state == vars);
}

}  // namespace
