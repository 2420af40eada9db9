// The text and table forms of the bindings.
#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string_view>
#include <utility>

#include <wx/accel.h>
#include <wx/log.h>
#include <wx/wxcrt.h>

#include "shell/CMouseBindingTable.h"

namespace {

using NTZR::CVal;

// The characters pass through unsigned char because std::tolower is undefined for negative values,
// which the bytes of non-ASCII UTF-8 text can be where char is signed.
std::string ToLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Finds the word anywhere, even inside a longer one. The readers below depend on this: "dlmb"
// contains "lmb", so one word sets both the double click and the button.
bool Contains(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

// The search resumes where the text closed up, not after it, so repeats standing side by side are
// all found. The word must not be empty, or the loop would not end.
void RemoveAll(std::string& text, std::string_view word) {
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
    text.erase(at, word.size());
  }
}

// The words of a binding text that are not its key, in the order they are
// removed: the double-click words before the buttons they contain.
constexpr std::array<std::string_view, 23> kNonKeyWords = {
    "dlmb",         "dmmb",      "drmb",  "lmb",           "mmb",       "rmb",
    "dclick",       "alt",       "shift", "ctrl",          "select",    "transform",
    "rotate",       "translate", "scale", "density_paint", "pin_paint", "optimize_paint",
    "unfold_paint", "spread",    "pinch", "drag",          "protect"};

// The tool words; the first one a text contains decides.
constexpr std::array<std::pair<std::string_view, int>, 13> kToolWords = {{{"select", 1},
                                                                          {"rotate", 3},
                                                                          {"translate", 2},
                                                                          {"scale", 4},
                                                                          {"density_paint", 5},
                                                                          {"pin_paint", 8},
                                                                          {"optimize_paint", 6},
                                                                          {"unfold_paint", 9},
                                                                          {"spread", 10},
                                                                          {"pinch", 11},
                                                                          {"drag", 12},
                                                                          {"protect", 7},
                                                                          {"transform", 13}}};

// The key of an accelerator text without modifiers ("S", "SPACE", "F5");
// 0 when the toolkit cannot read it.
int ReadKeyName(const std::string& name) {
  // Usual for texts such as "alt-lmb", where nothing is left once the known words are removed.
  if (name.empty()) return 0;
  // The toolkit's parser reports unknown names on the debug log; here they
  // are ordinary input.
  wxLogNull quiet;
  wxAcceleratorEntry entry;
  if (!entry.FromString(wxString::FromUTF8(name).Upper())) return 0;
  const int key = entry.GetKeyCode();
  // Letters are folded to their capital code, so that a key read from text compares equal however
  // the toolkit returns it: 's' is 115, and 115 - 97 + 65 gives 83, 'S'.
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// The codes of the keys the toolkit names, read back from the names it
// accepts: the toolkit refuses (with an assertion) to name a code it does
// not know, and key codes may come from outside (a configuration file).
const std::set<int>& GetNamedKeyCodes() {
  // Built on the first call and kept, so the toolkit's parser runs over the names only once.
  static const std::set<int> codes = [] {
    static constexpr const char* kNames[] = {
        "BACK",      "TAB",          "RETURN",        "ENTER",        "ESCAPE",      "ESC",
        "SPACE",     "DELETE",       "DEL",           "INSERT",       "INS",         "START",
        "LBUTTON",   "RBUTTON",      "CANCEL",        "MBUTTON",      "CLEAR",       "MENU",
        "PAUSE",     "CAPITAL",      "END",           "HOME",         "LEFT",        "UP",
        "RIGHT",     "DOWN",         "SELECT",        "PRINT",        "EXECUTE",     "SNAPSHOT",
        "HELP",      "NUMPAD0",      "MULTIPLY",      "ADD",          "SEPARATOR",   "SUBTRACT",
        "DECIMAL",   "DIVIDE",       "NUM_LOCK",      "SCROLL_LOCK",  "PAGEUP",      "PAGEDOWN",
        "PGUP",      "PGDN",         "KP_SPACE",      "KP_TAB",       "KP_ENTER",    "KP_HOME",
        "KP_LEFT",   "KP_UP",        "KP_RIGHT",      "KP_DOWN",      "KP_PRIOR",    "KP_PAGEUP",
        "KP_NEXT",   "KP_PAGEDOWN",  "KP_END",        "KP_BEGIN",     "KP_INSERT",   "KP_DELETE",
        "KP_EQUAL",  "KP_MULTIPLY",  "KP_ADD",        "KP_SEPARATOR", "KP_SUBTRACT", "KP_DECIMAL",
        "KP_DIVIDE", "WINDOWS_LEFT", "WINDOWS_RIGHT", "WINDOWS_MENU", "COMMAND",     "BACKSPACE",
        "PAGE UP",   "PAGE DOWN",    "NUM LOCK",      "SCROLL LOCK"};
    std::set<int> named;
    for (const char* name : kNames) {
      wxLogNull quiet;
      wxAcceleratorEntry entry;
      // A name this toolkit build cannot read is skipped. So is one it reads as carrying a
      // modifier, because only codes of plain keys belong in the set.
      if (entry.FromString(name) && entry.GetFlags() == wxACCEL_NORMAL) {
        named.insert(entry.GetKeyCode());
      }
    }
    return named;
  }();
  return codes;
}

// Must accept only codes the toolkit can write, since WriteKeyName relies on it. Function, numpad
// and special keys are runs of consecutive codes and are tested as ranges, before the set is
// searched.
bool HasKeyName(int key) {
  if (key >= WXK_F1 && key <= WXK_F24) return true;
  if (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9) return true;
  if (key >= WXK_SPECIAL1 && key <= WXK_SPECIAL20) return true;
  if (GetNamedKeyCodes().count(key) != 0) return true;
  // The toolkit writes any other printable code as its character.
  return key > 0 && key <= 0x10FFFF && wxIsprint(static_cast<wxChar>(key));
}

// The accelerator name of a key alone, upper case; empty for 0 and for a
// code without a name.
std::string WriteKeyName(int key) {
  // The test keeps unknown codes away from the toolkit's assertion; they come out as an empty text
  // instead.
  if (key == 0 || !HasKeyName(key)) return {};
  // The raw form is not translated, so the names stay the same in every interface language and
  // ReadKeyName can read them back.
  return wxAcceleratorEntry(wxACCEL_NORMAL, key).ToRawString().Upper().utf8_string();
}

// A null reference counts as TYPE_NONE, so RequireType reports it as a wrong type and does not
// dereference it.
std::int32_t TypeOf(const NTZR::CRef& value) { return value ? value->GetType() : CVal::TYPE_NONE; }

// The entry of a table under exactly this key (no path), or null.
const NTZR::CRef* FindEntry(const CVal& table, std::string_view key) {
  // A negative index means the key is absent. The pointer returned leads into the table itself, so
  // use it before the table is changed.
  const int index = table.GetTable().Find(key);
  return index < 0 ? nullptr : &table.GetTable().At(static_cast<std::size_t>(index));
}

void RequireType(const NTZR::CRef& value, std::int32_t type, const std::string& name) {
  if (TypeOf(value) != type) throw CVal::CExBadType(name, type, TypeOf(value));
}

// Shared by ToTable, CheckTableTypes, FromTable and CopyKnownEntries. These keys are part of the
// stored form, so a changed one no longer finds the entries of older tables.
constexpr const char* kMouseKey = "MB";
constexpr const char* kModifiersKey = "MODS";
constexpr const char* kKeyCodeKey = "KEYCODE";

}  // namespace

// All four fields are assigned, so a word that is missing clears its flag. "DLMB" gives lmb and
// dclick true, mmb and rmb false.
void CMouseBindingTable::ReadMouseWords(const std::string& text, SMouseBinding& binding) {
  const std::string lower = ToLower(text);
  binding.lmb = Contains(lower, "lmb");
  binding.mmb = Contains(lower, "mmb");
  binding.rmb = Contains(lower, "rmb");
  binding.dclick = Contains(lower, "dlmb") || Contains(lower, "dmmb") || Contains(lower, "drmb") ||
                   Contains(lower, "dclick");
}

// Missing words clear their flags here too: "Alt-Ctrl" sets alt and ctrl and turns shift off.
void CMouseBindingTable::ReadModifierWords(const std::string& text, SMouseBinding& binding) {
  const std::string lower = ToLower(text);
  binding.alt = Contains(lower, "alt");
  binding.shift = Contains(lower, "shift");
  binding.ctrl = Contains(lower, "ctrl");
}

// The key is what remains once all known words are gone. "mmb-ctrl-SPACE" first sets mmb and ctrl,
// then shrinks to "--space" and to "space", which ReadKeyName turns into the space key.
SMouseBinding CMouseBindingTable::ParseBinding(const std::string& text) {
  SMouseBinding binding;
  // A minus key can only be written alone: elsewhere "-" separates.
  if (text == "-") {
    binding.key = '-';
    return binding;
  }
  ReadMouseWords(text, binding);
  ReadModifierWords(text, binding);
  std::string rest = ToLower(text);
  // Words go before the dashes. In "d-lmb" this leaves "d-" and so the key D; with the dashes
  // removed first the text would be "dlmb", a double click without a key.
  for (std::string_view word : kNonKeyWords) RemoveAll(rest, word);
  RemoveAll(rest, "-");
  binding.key = ReadKeyName(rest);
  const std::string lower = ToLower(text);
  // Searches the complete text, as the tool words have been cut out of rest by now. Without a tool
  // word the tool stays 0, any.
  for (const auto& [word, tool] : kToolWords) {
    if (Contains(lower, word)) {
      binding.tool = tool;
      break;
    }
  }
  return binding;
}

// The order of items is fixed, so equal bindings give equal texts: a double click with the left
// button, Ctrl and Shift gives "DLMB-Shift-Ctrl" however the binding was written.
std::string CMouseBindingTable::ToText(const SMouseBinding& binding, unsigned parts) {
  std::vector<std::string> items;
  // A double click is written glued to the item after it ("DLMB").
  bool doubleClickPending = false;
  const auto add = [&](std::string item) {
    if (doubleClickPending) item = "D" + item;
    // Cleared after the first item, so two buttons with a double click read "DLMB-MMB" with a
    // single D.
    doubleClickPending = false;
    items.push_back(std::move(item));
  };
  if ((parts & PART_MOUSE) != 0) {
    // Set only when the mouse part is asked for, so a text of modifiers or key alone carries no D.
    doubleClickPending = binding.dclick;
    if (binding.lmb) add("LMB");
    if (binding.mmb) add("MMB");
    if (binding.rmb) add("RMB");
  }
  if ((parts & PART_MODIFIERS) != 0) {
    if (binding.alt) add("Alt");
    if (binding.shift) add("Shift");
    if (binding.ctrl) add("Ctrl");
  }
  if ((parts & PART_KEY) != 0) {
    std::string key = WriteKeyName(binding.key);
    // Key 0 and codes without a name add no item, which avoids a dash with nothing after it.
    if (!key.empty()) add(std::move(key));
  }
  // No item followed to take the D, so it stands as an item of its own.
  if (doubleClickPending) items.emplace_back("D");
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += "-";
    text += item;
  }
  return text;
}

