/*
 * Checks the table that maps viewport operations to mouse buttons, modifiers and keys. Bindings
 * are read from text and presets, written back as text or as a nested value table, and looked up
 * by keyboard chord. They are also turned into guards, predicates on mouse events that drive the
 * transitions of a state machine. The guards look at the table when they are called, so a changed
 * preset takes effect in guards made earlier and the table must outlive them. Expected and actual
 * bindings are mostly compared as descriptive text.
 */
#include "shell/CMouseBindingTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/event.h>

#include "feature/CMachine.h"
#include "feature/CTZRGLMouseEvent.h"
#include "value/cex.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using Table = CMouseBindingTable;

// Every field, so that a failed comparison shows what differs.
std::string Describe(const SMouseBinding& b) {
  // Flags come out in a fixed order, so two bindings give the same text exactly when all their
  // fields agree. Tool and key are printed as numbers.
  std::ostringstream text;
  text << (b.alt ? "alt " : "") << (b.ctrl ? "ctrl " : "") << (b.shift ? "shift " : "")
       << (b.lmb ? "lmb " : "") << (b.mmb ? "mmb " : "") << (b.rmb ? "rmb " : "")
       << (b.dclick ? "dclick " : "") << "tool=" << b.tool << " key=" << b.key
       << (b.enabled ? " enabled" : "");
  return text.str();
}

SMouseBinding Binding(std::initializer_list<const char*> flags, int tool = 0, int key = 0,
                      bool enabled = false) {
  SMouseBinding b;
  // Copying into a std::string makes the comparisons below work on characters, not on pointers. An
  // unknown word sets nothing, so a misspelt flag in a test shows up only as a failed comparison.
  for (std::string flag : flags) {
    if (flag == "alt") b.alt = true;
    if (flag == "ctrl") b.ctrl = true;
    if (flag == "shift") b.shift = true;
    if (flag == "lmb") b.lmb = true;
    if (flag == "mmb") b.mmb = true;
    if (flag == "rmb") b.rmb = true;
    if (flag == "dclick") b.dclick = true;
  }
  b.tool = tool;
  b.key = key;
  b.enabled = enabled;
  return b;
}

// A viewport event of the type with the modifiers and buttons held, the
// held key and the tool mode.
CTZRGLMouseEvent Event(wxEventType type, std::initializer_list<const char*> held, int tool = 1,
                       int keyCode = 0) {
  // The event type and the held buttons are independent here: a wxEVT_LEFT_DOWN with an empty list
  // has no left button held. The guard tests rely on that to tell a button just pressed from one
  // held down.
  wxMouseEvent mouse(type);
  for (std::string flag : held) {
    if (flag == "alt") mouse.SetAltDown(true);
    if (flag == "ctrl") mouse.SetControlDown(true);
    if (flag == "shift") mouse.SetShiftDown(true);
    if (flag == "lmb") mouse.SetLeftDown(true);
    if (flag == "mmb") mouse.SetMiddleDown(true);
    if (flag == "rmb") mouse.SetRightDown(true);
  }
  CEditMode mode;
  mode.GetIntRefByPath("ToolMode") = tool;
  return CTZRGLMouseEvent(mouse, keyCode, mode);
}

struct SParseCase {
  const char* text;
  SMouseBinding expected;
};

