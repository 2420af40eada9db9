// The presets, the live bindings, the lookups and the guards.
#include "shell/CMouseBindingTable.h"

#include <array>
#include <utility>

#include <wx/defs.h>

#include "feature/CAppHost.h"
#include "feature/CTZRGLMouseEvent.h"
#include "value/cex.h"

namespace {

using Operation = CMouseBindingTable::OPERATIONS;

// Features below the shell name these operations by number.
static_assert(NMouseOperation::SELECT == CMouseBindingTable::OPERATION_SELECT);
static_assert(NMouseOperation::ADD_SELECT == CMouseBindingTable::OPERATION_ADD_SELECT);
static_assert(NMouseOperation::DESELECT == CMouseBindingTable::OPERATION_DESELECT);
static_assert(NMouseOperation::SELECT_TRANSLATE == CMouseBindingTable::OPERATION_SELECT_TRANSLATE);
static_assert(NMouseOperation::SELECT_ROTATE == CMouseBindingTable::OPERATION_SELECT_ROTATE);
static_assert(NMouseOperation::SELECT_SCALE == CMouseBindingTable::OPERATION_SELECT_SCALE);
static_assert(NMouseOperation::ADD_SELECT_TRANSLATE ==
              CMouseBindingTable::OPERATION_ADD_SELECT_TRANSLATE);
static_assert(NMouseOperation::ADD_SELECT_ROTATE ==
              CMouseBindingTable::OPERATION_ADD_SELECT_ROTATE);
static_assert(NMouseOperation::ADD_SELECT_SCALE == CMouseBindingTable::OPERATION_ADD_SELECT_SCALE);

// The seven bindings that differ between presets, in the order ORBIT, ZOOM,
// PAN, SELECT, ADD_SELECT, DESELECT, ADD_SELECT_SHORT_PATH.
struct SPresetRow {
  // Index into m_presets. The rows are not sorted (3 stands before 2, 7 before 6), so the number
  // must be kept here and not taken from the row's position.
  int preset;
  // Position i belongs to kPerPresetOperations[i]; BuildPresets pairs the two arrays by index
  // alone, so a swapped text silently binds the wrong operation.
  std::array<const char*, 7> texts;
};

// Must keep the order of SPresetRow::texts. ADD_SELECT, DESELECT and ADD_SELECT_SHORT_PATH also
// fill further bindings when they are stored, see StorePresetBinding.
constexpr std::array<Operation, 7> kPerPresetOperations = {
    CMouseBindingTable::OPERATION_ORBIT,
    CMouseBindingTable::OPERATION_ZOOM,
    CMouseBindingTable::OPERATION_PAN,
    CMouseBindingTable::OPERATION_SELECT,
    CMouseBindingTable::OPERATION_ADD_SELECT,
    CMouseBindingTable::OPERATION_DESELECT,
    CMouseBindingTable::OPERATION_ADD_SELECT_SHORT_PATH};

// In the order the presets are filled.
const std::array<SPresetRow, CMouseBindingTable::PRESET_COUNT> kPresetRows = {{
    {0, {"alt-lmb", "alt-rmb", "alt-mmb", "lmb", "ctrl-lmb", "ctrl-shift-lmb", "shift-lmb"}},
    {1, {"lmb-S", "rmb-S", "mmb-S", "lmb", "shift-lmb", "ctrl-lmb", "alt-lmb"}},
    {3, {"mmb-alt", "mmb-ctrl-alt", "mmb", "lmb", "ctrl-lmb", "alt-lmb", "shift-lmb"}},
    {2, {"alt-lmb", "alt-rmb", "alt-mmb", "lmb", "shift-lmb", "ctrl-lmb", "ctrl-shift-lmb"}},
    {4, {"rmb-S", "mmb-S", "lmb-S", "lmb", "shift-lmb", "ctrl-shift-lmb", "alt-lmb"}},
    {5, {"rmb", "ctrl-rmb", "shift-rmb", "lmb", "shift-lmb", "ctrl-lmb", "alt-lmb"}},
    {7, {"mmb", "ctrl-mmb", "shift-mmb", "rmb", "shift-rmb", "ctrl-rmb", "alt-rmb"}},
    {6, {"alt-lmb", "alt-rmb", "alt-mmb", "lmb", "shift-lmb", "ctrl-lmb", "ctrl-shift-lmb"}},
    {8, {"rmb", "ctrl-rmb", "alt-rmb", "lmb", "ctrl-lmb", "ctrl-shift-lmb", "shift-lmb"}},
    {9,
     {"alt-lmb", "ctrl-alt-lmb", "alt-shift-lmb", "lmb", "shift-rmb", "ctrl-rmb",
      "shift-ctrl-lmb"}},
    {10, {"rmb", "shift-rmb", "ctrl-rmb", "lmb", "ctrl-lmb", "ctrl-shift-lmb", "shift-lmb"}},
}};

// C4D moves with the left button and adds with Shift.
constexpr int kPresetC4D = 6;

// The key codes of the modifier keys themselves, which never count as a
// held key.
bool IsModifierKeyCode(int keyCode) {
  // The modifiers already have their own flags in a binding. MakeBindingFromEvent uses this to
  // report key 0 for them, otherwise "ctrl-lmb", bound with key 0, would fail to match while Ctrl
  // is the key held.
  return keyCode == WXK_SHIFT || keyCode == WXK_ALT || keyCode == WXK_CONTROL;
}

// Leaves out key, tool and enabled on purpose: IsDuplicate wants the tool equal, while Matches
// treats tool 0 as a wildcard, so each caller adds its own test.
bool HasSameChord(const SMouseBinding& a, const SMouseBinding& b) {
  return a.alt == b.alt && a.ctrl == b.ctrl && a.lmb == b.lmb && a.mmb == b.mmb && a.rmb == b.rmb &&
         a.shift == b.shift && a.dclick == b.dclick;
}

// Operations are unsigned, so the upper bound is the whole check; a negative number converted to
// unsigned becomes huge and is refused too. The count is a parameter because GetOperationName
// accepts one value more than the others.
void CheckOperation(unsigned operation, unsigned count, const char* function) {
  if (operation >= count) {
    throw NTZR::CEx(std::string(function) + ": no operation " + std::to_string(operation));
  }
}

}  // namespace