// Tool and enabled are not written, in step with FromTable, which leaves them alone.
NTZR::CRef CMouseBindingTable::ToTable() const {
  NTZR::CRef table = NTZR::NewValOfType(CVal::TYPE_TABLE);
  for (unsigned operation = 0; operation < OPERATION_CONFIGURABLENUMBER; ++operation) {
    const SMouseBinding& binding = m_bindings[operation];
    NTZR::CRef entry = NTZR::NewValOfType(CVal::TYPE_TABLE);
    entry->Add(kMouseKey, NTZR::NewVal(ToText(binding, PART_MOUSE)));
    entry->Add(kModifiersKey, NTZR::NewVal(ToText(binding, PART_MODIFIERS)));
    // Stored as a number and not as a name, so that codes for which WriteKeyName has no name are
    // kept as well.
    entry->Add(kKeyCodeKey, NTZR::NewVal(binding.key));
    table->Add(GetOperationName(operation), entry);
  }
  return table;
}

void CMouseBindingTable::CheckTableTypes(const NTZR::CVal& table, const std::string& name) {
  if (table.GetType() != CVal::TYPE_TABLE) {
    throw CVal::CExBadType(name, CVal::TYPE_TABLE, table.GetType());
  }
  // Only the names of the configurable operations are looked up, so entries under other names pass
  // unexamined, whatever their type.
  for (unsigned operation = 0; operation < OPERATION_CONFIGURABLENUMBER; ++operation) {
    const std::string& operationName = GetOperationName(operation);
    const NTZR::CRef* entry = FindEntry(table, operationName);
    if (entry == nullptr) continue;
    // Has to come before the fields are looked up, because FindEntry below treats the entry as a
    // table.
    RequireType(*entry, CVal::TYPE_TABLE, operationName);
    for (const auto& [key, type] :
         {std::pair{kMouseKey, CVal::TYPE_STRING}, std::pair{kModifiersKey, CVal::TYPE_STRING},
          std::pair{kKeyCodeKey, CVal::TYPE_INT}}) {
      const NTZR::CRef* field = FindEntry(**entry, key);
      // The error carries the field's key alone, not the operation it was found in.
      if (field != nullptr) RequireType(*field, type, key);
    }
  }
}

