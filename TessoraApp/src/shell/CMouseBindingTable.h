#pragma once

#include <functional>
#include <string>
#include <vector>

#include "value/cref.h"
#include "value/cval.h"

class CTZRGLMouseEvent;
class wxMouseEvent;

// One mouse binding: the chord of buttons and modifiers, an optional held
// keyboard key, an optional double click and the tool mode in which it
// applies. A default record is all zero and not enabled (never matches).
struct SMouseBinding {
  bool alt = false;
  bool ctrl = false;
  bool lmb = false;
  bool mmb = false;
  bool rmb = false;
  bool shift = false;
  // The gesture starts with a double click.
  bool dclick = false;
  // Tool mode of the edit mode (1 Select ... 12 Drag, 13 transform); 0 any.
  int tool = 0;
  // Assigned; a disabled binding never matches.
  bool enabled = false;
  // Toolkit key code of a keyboard key that must be held; 0 none.
  int key = 0;

  // Alt, Ctrl or Shift set.
  bool HasModifier() const { return alt || ctrl || shift; }
  // No modifier and no button set.
  bool IsEmpty() const { return !HasModifier() && !lmb && !mmb && !rmb; }
  // Modifiers and held buttons from the event, the given key, no double
  // click; tool and enabled stay.
  void SetFromMouseState(const wxMouseEvent& event, int keyCode);
};

// The live mouse bindings of every viewport operation and the eleven
// built-in presets they are chosen from; the text and table forms of a
// binding; and the guards with which the mouse state machines decide their
// transitions. The application owns the one table of the run (it is here,
// in the shell, because the application object holds it and the preferences
// keep its table form); the customiser edits the live bindings in place.
//
// Runs on the GUI thread; ToTable also under the command serialisation of
// the preferences' default builder. Guards keep a pointer to the table, so
// the table must outlive the machines that hold them.
class CMouseBindingTable {
 public:
  enum OPERATIONS : unsigned {
    OPERATION_ORBIT = 0,
    OPERATION_ZOOM,
    OPERATION_PAN,
    OPERATION_DENSITY_PAINT,
    OPERATION_OPTIMIZE_PAINT,
    OPERATION_PIN_PAINT,
    OPERATION_PROTECT_PAINT,
    OPERATION_UNFOLD_PAINT,
    OPERATION_SPREAD,
    OPERATION_PINCH,
    OPERATION_DRAG,
    OPERATION_SELECT,
    OPERATION_ADD_SELECT,
    OPERATION_DESELECT,
    OPERATION_ADD_SELECT_SHORT_PATH,
    OPERATION_SELECT_LOOP_PATH,
    OPERATION_ADD_SELECT_LOOP_PATH,
    OPERATION_DESELECT_PATH,
    OPERATION_SELECT_TRANSLATE,
    OPERATION_SELECT_ROTATE,
    OPERATION_SELECT_SCALE,
    OPERATION_ADD_SELECT_TRANSLATE,
    OPERATION_ADD_SELECT_ROTATE,
    OPERATION_ADD_SELECT_SCALE,
    OPERATION_TRANSLATE_ISLAND,
    OPERATION_ROTATE_ISLAND,
    OPERATION_SCALE_ISLAND,
    OPERATION_PREVIEW_SHORT_PATH,
    // The count of the configurable operations above.
    OPERATION_CONFIGURABLENUMBER,
    OPERATION_PREVIEW_LOOP_PATH,
    OPERATION_IDLE,
    OPERATION_NONE,
    // The count of bindings; as an operation, none.
    OPERATION_NUMBER,
  };

  static constexpr int PRESET_COUNT = 11;

  // Parts of a display text (ToText).
  static constexpr unsigned PART_MOUSE = 1;
  static constexpr unsigned PART_MODIFIERS = 2;
  static constexpr unsigned PART_KEY = 4;
  static constexpr unsigned PART_ALL = 7;

  using Guard = std::function<bool(const CTZRGLMouseEvent&)>;
  // A test of the event's id (the pick id a widget routed it for); an empty
  // one always passes.
  using Precondition = std::function<bool(int)>;

  // The presets filled, the live bindings a copy of preset 0.
  CMouseBindingTable();

  // The live bindings become a copy of preset 0 to 10; any other value
  // throws NTZR::CEx (the custom preset is read with FromTable instead).
  void SelectPreset(int preset);
  // The live bindings follow the preferences: "MousePresetMode" 0 to 10
  // selects that preset; any other value is the custom preset, read from
  // "CustomMousePreset" when the preferences hold it (else nothing changes).
  // The application's refresh and the customiser both do this after every
  // worker result. Throws as FromTable does.
  void FollowPreferences(const NTZR::CVal& prefs);
  // The live binding of operation 0 to 31, edited in place by the
  // customiser; throws NTZR::CEx for any other operation.
  SMouseBinding& GetBinding(unsigned operation);
  SMouseBinding CopyBinding(unsigned operation) const;
  // The name without "OPERATION_" of operation 0 to 32 ("ORBIT").
  static const std::string& GetOperationName(unsigned operation);
  static unsigned GetConfigurableCount() { return OPERATION_CONFIGURABLENUMBER; }