TEST(CMouseBindingTable, ParseBindingReadsEveryPartOfATextAndNeverEnables) {
  // A lone "-" is the minus key, while the trailing dash in "ctrl--" gives no key. Letters are
  // stored in upper case, so "lmb-s" and "lmb-S" are equal. A "d" before a button means a double
  // click, as does the separate word. A tool name sets the tool number, and two keys in one text,
  // as in "lmb-A-B", leave key 0.
  const SParseCase cases[] = {
      {"-", Binding({}, 0, '-')},
      {"ctrl--", Binding({"ctrl"})},
      {"mmb-ctrl-SPACE", Binding({"mmb", "ctrl"}, 0, WXK_SPACE)},
      {"lmb-S", Binding({"lmb"}, 0, 'S')},
      {"lmb-s", Binding({"lmb"}, 0, 'S')},
      {"dclick-lmb", Binding({"lmb", "dclick"})},
      {"dlmb", Binding({"lmb", "dclick"})},
      {"DMMB-RMB", Binding({"mmb", "rmb", "dclick"})},
      {"optimize_paint-lmb", Binding({"lmb"}, 6)},
      {"select-shift-lmb", Binding({"lmb", "shift"}, 1)},
      {"transform-rmb", Binding({"rmb"}, 13)},
      {"Alt-Ctrl-F", Binding({"alt", "ctrl"}, 0, 'F')},
      {"Shift-DELETE", Binding({"shift"}, 0, WXK_DELETE)},
      {"lmb-F5", Binding({"lmb"}, 0, WXK_F5)},
      {"RIGHT", Binding({}, 0, WXK_RIGHT)},
      // Unreadable keys give key 0; unknown words are ignored.
      {"rmb-NOSUCHKEY", Binding({"rmb"})},
      {"lmb-A-B", Binding({"lmb"})},
      {"", Binding({})},
  };
  for (const SParseCase& c : cases) {
    // None of the expected bindings is enabled, so the comparison also proves that parsing leaves
    // that flag off.
    EXPECT_EQ(Describe(Table::ParseBinding(c.text)), Describe(c.expected)) << c.text;
  }
}

// The second argument is a bit mask: 1 asks for the buttons, 2 for the modifiers, 4 for the key,
// so 7 is everything. The parts come out in that order, whatever order they were given in.
TEST(CMouseBindingTable, ToTextJoinsThePartsAskedFor) {
  Table table;
  EXPECT_EQ(Table::ToText(table.CopyBinding(Table::OPERATION_ADD_SELECT_LOOP_PATH), 7),
            "DLMB-Ctrl");
  EXPECT_EQ(Table::ToText(table.CopyBinding(Table::OPERATION_SELECT_TRANSLATE), 7), "MMB-SPACE");
  // Mask 6 leaves the buttons out. SELECT has neither modifier nor key, so nothing remains and no
  // stray dash appears.
  EXPECT_EQ(Table::ToText(table.CopyBinding(Table::OPERATION_SELECT), 6), "");
  EXPECT_EQ(Table::ToText(table.CopyBinding(Table::OPERATION_SCALE_ISLAND), 4), "D");
  table.SelectPreset(3);
  EXPECT_EQ(Table::ToText(table.CopyBinding(Table::OPERATION_ZOOM), 7), "MMB-Alt-Ctrl");
  EXPECT_EQ(Table::ToText(Binding({"alt", "shift", "ctrl", "lmb", "dclick"}, 0, WXK_F5), 2),
            "Alt-Shift-Ctrl");
  // The double click is a single "D" in front of the first button, not one for every button.
  EXPECT_EQ(Table::ToText(Binding({"mmb", "rmb", "dclick"}), 1), "DMMB-RMB");
}

TEST(CMouseBindingTable, KeyTextsReadBackToTheSameKeyAndUnnamedCodesAreLeftOut) {
  // Mixes character codes and toolkit key codes, since both kinds are stored in the same field and
  // must survive the way to text and back.
  for (int key : std::vector<int>{'S', '7', WXK_SPACE, WXK_F5, WXK_DELETE, WXK_RIGHT, WXK_ESCAPE}) {
    const SMouseBinding binding = Binding({"lmb", "alt"}, 0, key);
    const std::string text = Table::ToText(binding, 7);
    EXPECT_EQ(Describe(Table::ParseBinding(text)), Describe(binding)) << text;
  }
  // Codes the toolkit has no name for (a modifier key, a code from a broken
  // file) must not reach its namer, which asserts on them.
  for (int key : std::vector<int>{WXK_SHIFT, WXK_ALT, 99999, -7}) {
    // The key is dropped together with its dash, so the text reads as a binding without a key.
    EXPECT_EQ(Table::ToText(Binding({"lmb"}, 0, key), 7), "LMB") << key;
  }
}

// The text gives buttons, modifiers and key; the tool has a field of its own because the texts in
// this table carry no tool name.
struct SPresetCase {
  int preset;
  unsigned operation;
  const char* text;
  int tool;
};