// Reads the state at the moment of the event, so every button that is down counts, whichever one
// caused the event.
void SMouseBinding::SetFromMouseState(const wxMouseEvent& event, int keyCode) {
  alt = event.AltDown();
  ctrl = event.ControlDown();
  shift = event.ShiftDown();
  lmb = event.LeftIsDown();
  mmb = event.MiddleIsDown();
  rmb = event.RightIsDown();
  key = keyCode;
  // Overwritten and not kept, so a record that is reused does not carry over an earlier double
  // click.
  dclick = false;
}

// Both vectors get their full size first, because StorePresetBinding writes by index without a
// check. Operations 28, 29 and 31 are filled by no preset and so stay disabled.
CMouseBindingTable::CMouseBindingTable()
    : m_bindings(OPERATION_NUMBER),
      m_presets(PRESET_COUNT, std::vector<SMouseBinding>(OPERATION_NUMBER)) {
  // Must come before SelectPreset, which copies the filled row; the other way round the live
  // bindings would all be disabled.
  BuildPresets();
  SelectPreset(0);
}

// Fills each preset in two steps: the bindings built from a modifier and three button letters,
// then the seven texts of its row. The two steps write different operations, so neither overwrites
// the other.
void CMouseBindingTable::BuildPresets() {
  for (const SPresetRow& row : kPresetRows) {
    if (row.preset == kPresetC4D) {
      // Translate is on the left button, scale on the middle, rotate on the right, and adding uses
      // Shift: "lmb-shift-SPACE" for ADD_SELECT_TRANSLATE.
      SetCommonPresetBindings(row.preset, "shift", "lmr");
    } else {
      // Here translate is on the middle button, scale on the left and rotate on the right.
      SetCommonPresetBindings(row.preset, "ctrl", "mlr");
    }
    for (std::size_t i = 0; i < kPerPresetOperations.size(); ++i) {
      SetPresetBinding(row.texts[i], kPerPresetOperations[i], row.preset);
    }
  }
}

