#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"
#include "value/cref.h"
#include "value/cval.h"

class CApp;
class CTZRStaticBoxSizer;
class wxButton;
class wxCloseEvent;
class wxGrid;
class wxGridEvent;
class wxKeyEvent;
class wxMouseEvent;
class wxShowEvent;
class wxStaticText;

// The keyboard and mouse customiser (feature 293, window "Keyboard and Mouse
// Customizer Dialog"): the user picks the mouse preset, edits the custom
// bindings by clicking their buttons with the wanted chord, assigns hotkeys
// (typed in the grid, or composed and then given to a button of the
// application by clicking it), exports and imports ".kbd" files, and saves
// or discards the whole edit.
//
// Every lasting change is a set command on the preferences; the live
// bindings, the list and the grid follow when the worker's answer arrives
// (OnDataChanged). Hotkeys change at once, on the features.
//
// The table forms are static: start-up and the preferences use them
// without any customiser window. Configuration table (".kbd" files, the
// snapshot):
//   "MousePresetMode" (int: 0 to 10 a built-in preset, 11 the custom one),
//   "MousePreset" (the custom bindings, CMouseBindingTable::ToTable form),
//   "Hotkeys" (the assigned-only hotkey table).
//
// GUI thread only.
class CFeatureKeyboardMouseCustomizer : public CFeature {
 public:
  static constexpr int kFeatureId = TZRID_CUSTOM_KEYBOARD_MOUSE_CUSTOMIZER_UI;
  // The preset index of the custom preset.
  static constexpr int kCustomPreset = 11;

  // Registers the child commands; with a parent, builds the window at once
  // (hidden: its show binder shows it).
  CFeatureKeyboardMouseCustomizer(wxWindow* parent, int windowId);
  ~CFeatureKeyboardMouseCustomizer() override;

  // ---- Table forms -------------------------------------------------------------

  // One string entry per feature of kind button, toggle or radio below the
  // root, in ascending id order (one feature per id), keyed by identifier;
  // with assignedOnly, only those with a hotkey.
  static NTZR::CRef GetHotkeysTable(const CFeature& root, bool assignedOnly);
  // Every feature of the application loses its hotkey, then each entry whose
  // key is a feature's identifier gives it that hotkey; other keys, and
  // texts the toolkit cannot read as a key, are ignored with one warning
  // line each. A value that is not a table of strings throws the value tree's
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

  // ---- Feature ------------------------------------------------------------------

  // The frame with its panels, the preset choice, the binding list, the
  // import box, the instructions and the hotkey grid; hidden.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The live bindings follow the preferences (the import box shows only for
  // the custom preset); then the list and the grid are refreshed.
  void OnDataChanged(NTZR::CRef changes) override;
  // The window's buttons and the child commands (see the .cpp).
  void OnCommandEvent(wxCommandEvent& event) override;

  // ---- Hotkeys ------------------------------------------------------------------

  // The label's step 1 (empty text) or step 2 (a composed key) instruction.
  void ShowAssignInstructions(const wxString& hotkey);
  // The held keyboard key: the key code of a press, 0 for Shift, Alt and
  // Control and on a release.
  void TrackKeyEvent(wxKeyEvent& event);
  // Gives the hotkey to every feature with the id. False for an empty text,
  // a key a mouse binding uses (refused with a box) or an unknown id; true
  // otherwise, also when the user kept another feature's key for it.
  bool ResolveHotkeyConflict(int id, const wxString& hotkey);
  // Every feature with the id loses its hotkey; false when there is none.
  bool UnassignHotkey(int id);

  // ---- Window handlers (public: the tests drive the window through them) ------

  // Presses on a binding button rebind its operation in the custom preset;
  // entering and leaving highlight the row.
  void OnBindingButtonMouse(wxMouseEvent& event);
  // Left or right click on a row selects it; the right click offers
  // "Unassign Hotkey".
  void OnGridCellClick(wxGridEvent& event);
  // The typed hotkey goes to the selected row's feature.
  void OnGridKeyDown(wxKeyEvent& event);
  // Discards the edit: the snapshot of the last show comes back.
  void OnClose(wxCloseEvent& event);
  // Takes the snapshot and tells the hotkey routing.
  void OnShow(wxShowEvent& event);

  void RefreshMouseList();
  void RefreshHotkeyGrid();

  // ---- Window parts, for the tests ----------------------------------------------

  wxWindow* GetWindow() const { return m_window; }
  wxGrid* GetGrid() const { return m_grid; }
  wxStaticText* GetInstructionLabel() const { return m_instructions; }
  CTZRStaticBoxSizer* GetImportBox() const { return m_importBox; }
  // The button of the operation's row: column 0 names it, column 1 shows its
  // binding. Null before the first refresh and for the paint operations.
  wxButton* GetBindingButton(unsigned operation, int column) const;
  int GetSelectedRow() const { return m_selectedRow; }

 private:
  bool IsCustomPreset() const;
  // The features the grid lists: buttons, toggles and radios, by id or by
  // hotkey (then those without one).
  std::vector<CFeature*> ListGridFeatures(bool sortedByHotkey) const;
  // The id in the selected row's hidden column; false when there is none.
  bool ReadSelectedRowId(int& id) const;
  void AssignHotkey(CFeature& target, const wxString& hotkey);
  // Rebinds the operation from the press: false when its chord is some
  // feature's hotkey (the binding then stays as it was).
  bool RebindFromPress(unsigned operation, const wxMouseEvent& event);
  void SetPreference(const std::string& path, const NTZR::CRef& value);
  void SetCustomPresetFromBindings();
  // The file commands; false when the user chose no file.
  bool ExportToFile();
  bool ImportFromFile();
  void ApplySnapshotHotkeys();
  void ShowImportBox(bool show);
  void MakeBindingRow(unsigned operation);
  void ColourRow(unsigned operation, int lightness);

  NTZR::CRef m_snapshot;
  // The rows of the binding list by operation: the name and binding buttons.
  std::vector<std::vector<wxButton*>> m_rows;
  wxWindow* m_window = nullptr;
  CTZRStaticBoxSizer* m_listBox = nullptr;
  CTZRStaticBoxSizer* m_importBox = nullptr;
  wxGrid* m_grid = nullptr;
  wxStaticText* m_instructions = nullptr;
  int m_selectedRow = -1;
  int m_heldKey = 0;
};