TEST(CMouseBindingTable, PresetsHoldTheirBindingsAndTheDerivedOnes) {
  const SPresetCase cases[] = {
      {0, Table::OPERATION_ORBIT, "alt-lmb", 0},
      {0, Table::OPERATION_SELECT_TRANSLATE, "mmb-SPACE", 0},
      {0, Table::OPERATION_ADD_SELECT_ROTATE, "rmb-ctrl-SPACE", 0},
      {0, Table::OPERATION_SCALE_ISLAND, "lmb-D", 0},
      {0, Table::OPERATION_ADD_SELECT_LOOP_PATH, "dlmb-ctrl", 0},
      {0, Table::OPERATION_DESELECT_PATH, "dlmb-ctrl-shift", 0},
      {0, Table::OPERATION_PREVIEW_SHORT_PATH, "shift", 1},
      {0, Table::OPERATION_IDLE, "", 0},
      {0, Table::OPERATION_PROTECT_PAINT, "lmb", 7},
      {1, Table::OPERATION_PAN, "mmb-S", 0},
      {3, Table::OPERATION_ZOOM, "mmb-ctrl-alt", 0},
      {6, Table::OPERATION_SELECT_TRANSLATE, "lmb-SPACE", 0},
      {6, Table::OPERATION_ADD_SELECT_SCALE, "mmb-shift-SPACE", 0},
      {7, Table::OPERATION_SELECT, "rmb", 0},
      {7, Table::OPERATION_PREVIEW_SHORT_PATH, "alt", 1},
      {9, Table::OPERATION_ADD_SELECT_SHORT_PATH, "shift-ctrl-lmb", 0},
      {10, Table::OPERATION_ZOOM, "shift-rmb", 0},
  };
  // One table serves all cases, so selecting a preset also has to replace whatever the preset
  // before it had set.
  Table table;
  for (const SPresetCase& c : cases) {
    table.SelectPreset(c.preset);
    SMouseBinding expected = Table::ParseBinding(c.text);
    // Parsing leaves the tool at 0 and the binding disabled, while a preset's binding is enabled.
    // Both fields are therefore filled in by hand before comparing.
    expected.tool = c.tool;
    expected.enabled = true;
    EXPECT_EQ(Describe(table.CopyBinding(c.operation)), Describe(expected))
        << "preset " << c.preset << " " << Table::GetOperationName(c.operation);
  }
  for (int preset = 0; preset < Table::PRESET_COUNT; ++preset) {
    table.SelectPreset(preset);
    // CONFIGURABLENUMBER ends the configurable range but is a valid index as well. Like the other
    // two it can be read, and no preset enables it.
    for (unsigned unassigned : {Table::OPERATION_CONFIGURABLENUMBER,
                                Table::OPERATION_PREVIEW_LOOP_PATH, Table::OPERATION_NONE}) {
      EXPECT_FALSE(table.CopyBinding(unassigned).enabled) << preset << " " << unassigned;
    }
  }
  // Presets end below 11; the preferences use that number for the custom mode, which is not a
  // preset. OPERATION_NUMBER is one past the last operation, so it has no binding, though it does
  // have a name.
  EXPECT_THROW(table.SelectPreset(11), NTZR::CEx);
  EXPECT_THROW(table.GetBinding(Table::OPERATION_NUMBER), NTZR::CEx);
  EXPECT_EQ(Table::GetOperationName(Table::OPERATION_NUMBER), "NUMBER");
  EXPECT_EQ(Table::GetConfigurableCount(), 28u);
}

TEST(CMouseBindingTable, KeyboardLookupComparesModifiersAndKeyOnly) {
  Table table;
  // Buttons are ignored, so several operations can share a key. SCALE_ISLAND is also on D in this
  // preset, yet the lookup gives TRANSLATE_ISLAND.
  EXPECT_EQ(table.FindOperationByKey("D"), Table::OPERATION_TRANSLATE_ISLAND);
  // OPERATION_NUMBER is the answer for a chord that nothing uses.
  EXPECT_EQ(table.FindOperationByKey("Alt-Ctrl-F"), Table::OPERATION_NUMBER);
  EXPECT_EQ(table.FindOperationByKey("SPACE"), Table::OPERATION_SELECT_TRANSLATE);
  EXPECT_EQ(table.FindOperationByKey("Ctrl-SPACE"), Table::OPERATION_ADD_SELECT_TRANSLATE);
  table.SelectPreset(1);
  // In this preset PAN is on S too, with the middle button; the lookup still gives a single
  // operation.
  EXPECT_EQ(table.FindOperationByKey("S"), Table::OPERATION_ORBIT);
}