// The letters are read by position, so buttonLetters needs at least three of them, for translate,
// scale and rotate in that order. That differs from the enum, where rotate comes before scale.
void CMouseBindingTable::SetCommonPresetBindings(int preset, const std::string& addModifier,
                                                 const std::string& buttonLetters) {
  SetPresetBinding("", OPERATION_IDLE, preset);
  struct SButtonGroup {
    Operation select, addSelect, island;
  };
  // The translate, scale and rotate buttons, in the order of the letters.
  const std::array<SButtonGroup, 3> groups = {{
      {OPERATION_SELECT_TRANSLATE, OPERATION_ADD_SELECT_TRANSLATE, OPERATION_TRANSLATE_ISLAND},
      {OPERATION_SELECT_SCALE, OPERATION_ADD_SELECT_SCALE, OPERATION_SCALE_ISLAND},
      {OPERATION_SELECT_ROTATE, OPERATION_ADD_SELECT_ROTATE, OPERATION_ROTATE_ISLAND},
  }};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // For "mlr" and i = 0 this gives "mmb-", and the three texts below become "mmb-SPACE",
    // "mmb-ctrl-SPACE" and "mmb-D".
    const std::string button = buttonLetters.substr(i, 1) + "mb-";
    SetPresetBinding(button + "SPACE", groups[i].select, preset);
    SetPresetBinding(button + addModifier + "-SPACE", groups[i].addSelect, preset);
    SetPresetBinding(button + "D", groups[i].island, preset);
  }
  // The tool word in a text limits the binding to that tool mode, which is how eight operations
  // can share the plain left button. "dclick-lmb" has no tool word and so applies in any mode.
  const std::pair<const char*, Operation> tools[] = {
      {"dclick-lmb", OPERATION_SELECT_LOOP_PATH},
      {"density_paint-lmb", OPERATION_DENSITY_PAINT},
      {"optimize_paint-lmb", OPERATION_OPTIMIZE_PAINT},
      {"pin_paint-lmb", OPERATION_PIN_PAINT},
      {"unfold_paint-lmb", OPERATION_UNFOLD_PAINT},
      {"spread-lmb", OPERATION_SPREAD},
      {"pinch-lmb", OPERATION_PINCH},
      {"drag-lmb", OPERATION_DRAG},
      {"protect-lmb", OPERATION_PROTECT_PAINT},
  };
  for (const auto& [text, operation] : tools) SetPresetBinding(text, operation, preset);
}

// ParseBinding leaves enabled false, so the result only becomes usable through StorePresetBinding.
void CMouseBindingTable::SetPresetBinding(const std::string& text, unsigned operation, int preset) {
  StorePresetBinding(ParseBinding(text), operation, preset);
}

// Neither the operation nor the preset is checked here; both come from the constant tables above.
// The binding is taken by value so that it can be enabled before it is stored.
void CMouseBindingTable::StorePresetBinding(SMouseBinding binding, unsigned operation, int preset) {
  binding.enabled = true;
  std::vector<SMouseBinding>& row = m_presets[static_cast<std::size_t>(preset)];
  row[operation] = binding;
  // The path variants reuse the chord with a double click. In preset 0 "ctrl-lmb" for ADD_SELECT
  // also gives ADD_SELECT_LOOP_PATH as Ctrl, left button and double click, so changing one preset
  // text changes both.
  if (operation == OPERATION_ADD_SELECT || operation == OPERATION_DESELECT) {
    SMouseBinding path = binding;
    path.dclick = true;
    path.tool = 0;
    row[operation == OPERATION_ADD_SELECT ? OPERATION_ADD_SELECT_LOOP_PATH
                                          : OPERATION_DESELECT_PATH] = path;
  } else if (operation == OPERATION_ADD_SELECT_SHORT_PATH) {
    // The preview follows the pointer with the modifiers alone.
    SMouseBinding preview = binding;
    // With the press taken out, "shift-lmb" in preset 0 becomes Shift alone, and "alt-rmb" in
    // preset 7 becomes Alt alone.
    preview.lmb = false;
    preview.rmb = false;
    // Without a button the chord is easy to hit by accident, so it is tied to tool mode 1, Select.
    preview.tool = 1;
    row[OPERATION_PREVIEW_SHORT_PATH] = preview;
  }
}

// The range test must precede the index below, since a negative preset cast to size_t would point
// far outside the vector.
void CMouseBindingTable::SelectPreset(int preset) {
  if (preset < 0 || preset >= PRESET_COUNT) {
    throw NTZR::CEx("CMouseBindingTable::SelectPreset: no built-in preset " +
                    std::to_string(preset));
  }
  // A copy, so edits made through GetBinding do not alter the preset, and selecting it again
  // discards them.
  m_bindings = m_presets[static_cast<std::size_t>(preset)];
}

// A custom table is laid over whatever bindings are live. That works from any preset, because all
// of them store the same tools and enabled flags for operations 0 to 27, the two things the table
// form leaves out.
void CMouseBindingTable::FollowPreferences(const NTZR::CVal& prefs) {
  const int mode = prefs.GetIntByPath("MousePresetMode");
  if (mode >= 0 && mode < PRESET_COUNT) {
    SelectPreset(mode);
  } else if (prefs.Exists("CustomMousePreset")) {
    FromTable(*prefs.Get("CustomMousePreset"));
  }
}

// The reference points into m_bindings, which the guards read on each call, so an edit takes
// effect with the next event. A later SelectPreset or FromTable overwrites it.
SMouseBinding& CMouseBindingTable::GetBinding(unsigned operation) {
  CheckOperation(operation, OPERATION_NUMBER, "CMouseBindingTable::GetBinding");
  return m_bindings[operation];
}