  // The display text of the parts asked for, items joined by "-": the mouse
  // part "LMB", "MMB", "RMB" with "D" glued in front of the next item for a
  // double click; the modifiers "Alt", "Shift", "Ctrl"; the key's accelerator
  // name, upper case ("S", "SPACE"). "DLMB-Ctrl", "MMB-Alt-Ctrl".
  static std::string ToText(const SMouseBinding& binding, unsigned parts);
  // Reads a binding text such as "mmb-ctrl-SPACE", "dclick-lmb" or
  // "optimize_paint-lmb" (case ignored): buttons, double click, modifiers,
  // key and tool; unknown words are ignored and an unreadable key gives key
  // 0. "-" alone is the minus key. Never throws; enabled stays false.
  static SMouseBinding ParseBinding(const std::string& text);
  // The buttons and double click named in a text (the "MB" of the table
  // form); the other fields stay.
  static void ReadMouseWords(const std::string& text, SMouseBinding& binding);
  // The modifiers named in a text (the "MODS" of the table form).
  static void ReadModifierWords(const std::string& text, SMouseBinding& binding);

  // The operation's binding is enabled and another enabled binding has the
  // same buttons, modifiers, double click, key and tool.
  bool IsDuplicate(unsigned operation) const;
  // The first operation 0 to 31 whose Alt, Ctrl, Shift and key equal those
  // of the text read as a binding (a hotkey text such as "Alt-Ctrl-F");
  // OPERATION_NUMBER when none.
  unsigned FindOperationByKey(const std::string& text) const;
  // For the enabled configurable operations of the tool or of any tool, in
  // index order: display text, operation name, display text, ...
  std::vector<std::string> ListBindingsForTool(int tool) const;

  // The configurable bindings (0 to 27) as a table keyed by operation name,
  // each {"MB" = mouse text, "MODS" = modifier text, "KEYCODE" = key}.
  NTZR::CRef ToTable() const;
  // Reads such a table into the live bindings; tools, enabled flags and
  // operations 28 to 31 stay. A missing operation, or a missing entry in
  // one, leaves the rest of that operation as it was. The whole table is
  // checked first (CheckTableTypes): a wrong type throws and changes nothing.
  void FromTable(const NTZR::CVal& table);
  // Throws NTZR::CVal::CExBadType named after the entry when the value (of
  // that name) is not a table, an operation's entry is not a table, "MB" or
  // "MODS" is not a string or "KEYCODE" is not an int. Missing entries pass.
  static void CheckTableTypes(const NTZR::CVal& table, const std::string& name);
  // A copy of a table form with only the entries it may hold: the
  // configurable operations' names, and "MB", "MODS", "KEYCODE" in each.
  // Unknown entries of outside tables are dropped this way. Expects a table
  // that passed CheckTableTypes.
  static NTZR::CRef CopyKnownEntries(const NTZR::CVal& table);

  // The binding of a viewport event: double click from the double-click
  // event types; modifiers held; buttons from the press event type when
  // buttonsFromPress, else those held; the tool mode of the event's edit
  // mode; the held key, 0 for Shift, Alt and Control themselves.
  static SMouseBinding MakeBindingFromEvent(const CTZRGLMouseEvent& event, bool enabled,
                                            bool buttonsFromPress);
  // Guards over the live bindings: a set precondition that fails the
  // event's id makes each of them false. Match: the operation
  // matches; no-match: it does not; any: one of the list matches (false for
  // an empty list); none: none of the list matches (true for an empty list).
  Guard MakeMatchGuard(unsigned operation, bool buttonsFromPress,
                       Precondition precondition = {}) const;
  Guard MakeNoMatchGuard(unsigned operation, bool buttonsFromPress,
                         Precondition precondition = {}) const;
  Guard MakeAnyGuard(std::vector<unsigned> operations, bool buttonsFromPress,
                     Precondition precondition = {}) const;
  Guard MakeNoneGuard(std::vector<unsigned> operations, bool buttonsFromPress,
                      Precondition precondition = {}) const;

 private:
  void BuildPresets();
  // The bindings every preset shares, with the add modifier ("ctrl") and
  // the translate, scale and rotate button letters ("mlr").
  void SetCommonPresetBindings(int preset, const std::string& addModifier,
                               const std::string& buttonLetters);
  void SetPresetBinding(const std::string& text, unsigned operation, int preset);
  // Stores the binding enabled, with the bindings derived from it.
  void StorePresetBinding(SMouseBinding binding, unsigned operation, int preset);
  // The event matches the operation's live binding: enabled, same key, same
  // buttons, modifiers and double click, and same tool unless either is 0.
  bool Matches(unsigned operation, const CTZRGLMouseEvent& event, bool buttonsFromPress) const;
  bool AnyMatches(const std::vector<unsigned>& operations, const CTZRGLMouseEvent& event,
                  bool buttonsFromPress) const;
  // A guard that holds when whether one of the operations matches is
  // matchWanted (and the precondition passes); the four makers are its
  // cases. function names the maker in the error for a bad operation.
  Guard MakeListGuard(std::vector<unsigned> operations, bool buttonsFromPress,
                      Precondition precondition, bool matchWanted, const char* function) const;

  std::vector<SMouseBinding> m_bindings;
  std::vector<std::vector<SMouseBinding>> m_presets;
};