TEST(CMouseBindingTable, ListingForAToolHasItsBindingsAndThoseOfAnyTool) {
  Table table;
  // The list is flat and alternates a binding's text with its operation's name, as the first two
  // entries below show. Readers have to step through it in pairs.
  const std::vector<std::string> list = table.ListBindingsForTool(5);
  const auto listed = [&](const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  EXPECT_TRUE(listed("DENSITY_PAINT"));
  EXPECT_FALSE(listed("OPTIMIZE_PAINT"));
  EXPECT_FALSE(listed("PREVIEW_SHORT_PATH"));
  for (unsigned operation = 0; operation < Table::OPERATION_CONFIGURABLENUMBER; ++operation) {
    // Tool 0 stands for any tool, so these operations belong in the list whichever tool was asked
    // for.
    if (table.CopyBinding(operation).tool == 0) {
      EXPECT_TRUE(listed(Table::GetOperationName(operation))) << operation;
    }
  }
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0], "LMB-Alt");
  EXPECT_EQ(list[1], "ORBIT");
}

TEST(CMouseBindingTable, DuplicatesAreEnabledBindingsWithTheSameChordKeyAndTool) {
  Table table;
  // Starts from a preset without clashes, so the duplicates found below come from the changes made
  // here.
  for (unsigned operation = 0; operation < Table::OPERATION_NUMBER; ++operation) {
    EXPECT_FALSE(table.IsDuplicate(operation)) << operation;
  }
  // GetBinding gives a reference into the table and CopyBinding a value. The assignment copies
  // tool and enabled flag too, so the two operations agree in every field that counts.
  table.GetBinding(Table::OPERATION_ZOOM) = table.CopyBinding(Table::OPERATION_ORBIT);
  EXPECT_TRUE(table.IsDuplicate(Table::OPERATION_ORBIT));
  EXPECT_TRUE(table.IsDuplicate(Table::OPERATION_ZOOM));
  // Tool 0 is only the same as tool 0 here.
  table.GetBinding(Table::OPERATION_ZOOM).tool = 3;
  EXPECT_FALSE(table.IsDuplicate(Table::OPERATION_ORBIT));
  table.GetBinding(Table::OPERATION_ZOOM).tool = 0;
  table.GetBinding(Table::OPERATION_ZOOM).enabled = false;
  // A disabled binding neither clashes with others nor is itself a duplicate, although chord, key
  // and tool are equal again.
  EXPECT_FALSE(table.IsDuplicate(Table::OPERATION_ORBIT));
  EXPECT_FALSE(table.IsDuplicate(Table::OPERATION_ZOOM));
}