// A snapshot: later edits or preset changes do not reach it.
SMouseBinding CMouseBindingTable::CopyBinding(unsigned operation) const {
  CheckOperation(operation, OPERATION_NUMBER, "CMouseBindingTable::CopyBinding");
  return m_bindings[operation];
}

// The names must follow the enum order exactly. They are also the keys of the table form, so
// renaming one means that tables saved earlier no longer supply that operation.
const std::string& CMouseBindingTable::GetOperationName(unsigned operation) {
  static const std::array<std::string, OPERATION_NUMBER + 1> names = {
      "ORBIT",
      "ZOOM",
      "PAN",
      "DENSITY_PAINT",
      "OPTIMIZE_PAINT",
      "PIN_PAINT",
      "PROTECT_PAINT",
      "UNFOLD_PAINT",
      "SPREAD",
      "PINCH",
      "DRAG",
      "SELECT",
      "ADD_SELECT",
      "DESELECT",
      "ADD_SELECT_SHORT_PATH",
      "SELECT_LOOP_PATH",
      "ADD_SELECT_LOOP_PATH",
      "DESELECT_PATH",
      "SELECT_TRANSLATE",
      "SELECT_ROTATE",
      "SELECT_SCALE",
      "ADD_SELECT_TRANSLATE",
      "ADD_SELECT_ROTATE",
      "ADD_SELECT_SCALE",
      "TRANSLATE_ISLAND",
      "ROTATE_ISLAND",
      "SCALE_ISLAND",
      "PREVIEW_SHORT_PATH",
      "CONFIGURABLENUMBER",
      "PREVIEW_LOOP_PATH",
      "IDLE",
      "NONE",
      "NUMBER",
  };
  // One more than the other checks allow, so that OPERATION_NUMBER, which FindOperationByKey
  // returns for no hit, can be named too.
  CheckOperation(operation, OPERATION_NUMBER + 1, "CMouseBindingTable::GetOperationName");
  return names[operation];
}

// The tool must be equal here, wildcard or not. In preset 0 SELECT (any tool) and PIN_PAINT (tool
// 8) both use the plain left button, yet neither counts as a duplicate of the other.
bool CMouseBindingTable::IsDuplicate(unsigned operation) const {
  CheckOperation(operation, OPERATION_NUMBER, "CMouseBindingTable::IsDuplicate");
  const SMouseBinding& binding = m_bindings[operation];
  if (!binding.enabled) return false;
  for (unsigned other = 0; other < OPERATION_NUMBER; ++other) {
    const SMouseBinding& candidate = m_bindings[other];
    // An operation equals itself, so without the index test every enabled binding would be a
    // duplicate.
    if (other != operation && candidate.enabled && HasSameChord(binding, candidate) &&
        candidate.key == binding.key && candidate.tool == binding.tool) {
      return true;
    }
  }
  return false;
}

// Buttons, double click, tool and the enabled flag are ignored, and the lowest index wins. With
// preset 0 the text "D" fits all three island operations and returns OPERATION_TRANSLATE_ISLAND.
unsigned CMouseBindingTable::FindOperationByKey(const std::string& text) const {
  const SMouseBinding wanted = ParseBinding(text);
  for (unsigned operation = 0; operation < OPERATION_NUMBER; ++operation) {
    const SMouseBinding& binding = m_bindings[operation];
    if (binding.alt == wanted.alt && binding.ctrl == wanted.ctrl && binding.shift == wanted.shift &&
        binding.key == wanted.key) {
      return operation;
    }
  }
  return OPERATION_NUMBER;
}

// The list holds text and name in pairs, so its length is even and a caller steps through it by
// two.
std::vector<std::string> CMouseBindingTable::ListBindingsForTool(int tool) const {
  std::vector<std::string> list;
  for (unsigned operation = 0; operation < OPERATION_CONFIGURABLENUMBER; ++operation) {
    const SMouseBinding& binding = m_bindings[operation];
    // Tool 0 in a binding means any tool, so those are listed for every tool asked for. Asking for
    // tool 0 itself lists only them.
    if (!binding.enabled || (binding.tool != tool && binding.tool != 0)) continue;
    list.push_back(ToText(binding, PART_ALL));
    list.push_back(GetOperationName(operation));
  }
  return list;
}

