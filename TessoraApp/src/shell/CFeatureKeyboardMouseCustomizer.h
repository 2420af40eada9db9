#pragma once

#include "value/cref.h"
#include "value/cval.h"

class CApp;
class CFeature;

// The table forms of the keyboard and mouse configuration: the hotkey table
// (feature identifier -> current hotkey text, for every button, toggle and
// radio), and the configuration table of ".kbd" files and of the
// customiser's snapshot:
//   "MousePresetMode" (int: 0 to 10 a built-in preset, 11 the custom one),
//   "MousePreset" (the custom bindings, CMouseBindingTable::ToTable form),
//   "Hotkeys" (the assigned-only hotkey table).
// Start-up and the preferences use the hotkey table without any customiser
// window, so these operations take the application and live in the shell.
//
// GUI thread. Preference changes go to the worker as set commands; the live
// bindings follow when its answer arrives.
class CFeatureKeyboardMouseCustomizer {
 public:
  // One string entry per feature of kind button, toggle or radio below the
  // root, in ascending id order (one feature per id), keyed by identifier;
  // with assignedOnly, only those with a hotkey.
  static NTZR::CRef GetHotkeysTable(const CFeature& root, bool assignedOnly);
  // Every feature of the application loses its hotkey, then each entry whose
  // key is a feature's identifier gives it that hotkey; other keys are
  // ignored. A value that is not a table of strings throws the value tree's
  // type error (NTZR::CVal::CExBadType) before anything changes.
  static void ApplyHotkeys(CApp& app, const NTZR::CVal& hotkeys);
  // {"MousePresetMode", "MousePreset", "Hotkeys"} from "Prefs.MousePresetMode",
  // "Prefs.CustomMousePreset" and the assigned-only hotkey table.
  static NTZR::CRef GetConfigTable(CApp& app);
  // Applies the entries the table has: the hotkeys at once, the custom preset
  // and the preset mode as preference changes collected into the pending
  // combination, which post sends to the worker. A value that is not a table
  // applies nothing. Every entry's type is checked first: a wrong one throws
  // NTZR::CVal::CExBadType and nothing is applied.
  static void ApplyConfigTable(CApp& app, const NTZR::CVal& config, bool post);
};