TEST(CMouseBindingTable, GuardsMatchTheExactChordOfTheLiveBindings) {
  Table table;
  // The last argument chooses where the buttons come from: false takes those held during the
  // event, true the one whose press the event reports.
  const auto orbit = table.MakeMatchGuard(Table::OPERATION_ORBIT, false);
  const auto addSelect = table.MakeMatchGuard(Table::OPERATION_ADD_SELECT, false);
  // An extra modifier means no match.
  EXPECT_FALSE(orbit(Event(wxEVT_MOTION, {"alt", "ctrl", "lmb"})));
  EXPECT_FALSE(addSelect(Event(wxEVT_MOTION, {"alt", "ctrl", "lmb"})));
  EXPECT_TRUE(orbit(Event(wxEVT_MOTION, {"alt", "lmb"})));
  // A held key counts as part of the chord, so Q spoils a binding that has no key.
  EXPECT_FALSE(orbit(Event(wxEVT_MOTION, {"alt", "lmb"}, 1, 'Q')));

  // Holding Shift gives key 0: "lmb" with Shift is the short path, not SELECT.
  const auto shiftLeft = Event(wxEVT_MOTION, {"shift", "lmb"}, 1, WXK_SHIFT);
  // The event carries the key code of Shift itself. If that counted as a key, no chord with a
  // modifier could match while the modifier is the last key pressed.
  EXPECT_FALSE(table.MakeMatchGuard(Table::OPERATION_SELECT, false)(shiftLeft));
  EXPECT_TRUE(table.MakeMatchGuard(Table::OPERATION_ADD_SELECT_SHORT_PATH, false)(shiftLeft));

  // Tools: a binding of any tool matches every tool, an event of tool 0
  // matches bindings of every tool.
  const auto density = table.MakeMatchGuard(Table::OPERATION_DENSITY_PAINT, false);
  EXPECT_TRUE(density(Event(wxEVT_MOTION, {"lmb"}, 5)));
  EXPECT_FALSE(density(Event(wxEVT_MOTION, {"lmb"}, 6)));
  EXPECT_TRUE(density(Event(wxEVT_MOTION, {"lmb"}, 0)));
  EXPECT_TRUE(
      table.MakeMatchGuard(Table::OPERATION_SELECT, false)(Event(wxEVT_MOTION, {"lmb"}, 9)));

  // Buttons from the press: only the press event has them.
  const auto selectOnPress = table.MakeMatchGuard(Table::OPERATION_SELECT, true);
  // No button is marked as held, so the match comes from the event type alone. The motion below is
  // the reverse case: held, but not a press.
  EXPECT_TRUE(selectOnPress(Event(wxEVT_LEFT_DOWN, {})));
  EXPECT_FALSE(selectOnPress(Event(wxEVT_MOTION, {"lmb"})));
  // After the release no button is held, which is how a gesture notices its end: the matching
  // guard turns false and its opposite true.
  EXPECT_FALSE(table.MakeMatchGuard(Table::OPERATION_SELECT, false)(Event(wxEVT_LEFT_UP, {})));
  EXPECT_TRUE(table.MakeNoMatchGuard(Table::OPERATION_SELECT, false)(Event(wxEVT_LEFT_UP, {})));
  // A double click is part of the chord. It matches the loop path binding and not SELECT, though
  // both use the left button.
  EXPECT_TRUE(table.MakeMatchGuard(Table::OPERATION_SELECT_LOOP_PATH,
                                   false)(Event(wxEVT_LEFT_DCLICK, {"lmb"})));
  EXPECT_FALSE(
      table.MakeMatchGuard(Table::OPERATION_SELECT, false)(Event(wxEVT_LEFT_DCLICK, {"lmb"})));

  // The guards read the live bindings.
  table.SelectPreset(3);
  // The same guard object, made under the first preset, now wants Alt with the middle button.
  EXPECT_FALSE(orbit(Event(wxEVT_MOTION, {"alt", "lmb"})));
  EXPECT_TRUE(orbit(Event(wxEVT_MOTION, {"alt", "mmb"})));
}

TEST(CMouseBindingTable, ListGuardsAndPreconditions) {
  Table table;
  const auto altLeft = Event(wxEVT_MOTION, {"alt", "lmb"});
  // For an empty list "any" is false and "none" is true, so a gesture without listed operations is
  // never started by the one and never held back by the other.
  EXPECT_FALSE(table.MakeAnyGuard({}, false)(altLeft));
  EXPECT_TRUE(table.MakeNoneGuard({}, false)(altLeft));
  EXPECT_TRUE(table.MakeAnyGuard({Table::OPERATION_ZOOM, Table::OPERATION_ORBIT}, false)(altLeft));
  EXPECT_FALSE(
      table.MakeNoneGuard({Table::OPERATION_ZOOM, Table::OPERATION_ORBIT}, false)(altLeft));
  EXPECT_TRUE(table.MakeNoneGuard({Table::OPERATION_ZOOM}, false)(altLeft));

  // A failing precondition makes every kind of guard false.
  const auto never = [](int) { return false; };
  EXPECT_FALSE(table.MakeMatchGuard(Table::OPERATION_ORBIT, false, never)(altLeft));
  // The event does not match ZOOM, so without the precondition this guard would be true. The
  // precondition is applied after the negation, not inside it.
  EXPECT_FALSE(table.MakeNoMatchGuard(Table::OPERATION_ZOOM, false, never)(altLeft));
  EXPECT_FALSE(table.MakeNoneGuard({}, false, never)(altLeft));
  int seen = 0;
  CTZRGLMouseEvent hovered = altLeft;
  hovered.SetId(4184305);
  // The precondition receives the id stored in the event, which lets a guard depend on what the
  // mouse is over.
  EXPECT_TRUE(table.MakeMatchGuard(Table::OPERATION_ORBIT, false, [&](int id) {
    seen = id;
    return true;
  })(hovered));
  EXPECT_EQ(seen, 4184305);
}