// The press form sees just the button that went down, the held form all that are down: pressing
// the middle button while the left is held gives mmb alone in the first case, lmb and mmb in the
// second.
SMouseBinding CMouseBindingTable::MakeBindingFromEvent(const CTZRGLMouseEvent& event, bool enabled,
                                                       bool buttonsFromPress) {
  SMouseBinding binding;
  binding.dclick = event.LeftDClick() || event.MiddleDClick() || event.RightDClick();
  binding.alt = event.AltDown();
  binding.ctrl = event.ControlDown();
  binding.shift = event.ShiftDown();
  if (buttonsFromPress) {
    binding.lmb = event.LeftDown();
    binding.mmb = event.MiddleDown();
    binding.rmb = event.RightDown();
  } else {
    binding.lmb = event.LeftIsDown();
    binding.mmb = event.MiddleIsDown();
    binding.rmb = event.RightIsDown();
  }
  binding.tool = event.m_editMode.GetIntByPath("ToolMode");
  binding.enabled = enabled;
  binding.key = IsModifierKeyCode(event.m_keyCode) ? 0 : event.m_keyCode;
  return binding;
}

// Indexes without a check, as MakeListGuard has already refused bad operations.
bool CMouseBindingTable::Matches(unsigned operation, const CTZRGLMouseEvent& event,
                                 bool buttonsFromPress) const {
  const SMouseBinding& bound = m_bindings[operation];
  if (!bound.enabled) return false;
  const SMouseBinding made = MakeBindingFromEvent(event, true, buttonsFromPress);
  // The chord must be exact, not merely contained: with preset 0, Alt and the left button match
  // ORBIT but not SELECT. The key is exact too, so in preset 1 holding S turns SELECT's plain left
  // button into ORBIT.
  return bound.key == made.key && HasSameChord(bound, made) &&
         (bound.tool == 0 || made.tool == 0 || bound.tool == made.tool);
}

// Stops at the first hit. An empty list gives false, from which the any and none guards get their
// results for empty lists.
bool CMouseBindingTable::AnyMatches(const std::vector<unsigned>& operations,
                                    const CTZRGLMouseEvent& event, bool buttonsFromPress) const {
  for (unsigned operation : operations) {
    if (Matches(operation, event, buttonsFromPress)) return true;
  }
  return false;
}

CMouseBindingTable::Guard CMouseBindingTable::MakeListGuard(std::vector<unsigned> operations,
                                                            bool buttonsFromPress,
                                                            Precondition precondition,
                                                            bool matchWanted,
                                                            const char* function) const {
  // Checked when the guard is built, so a bad operation throws there and not later in the middle
  // of an event.
  for (unsigned operation : operations) CheckOperation(operation, OPERATION_NUMBER, function);
  // Captures the table and not the bindings, so a guard built once follows later preset changes
  // and edits. The list and the precondition are moved in and belong to the guard.
  return [this, operations = std::move(operations), buttonsFromPress,
          precondition = std::move(precondition), matchWanted](const CTZRGLMouseEvent& event) {
    // Tested before matchWanted is applied, so a failed precondition makes a no-match guard false
    // as well. The two kinds are therefore not opposites: for such an event both are false.
    if (precondition && !precondition(event.GetId())) return false;
    return AnyMatches(operations, event, buttonsFromPress) == matchWanted;
  };
}

CMouseBindingTable::Guard CMouseBindingTable::MakeMatchGuard(unsigned operation,
                                                             bool buttonsFromPress,
                                                             Precondition precondition) const {
  return MakeListGuard({operation}, buttonsFromPress, std::move(precondition), true,
                       "CMouseBindingTable::MakeMatchGuard");
}

CMouseBindingTable::Guard CMouseBindingTable::MakeNoMatchGuard(unsigned operation,
                                                               bool buttonsFromPress,
                                                               Precondition precondition) const {
  // Same list of one as the match guard, with the wanted result turned round.
  return MakeListGuard({operation}, buttonsFromPress, std::move(precondition), false,
                       "CMouseBindingTable::MakeNoMatchGuard");
}

CMouseBindingTable::Guard CMouseBindingTable::MakeAnyGuard(std::vector<unsigned> operations,
                                                           bool buttonsFromPress,
                                                           Precondition precondition) const {
  return MakeListGuard(std::move(operations), buttonsFromPress, std::move(precondition), true,
                       "CMouseBindingTable::MakeAnyGuard");
}

CMouseBindingTable::Guard CMouseBindingTable::MakeNoneGuard(std::vector<unsigned> operations,
                                                            bool buttonsFromPress,
                                                            Precondition precondition) const {
  // Holds only when every operation in the list fails to match; a single match makes it false.
  return MakeListGuard(std::move(operations), buttonsFromPress, std::move(precondition), false,
                       "CMouseBindingTable::MakeNoneGuard");
}