void CMouseBindingTable::FromTable(const NTZR::CVal& table) {
  // Checked whole first, so that a bad entry cannot leave half the
  // bindings read.
  CheckTableTypes(table, "?");
  for (unsigned operation = 0; operation < OPERATION_CONFIGURABLENUMBER; ++operation) {
    const NTZR::CRef* entry = FindEntry(table, GetOperationName(operation));
    if (entry == nullptr) continue;
    // A reference to the live binding, so each field takes effect as it is read and those not
    // reached keep their value.
    SMouseBinding& binding = m_bindings[operation];
    // The fields are read in order; a missing one ends this operation.
    const NTZR::CRef* mouse = FindEntry(**entry, kMouseKey);
    // An entry that holds only "KEYCODE" therefore changes nothing: the missing "MB" ends it
    // before the key is read.
    if (mouse == nullptr) continue;
    ReadMouseWords((*mouse)->GetString(), binding);
    const NTZR::CRef* modifiers = FindEntry(**entry, kModifiersKey);
    if (modifiers == nullptr) continue;
    ReadModifierWords((*modifiers)->GetString(), binding);
    const NTZR::CRef* keyCode = FindEntry(**entry, kKeyCodeKey);
    if (keyCode == nullptr) continue;
    // Taken as it is, without asking whether the key has a name; WriteKeyName copes with codes
    // that have none.
    binding.key = (*keyCode)->GetInt();
  }
}

// Operations and fields that are missing stay missing in the copy, so FromTable does the same with
// the copy as with the original.
NTZR::CRef CMouseBindingTable::CopyKnownEntries(const NTZR::CVal& table) {
  NTZR::CRef copy = NTZR::NewValOfType(CVal::TYPE_TABLE);
  for (unsigned operation = 0; operation < OPERATION_CONFIGURABLENUMBER; ++operation) {
    const std::string& operationName = GetOperationName(operation);
    const NTZR::CRef* entry = FindEntry(table, operationName);
    if (entry == nullptr) continue;
    NTZR::CRef fields = NTZR::NewValOfType(CVal::TYPE_TABLE);
    for (const char* key : {kMouseKey, kModifiersKey, kKeyCodeKey}) {
      const NTZR::CRef* field = FindEntry(**entry, key);
      // Cloned, so the copy does not share its field values with the outside table.
      if (field != nullptr) fields->Add(key, NTZR::CRef((*field)->Clone()));
    }
    // Added even when none of the three fields was found; the operation then has an empty table,
    // which FromTable passes over.
    copy->Add(operationName, fields);
  }
  return copy;
}