// The shape every viewport gesture has: entered on the press of its binding
// from any state, processed while the binding is held, left when it is not.
TEST(CMouseBindingTable, GuardsDriveAGestureOfAMachine) {
  Table table;
  std::vector<std::string> log;
  // Returns a handler that appends to the shared log. The text is captured by value because the
  // argument is gone by the time the handler runs.
  const auto logger = [&log](std::string text) {
    return [&log, text](CTZRGLMouseEvent&) { log.push_back(text); };
  };
  CMachine<CTZRGLMouseEvent> machine;
  machine.AddState("Initial", logger("enter Initial"), logger("process Initial"), {});
  machine.AddState("Select", logger("enter Select"), logger("process Select"),
                   logger("leave Select"));
  // Only ids of the hovered widget may start the gesture.
  machine.AddTransition(
      table.MakeMatchGuard(Table::OPERATION_SELECT, true, [](int id) { return id != 99; }), "",
      "Select");
  // Uses held buttons, unlike the entering guard: the motions that follow a press report no press,
  // and the gesture would be left at the first of them.
  machine.AddTransition(table.MakeNoMatchGuard(Table::OPERATION_SELECT, false), "Select",
                        "Initial");
  // Set directly, so no enter handler runs and the log begins with the first dispatched event.
  machine.m_currentState = "Initial";

  CTZRGLMouseEvent refusedPress = Event(wxEVT_LEFT_DOWN, {"lmb"});
  refusedPress.SetId(99);
  // Id 99 fails the precondition, so no transition is taken and the current state processes the
  // event.
  EXPECT_EQ(machine.Dispatch(refusedPress), "Initial");
  EXPECT_EQ(machine.Dispatch(Event(wxEVT_LEFT_DOWN, {"lmb"})), "Select");
  EXPECT_EQ(machine.Dispatch(Event(wxEVT_MOTION, {"lmb"})), "Select");
  EXPECT_EQ(machine.Dispatch(Event(wxEVT_LEFT_UP, {})), "Initial");
  // One dispatch either changes state or processes. The accepted press logs just "enter Select",
  // the motion "process Select", and the release leaves one state and enters the other without
  // processing.
  EXPECT_EQ(log, (std::vector<std::string>{"process Initial", "enter Select", "process Select",
                                           "leave Select", "enter Initial"}));
}

TEST(CMouseBindingTable, EventBindingDropsModifierKeyCodesAndTakesTheTool) {
  // With both flags set, the pressed right button goes into the binding and the result is enabled.
  // The key code of Ctrl is dropped because the modifier already says it.
  const SMouseBinding made =
      Table::MakeBindingFromEvent(Event(wxEVT_RIGHT_DOWN, {"ctrl"}, 8, WXK_CONTROL), true, true);
  EXPECT_EQ(Describe(made), Describe(Binding({"ctrl", "rmb"}, 8, 0, true)));
  // With both flags off the held button is used and the binding stays disabled. An ordinary key
  // such as D is kept.
  EXPECT_EQ(
      Describe(Table::MakeBindingFromEvent(Event(wxEVT_MOTION, {"mmb"}, 2, 'D'), false, false)),
      Describe(Binding({"mmb"}, 2, 'D')));
}

TEST(CMouseBindingTable, MouseStateSetsTheChordAndKeyAndKeepsToolAndEnabled) {
  SMouseBinding binding = Binding({"alt", "rmb", "dclick"}, 6, 'Q', true);
  // The double click is cleared along with the old chord. The key comes from the separate
  // argument, not from the event.
  binding.SetFromMouseState(Event(wxEVT_MOTION, {"ctrl", "shift", "lmb", "mmb"}), 'W');
  EXPECT_EQ(Describe(binding), Describe(Binding({"ctrl", "shift", "lmb", "mmb"}, 6, 'W', true)));
  EXPECT_TRUE(binding.HasModifier());
  EXPECT_FALSE(binding.IsEmpty());
  // Empty means without button and modifier; a key or a tool alone does not fill a binding.
  EXPECT_TRUE(Binding({}, 3, 'K').IsEmpty());
  EXPECT_FALSE(Binding({"mmb"}).HasModifier());
}

// The fields the table form carries.
std::string DescribeTableFields(const SMouseBinding& b) {
  SMouseBinding carried = b;
  // Tool and enabled flag are not part of the table form, so they are levelled out before
  // comparing a binding that was read with its source.
  carried.tool = 0;
  carried.enabled = false;
  return Describe(carried);
}

TEST(CMouseBindingTable, TableFormRoundTripsTheConfigurableChordsOnly) {
  Table source;
  source.SelectPreset(9);
  // Adds a function key and a double click, so that the round trip covers more than the preset's
  // own chord.
  source.GetBinding(Table::OPERATION_PAN).key = WXK_F5;
  source.GetBinding(Table::OPERATION_PAN).dclick = true;
  const CRef form = source.ToTable();
  // One nested table for each of the 28 configurable operations, with the entries MB, MODS and
  // KEYCODE.
  ASSERT_EQ(form->GetTable().Size(), 28u);
  EXPECT_EQ(form->GetStringByPath("ZOOM.MB"), "LMB");
  EXPECT_EQ(form->GetStringByPath("ZOOM.MODS"), "Alt-Ctrl");
  EXPECT_EQ(form->GetIntByPath("PAN.KEYCODE"), WXK_F5);

  Table target;
  // Values that the form cannot carry are changed from their defaults first. If reading reset
  // them, the comparison with the copy taken below would show it.
  target.GetBinding(Table::OPERATION_ORBIT).tool = 4;
  target.GetBinding(Table::OPERATION_NONE) = Binding({"rmb"}, 0, 'X', true);
  const Table before = target;
  target.FromTable(*form);
  for (unsigned operation = 0; operation < Table::OPERATION_CONFIGURABLENUMBER; ++operation) {
    const SMouseBinding read = target.CopyBinding(operation);
    EXPECT_EQ(DescribeTableFields(read), DescribeTableFields(source.CopyBinding(operation)))
        << Table::GetOperationName(operation);
    EXPECT_EQ(read.tool, before.CopyBinding(operation).tool) << operation;
    EXPECT_EQ(read.enabled, before.CopyBinding(operation).enabled) << operation;
  }
  // Operations past the configurable range are not in the form and must come out exactly as they
  // were, including the one changed above.
  for (unsigned operation = Table::OPERATION_CONFIGURABLENUMBER;
       operation < Table::OPERATION_NUMBER; ++operation) {
    EXPECT_EQ(Describe(target.CopyBinding(operation)), Describe(before.CopyBinding(operation)));
  }
}

TEST(CMouseBindingTable, TableFormWithMissingEntriesReadsWhatItFinds) {
  Table source;
  source.SelectPreset(7);
  // The entries of an operation are read in the order MB, MODS, KEYCODE, and reading stops at the
  // first one missing. ZOOM without MODS thus gets its buttons and keeps its old modifiers and
  // key.
  CRef form = source.ToTable();
  form->Remove("ORBIT");        // the whole operation
  form->Remove("ZOOM.MODS");    // MB is read, the rest not
  form->Remove("PAN.KEYCODE");  // MB and MODS are read
  form->Add("NOT_AN_OPERATION", NTZR::NewVal(3));
  Table target;
  // Set so that a kept key can be told from one reset to 0.
  target.GetBinding(Table::OPERATION_PAN).key = 'P';
  target.FromTable(*form);
  EXPECT_EQ(Describe(target.CopyBinding(Table::OPERATION_ORBIT)),
            Describe(Binding({"alt", "lmb"}, 0, 0, true)));
  EXPECT_EQ(Describe(target.CopyBinding(Table::OPERATION_ZOOM)),
            Describe(Binding({"alt", "mmb"}, 0, 0, true)));
  EXPECT_EQ(Describe(target.CopyBinding(Table::OPERATION_PAN)),
            Describe(Binding({"shift", "mmb"}, 0, 'P', true)));
  // An untouched entry is read in full: SELECT moves to the right button of preset 7, although
  // other entries of the same form are incomplete.
  EXPECT_EQ(Describe(target.CopyBinding(Table::OPERATION_SELECT)),
            Describe(Binding({"rmb"}, 0, 0, true)));
}

TEST(CMouseBindingTable, LiveBindingsFollowThePresetModeOfThePreferences) {
  Table custom;
  // The custom table is filled from preset 8, whose zoom chord differs from those of presets 0 and
  // 3, so the text shows which source was used.
  custom.SelectPreset(8);
  CRef prefs = NTZR::NewValOfType(CVal::TYPE_TABLE);
  prefs->Add("MousePresetMode", NTZR::NewVal(3));
  Table table;
  table.FollowPreferences(*prefs);
  EXPECT_EQ(Table::ToText(table.CopyBinding(Table::OPERATION_ZOOM), 7), "MMB-Alt-Ctrl");
  // The custom mode without a custom preset keeps what is live.
  prefs->GetIntRefByPath("MousePresetMode") = 11;
  table.FollowPreferences(*prefs);
  EXPECT_EQ(Table::ToText(table.CopyBinding(Table::OPERATION_ZOOM), 7), "MMB-Alt-Ctrl");
  prefs->Add("CustomMousePreset", custom.ToTable());
  // A mode outside the presets, above or below, is treated like 11 and takes the custom table.
  for (int mode : {11, -1, 12}) {
    // Puts a different zoom chord in place, so a round cannot pass on what the round before it
    // left.
    table.SelectPreset(0);
    prefs->GetIntRefByPath("MousePresetMode") = mode;
    table.FollowPreferences(*prefs);
    EXPECT_EQ(Table::ToText(table.CopyBinding(Table::OPERATION_ZOOM), 7), "RMB-Ctrl") << mode;
  }
}

// The path says where the wrong value goes, and the name is what the error must report: the last
// part of that path, not the whole of it.
struct SBadTableCase {
  const char* what;
  const char* path;
  CRef value;
  const char* name;
};

TEST(CMouseBindingTable, TableFormWithAWrongTypeChangesNoBinding) {
  // Types are checked strictly. The real number 68.0 is refused as a key code even though it has a
  // whole value.
  const SBadTableCase cases[] = {
      {"key code text", "SCALE_ISLAND.KEYCODE", NTZR::NewVal(std::string("68")), "KEYCODE"},
      {"key code real", "SCALE_ISLAND.KEYCODE", NTZR::NewVal(68.0), "KEYCODE"},
      {"buttons int", "SCALE_ISLAND.MB", NTZR::NewVal(1), "MB"},
      {"modifiers bool", "DESELECT.MODS", NTZR::NewVal(true), "MODS"},
      {"operation int", "PREVIEW_SHORT_PATH", NTZR::NewVal(4), "PREVIEW_SHORT_PATH"},
  };
  for (const SBadTableCase& c : cases) {
    Table source;
    source.SelectPreset(5);
    CRef form = source.ToTable();
    // The good entry is removed before the bad one is added at the same path, so the form holds
    // just the one wrong value.
    form->Remove(c.path);
    form->Add(c.path, c.value);
    Table target;
    try {
      target.FromTable(*form);
      // Reached only when reading did not throw; without it a missing error would pass unnoticed.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const CVal::CExBadType& error) {
      EXPECT_EQ(error.GetName(), c.name) << c.what;
    }
    // Operations before the bad one are not read either.
    EXPECT_EQ(Describe(target.CopyBinding(Table::OPERATION_ORBIT)),
              Describe(Binding({"alt", "lmb"}, 0, 0, true)))
        << c.what;
  }
  Table target;
  // A value that is no table at all gives the same kind of error as a wrong entry inside one.
  EXPECT_THROW(target.FromTable(*NTZR::NewVal(3)), CVal::CExBadType);
}

TEST(CMouseBindingTable, KnownEntriesCopyDropsWhatTheFormDoesNotHold) {
  Table table;
  CRef form = table.ToTable();
  form->Add("FOO", NTZR::NewVal(1));
  form->Add("ORBIT.Extra", NTZR::NewVal(2));
  form->Remove("ZOOM");
  const CRef copy = Table::CopyKnownEntries(*form);
  EXPECT_FALSE(copy->Exists("FOO"));
  EXPECT_FALSE(copy->Exists("ORBIT.Extra"));
  // An operation missing from the source stays missing in the copy; it is not filled in from a
  // default.
  EXPECT_FALSE(copy->Exists("ZOOM"));
  EXPECT_EQ(copy->GetStringByPath("ORBIT.MODS"), "Alt");
  // 28 operations less the removed ZOOM; the unknown entry is not counted because it was not
  // copied.
  EXPECT_EQ(copy->GetTable().Size(), 27u);
}

}  // namespace
