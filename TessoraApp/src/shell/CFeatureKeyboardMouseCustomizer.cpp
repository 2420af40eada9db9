/*
 * Edits mouse bindings and hotkeys in one window and handles both as one configuration table that
 * can be exported, imported and restored. OnShow takes that table as a snapshot and OnClose
 * applies it again, so closing undoes the edits, while Save stores the preferences and hides the
 * window without going through OnClose. A mouse edit changes the application's binding table first
 * and is then written to the custom preset preference; OnDataChanged makes the table follow the
 * preferences and redraws the lists. Hotkeys live on the features themselves, so the commands that
 * change them redraw the grid directly. Before a chord or hotkey typed by the user is accepted, it
 * is checked against the other kind.
 */
#include "shell/CFeatureKeyboardMouseCustomizer.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRButton.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRPanel.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "io/atomicfilewriter.h"
#include "platform/fileservice.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CColourTheme.h"
#include "shell/CFrame.h"
#include "shell/CMouseBindingTable.h"
#include "shell/CTaskDataTreeChange.h"
#include "value/cex.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using Table = CMouseBindingTable;

// The three keys of a configuration table. GetConfigTable writes them and ApplyConfigTable looks
// them up, so exported files depend on their spelling. The custom preset has another name in the
// preferences, "CustomMousePreset".
constexpr const char* kPresetModeKey = "MousePresetMode";
constexpr const char* kPresetKey = "MousePreset";
constexpr const char* kHotkeysKey = "Hotkeys";
// An exported configuration is a few kilobytes; a far larger file is none.
constexpr std::size_t kMaxConfigFileBytes = std::size_t{4} << 20;
// Setting this value to false hides the window; Save and OnClose both do so.
constexpr const char* kShownPath = "Vars.UI.Display.DialogKeyboardMouseCustomizerShown";
constexpr const char* kListAssignedPath = "Vars.DialogKeyboardMouseCustomizer.ListAssignedFeatures";
constexpr const char* kKeySortedPath = "Vars.DialogKeyboardMouseCustomizer.ShowKeySorted";

// Child commands.
// Plain buttons of the window: a built-in preset (616 + preset) or the saved
// custom one copied into the custom preset.
constexpr int kFirstPresetImport = 616;
// Ids 616 to 626 stand for presets 0 to 10. This one follows directly, so that one loop in BuildUI
// can make all twelve buttons.
constexpr int kSavedCustomImport = 627;

// This column has width 0 and carries the feature's id, so that a clicked row leads back to its
// feature whatever the sorting and filtering.
constexpr int kGridColumnId = 2;
// Red marks a binding that the table reports as a duplicate. Yellow marks a clash between a
// binding and a hotkey, in the mouse list and in the grid alike.
const wxColour kDuplicateColour(250, 0, 0);
const wxColour kHotkeyClashColour(250, 250, 0);

// Used for the hotkey table as well as the grid, so that both cover the same kinds of feature.
bool HasHotkeyKind(const CFeature& feature) {
  return feature.m_type == CFeature::TYPE_BUTTON || feature.m_type == CFeature::TYPE_TOGGLE ||
         feature.m_type == CFeature::TYPE_RADIO;
}

// A null reference counts as TYPE_NONE, so RequireType reports it as a wrong type instead of
// reading through it.
std::int32_t TypeOf(const CRef& value) { return value ? value->GetType() : CVal::TYPE_NONE; }

void RequireType(const CRef& value, std::int32_t type, const std::string& name) {
  if (TypeOf(value) != type) throw CVal::CExBadType(name, type, TypeOf(value));
}

// A hotkey table is a table of strings.
void CheckHotkeysTypes(const CVal& hotkeys) {
  // Throws at the first wrong entry. Callers run this before they change anything and may then use
  // GetString on each entry.
  if (!hotkeys.IsTable()) throw CVal::CExBadType(kHotkeysKey, CVal::TYPE_TABLE, hotkeys.GetType());
  const NTZR::CTable& table = hotkeys.GetTable();
  for (auto entry = table.begin(); entry != table.end(); ++entry) {
    RequireType(*entry, CVal::TYPE_STRING, entry.Key());
  }
}

// Whether hotkey is one the toolkit can take: empty, or modifiers and one
// key it knows that is no control character. Any other text makes it
// complain (in a dialog, on some builds) each time a menu label or tooltip
// is made from it.
bool IsUsableHotkey(const std::string& hotkey) {
  if (hotkey.empty()) return true;
  // The parse would log its own complaint; the caller writes one line.
  const wxLogNull quiet;
  wxAcceleratorEntry entry;
  if (!entry.FromString(wxString::FromUTF8(hotkey))) return false;
  const int code = entry.GetKeyCode();
  // Letters, digits and the toolkit's special keys have codes above the space, 32: "Ctrl-F" gives
  // 70 and passes. Of the codes up to 32, just backspace, tab, return, escape and the space itself
  // are taken.
  return code > ' ' || code == WXK_BACK || code == WXK_TAB || code == WXK_RETURN ||
         code == WXK_ESCAPE || code == WXK_SPACE;
}

// The entry under exactly this key (no path), null when absent.
CRef FindEntry(const CVal& table, const char* key) {
  if (!table.IsTable()) return CRef();
  const int index = table.GetTable().Find(key);
  return index < 0 ? CRef() : table.GetTable().At(static_cast<std::size_t>(index));
}

// A preference change collected into the pending combination, echoed.
void CollectPreferenceChange(CApp& app, const std::string& path, const CRef& value) {
  // Nothing is sent yet: the change waits until the pending combination is posted, by
  // ApplyConfigTable itself or by its caller's next command.
  app.RunCommand(TZRID_CMD_SET, CTaskDataTreeChangeParam(path, value, false, false), true);
}

// What depends on the edit mode's stamp (the viewports' guards and help)
// refreshes; the mode itself stays.
void AdvanceEditModeStamp(CApp& app) { app.GetEditModeRef().GetNodeForWrite("ToolMode"); }

// The binding list shows every configurable operation but the paint tools,
// which follow SELECT.
bool IsListed(unsigned operation) {
  return operation < Table::OPERATION_CONFIGURABLENUMBER &&
         (operation < Table::OPERATION_DENSITY_PAINT || operation > Table::OPERATION_DRAG);
}

// Both ends are included. This rests on the order of the enumeration: an operation placed between
// the two would follow SELECT and vanish from the list.
bool IsPaintOperation(unsigned operation) {
  return operation >= Table::OPERATION_DENSITY_PAINT && operation <= Table::OPERATION_DRAG;
}

// "Alt-Ctrl-F" sorts as "FAlt-Ctrl": by key first, then by modifiers.
std::string HotkeySortKey(const std::string& hotkey) {
  // In "Alt-Ctrl-F" the last dash is at index 8, so the key is "F" from index 9 and the modifiers
  // are the first 8 characters. Text without a dash is its own sort key.
  const std::size_t dash = hotkey.rfind('-');
  if (dash == std::string::npos) return hotkey;
  return hotkey.substr(dash + 1) + hotkey.substr(0, dash);
}

}  // namespace

// ---- Table forms -------------------------------------------------------------------------

CRef CFeatureKeyboardMouseCustomizer::GetHotkeysTable(const CFeature& root, bool assignedOnly) {
  CRef table = NTZR::NewValOfType(CVal::TYPE_TABLE);
  for (const auto& [id, feature] : root.GetFeaturesSortedById()) {
    // Entries are keyed by the feature's id name, so a feature without one cannot be stored.
    if (!HasHotkeyKind(*feature) || feature->m_idName.empty()) continue;
    // Leaving out features without a hotkey loses nothing, because ApplyHotkeys clears the named
    // features before it sets the listed ones.
    if (assignedOnly && feature->m_hotkey.empty()) continue;
    table->Add(feature->m_idName.utf8_string(), NTZR::NewVal(feature->m_hotkey.utf8_string()));
  }
  return table;
}

// Replaces the hotkeys rather than merging them: a feature with an id name that the table does not
// mention ends up without a hotkey. Throws on an entry of the wrong type, before any change.
void CFeatureKeyboardMouseCustomizer::ApplyHotkeys(CApp& app, const CVal& hotkeys) {
  // Checked first: a bad entry must not leave every hotkey cleared.
  CheckHotkeysTypes(hotkeys);
  const std::map<std::string, CFeature*> features = app.GetFeaturesByIdName();
  // Clearing must be finished before the first new hotkey is set; done entry by entry, it could
  // wipe one that was just given.
  for (const auto& [idName, feature] : features) app.SetFeatureHotkey(*feature, "", false);
  const NTZR::CTable& table = hotkeys.GetTable();
  for (auto entry = table.begin(); entry != table.end(); ++entry) {
    const auto found = features.find(entry.Key());
    const std::string& hotkey = (*entry)->GetString();
    // An unknown name or an unusable key costs just that entry. The rest of the table still
    // applies, and the log tells which one was dropped.
    if (found == features.end()) {
      app.LogWarning("Hotkey entry '" + entry.Key() + "' names no feature: it is ignored.");
    } else if (!IsUsableHotkey(hotkey)) {
      app.LogWarning("Hotkey of '" + entry.Key() +
                     "' is not a key Tessora can use: it is ignored.");
    } else {
      app.SetFeatureHotkey(*found->second, hotkey, false);
    }
  }
}

// Builds the table that export writes and the snapshot keeps: the preset mode, the custom preset
// and the assigned hotkeys. The custom preset is included even while a built-in one is selected.
CRef CFeatureKeyboardMouseCustomizer::GetConfigTable(CApp& app) {
  const CVal& prefs = app.GetPrefs();
  CRef config = NTZR::NewValOfType(CVal::TYPE_TABLE);
  config->Add(kPresetModeKey, NTZR::NewVal(prefs.GetIntByPath("MousePresetMode")));
  // Cloned, so that the snapshot does not share the preset with the preferences and later edits
  // cannot reach into it.
  config->Add(kPresetKey, CRef(prefs.Get("CustomMousePreset")->Clone()));
  config->Add(kHotkeysKey, GetHotkeysTable(app, true));
  return config;
}

// Entries missing from the table leave their part of the configuration as it is, and a value that
// is no table changes nothing. With post false the preference changes stay collected, and the
// caller has to run a command that takes them along, as OnClose does.
void CFeatureKeyboardMouseCustomizer::ApplyConfigTable(CApp& app, const CVal& config, bool post) {
  if (!config.IsTable()) return;
  const CRef hotkeys = FindEntry(config, kHotkeysKey);
  const CRef preset = FindEntry(config, kPresetKey);
  const CRef presetMode = FindEntry(config, kPresetModeKey);
  // Every entry is checked before any is applied: a file with one bad entry
  // changes nothing.
  if (hotkeys) CheckHotkeysTypes(*hotkeys);
  if (preset) CMouseBindingTable::CheckTableTypes(*preset, kPresetKey);
  if (presetMode) RequireType(presetMode, CVal::TYPE_INT, kPresetModeKey);

  // Hotkeys take effect here at once, while the two preferences below are just collected for the
  // pending combination.
  if (hotkeys) ApplyHotkeys(app, *hotkeys);
  if (preset) {
    CollectPreferenceChange(app, "Prefs.CustomMousePreset",
                            CMouseBindingTable::CopyKnownEntries(*preset));
  }
  if (presetMode) {
    // A fresh value is made from the number, so the preferences do not share the entry of the
    // table passed in.
    CollectPreferenceChange(app, "Prefs.MousePresetMode", NTZR::NewVal(presetMode->GetInt()));
  }
  if (post) app.PostPendingCombo(0);
}

// ---- Construction and window ---------------------------------------------------------------

CFeatureKeyboardMouseCustomizer::CFeatureKeyboardMouseCustomizer(wxWindow* parent, int windowId)
    : m_rows(Table::OPERATION_NUMBER) {
  m_longName = "Keyboard and Mouse Binding Customizer";
  // The three rows of choices in BuildUI all stand for this one number, each row covering its own
  // range of values.
  AddBoundInteger(TZRID_KEYBOARD_MOUSE_CUSTOMIZER_MOUSE_PRESET_UI,
                  "TZRID_KEYBOARD_MOUSE_CUSTOMIZER_MOUSE_PRESET_UI",
                  CRef(new CBinder("Prefs.MousePresetMode", CVal())),
                  "Mouse Interaction Model Preset", "Mouse interaction model preset", 0, INT_MAX, 0,
                  INT_MAX);
  const struct {
    int id;
    const char* idName;
    const char* label;
    const char* help;
  } buttons[] = {
      {TZRID_KEYBOARD_MOUSE_CUSTOMIZER_EXPORT_TO_FILE_UI,
       "TZRID_KEYBOARD_MOUSE_CUSTOMIZER_EXPORT_TO_FILE_UI", "Export Current Config to File",
       "Export the hotkey and mouse interaction current configuration into a file."},
      {TZRID_KEYBOARD_MOUSE_CUSTOMIZER_IMPORT_FROM_FILE_UI,
       "TZRID_KEYBOARD_MOUSE_CUSTOMIZER_IMPORT_FROM_FILE_UI", "Import Current Config from File",
       "Import the hotkey and mouse interaction configuration from a file."},
      {TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SAVE_UI, "TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SAVE_UI",
       "Save Current Config for Next Sessions",
       "Save the hotkey and mouse interaction configuration into the preference file for next "
       "session."},
      {TZRID_KEYBOARD_MOUSE_CUSTOMIZER_CANCEL_UI, "TZRID_KEYBOARD_MOUSE_CUSTOMIZER_CANCEL_UI",
       "Cancel Current Config Edition",
       "Revert the hotkey and mouse interaction configuration to the state they had when the "
       "dialog has been opened."},
      {TZRID_KEYBOARD_MOUSE_CUSTOMIZER_REVERT_BUILT_IN_HOTKEYS_UI,
       "TZRID_KEYBOARD_MOUSE_CUSTOMIZER_REVERT_BUILT_IN_HOTKEYS_UI",
       "Reset all Hotkeys to Built-in", "Revert all hotkeys to their built-in values."},
      {TZRID_KEYBOARD_MOUSE_CUSTOMIZER_REVERT_SAVED_HOTKEYS_UI,
       "TZRID_KEYBOARD_MOUSE_CUSTOMIZER_REVERT_SAVED_HOTKEYS_UI", "Revert all Hotkeys to Saved",
       "Revert all hotkeys to the state they had when the dialog has been opened."},
  };
  // Made whether or not there is a window. BuildUI refers to them by id, with shorter labels of
  // its own.
  for (const auto& button : buttons) {
    AddButton(button.id, button.idName, button.label, "", button.help, -1, -1);
  }
  AddBoundToggle(TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SHOW_ASSIGNED_UI,
                 "TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SHOW_ASSIGNED_UI",
                 CRef(new CBinder(kListAssignedPath, CVal())), "List Assigned Features", "",
                 "List the features that have a hotkey assigned", -1, -1);
  AddBoundToggle(TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SHOW_KEY_SORTED_UI,
                 "TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SHOW_KEY_SORTED_UI",
                 CRef(new CBinder(kKeySortedPath, CVal())), "Sort Assigned Features Using Hotkey",
                 "", "Sort Assigned Features Using Hotkey", -1, -1);
  // Without a parent the list, grid and import box stay null, and the refresh methods return
  // early.
  if (parent != nullptr) {
    BuildUI(parent, windowId, 3, wxDefaultSize, "Keyboard and Mouse Customizer Dialog");
  }
}

CFeatureKeyboardMouseCustomizer::~CFeatureKeyboardMouseCustomizer() {
  // A window the toolkit has not destroyed yet (its parent lives on) must
  // not call back into this feature.
  if (m_window != nullptr &&
      std::find(m_windows.begin(), m_windows.end(), m_window) != m_windows.end()) {
    // Up to here the pointer was just compared with the entries of m_windows, so a window that is
    // no longer recorded is not touched. The handlers go before Destroy, which may hide the window
    // and raise a show event into a feature that is being torn down.
    m_window->Unbind(wxEVT_CLOSE_WINDOW, &CFeatureKeyboardMouseCustomizer::OnClose, this);
    m_window->Unbind(wxEVT_SHOW, &CFeatureKeyboardMouseCustomizer::OnShow, this);
    m_window->Destroy();
  }
}

// Lays out the global buttons on top, the mouse bindings on the left and the hotkeys on the right.
// The binding list starts empty: its rows are made by the first RefreshMouseList.
wxWindow* CFeatureKeyboardMouseCustomizer::BuildUI(wxWindow* parent, int id, int mode,
                                                   const wxSize& size, const wxString& name) {
  m_window = CFeature::BuildUI(parent, id, mode, size, name);
  wxWindow* frame = m_window;
  const int border = m_boxBorder;
  const int noPin = CTZRPanel::STYLE_NO_PIN;
  const int centre = CTZRPanel::COLUMN_CENTRE;
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* global =
      new CTZRPanel(wxHORIZONTAL, frame, "Global Mouse and Keyboard Interaction Configuration",
                    TZRID_NO_FEATURE_ID, noPin, wxEXPAND | wxALL, border);
  for (const auto& [command, label] :
       {std::pair{TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SAVE_UI, "Save and Close"},
        std::pair{TZRID_KEYBOARD_MOUSE_CUSTOMIZER_CANCEL_UI, "Cancel and Close"},
        std::pair{TZRID_KEYBOARD_MOUSE_CUSTOMIZER_EXPORT_TO_FILE_UI, "Export..."},
        std::pair{TZRID_KEYBOARD_MOUSE_CUSTOMIZER_IMPORT_FROM_FILE_UI, "Import..."}}) {
    global->AddWindow(NewButton(global, command, label), 0, wxALL, border, centre);
  }
  top->Add(global, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* mouse = new CTZRPanel(wxVERTICAL, frame, "Mouse Interactions", TZRID_NO_FEATURE_ID, noPin,
                              wxEXPAND | wxALL, border);
  auto* presets = new CTZRStaticBoxSizer(
      wxVERTICAL, mouse, "Select a built-in preset or CUSTOMIZE if you want to make your own",
      border, 0);
  // One row per choice; each stands for its first value onwards.
  const std::pair<int, std::vector<const char*>> choiceRows[] = {
      {0, {"Tessora", "Tessora Legacy", "Maya", "3DSMax", "Softimage", "Rhino"}},
      {6, {"C4D", "Blender", "ZBrush", "Modo", "RMB Orbit"}},
      {kCustomPreset, {"CUSTOMIZE"}}};
  // A row's first value is added to the position in it: "ZBrush" is third in the row that starts
  // at 6, so it stands for preset 8. The labels must keep the order of the preset numbers.
  for (const auto& [firstValue, labels] : choiceRows) {
    wxArrayString names;
    for (const char* label : labels) names.Add(label);
    CTZRChoice* choice = NewChoice(presets, TZRID_KEYBOARD_MOUSE_CUSTOMIZER_MOUSE_PRESET_UI, names);
    choice->SetFirstValue(firstValue);
    presets->AddWindow(choice, 0, wxALL, m_itemBorder);
  }
  mouse->AddWindow(presets, 0, wxEXPAND | wxALL, border, centre);

  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  m_listBox = new CTZRStaticBoxSizer(wxVERTICAL, mouse, "Mouse Interaction List", border, 0);
  m_importBox = new CTZRStaticBoxSizer(wxVERTICAL, mouse, "Import to Custom", border, 0);
  const char* importLabels[] = {"Tessora",   "Tessora Legacy", "Maya",      "3DSMax",
                                "Softimage", "Rhino3D",        "C4D",       "Blender",
                                "ZBrush",    "Modo",           "RMB Orbit", "Saved Custom"};
  // k runs from 0 to 11 and indexes the labels, whose order must match the presets because
  // OnCommandEvent gets the preset back by subtracting 616. "3DSMax" has id 619 and so gives
  // preset 3.
  for (int k = 0; k <= kSavedCustomImport - kFirstPresetImport; ++k) {
    auto* button = new CTZRButton(m_importBox, kFirstPresetImport + k, importLabels[k]);
    button->Bind(wxEVT_BUTTON, &CFeatureKeyboardMouseCustomizer::OnCommandEvent, this,
                 kFirstPresetImport + k);
    m_importBox->AddWindow(button, 0, wxEXPAND | wxALL, m_itemBorder);
  }
  lists->Add(m_listBox, 1, wxEXPAND | wxALL, border);
  lists->Add(m_importBox, 0, wxEXPAND | wxALL, border);
  mouse->AddSizer(lists, 1, wxEXPAND, 0, centre);
  columns->Add(mouse, 1, wxEXPAND | wxALL, m_itemBorder);

  auto* hotkeys = new wxBoxSizer(wxVERTICAL);
  auto* byButtons = new CTZRPanel(wxVERTICAL, frame, "Hotkey Assignment Using UI Buttons",
                                  TZRID_NO_FEATURE_ID, noPin, wxEXPAND | wxALL, border);
  auto* instructionBox = new CTZRStaticBoxSizer(
      wxVERTICAL, byButtons, "To change the hotkey please follow the instructions:", border, 0);
  // Left blank here; ShowAssignInstructions fills it each time the window is shown.
  m_instructions = new wxStaticText(instructionBox, wxID_ANY, "");
  m_instructions->SetForegroundColour(wxColour(255, 100, 100));
  instructionBox->AddWindow(m_instructions, 0, wxEXPAND | wxALL, m_itemBorder);
  byButtons->AddWindow(instructionBox, 0, wxEXPAND | wxALL, border, centre);
  hotkeys->Add(byButtons, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* byList = new CTZRPanel(wxVERTICAL, frame, "Hotkey Assignment Using Feature List",
                               TZRID_NO_FEATURE_ID, noPin, wxEXPAND | wxALL, border);
  auto* gridBox = new CTZRStaticBoxSizer(
      wxVERTICAL, byList,
      "Browse defined hotkeys, click one of them then compose the Hotkey. Right Click to unassign.",
      border, 0);
  auto* gridButtons = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [command, label] :
       {std::pair{TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SHOW_ASSIGNED_UI, "Show Assigned Only"},
        std::pair{TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SHOW_KEY_SORTED_UI, "Sort by Key"},
        std::pair{TZRID_KEYBOARD_MOUSE_CUSTOMIZER_REVERT_BUILT_IN_HOTKEYS_UI, "Revert Built-In"},
        std::pair{TZRID_KEYBOARD_MOUSE_CUSTOMIZER_REVERT_SAVED_HOTKEYS_UI, "Revert Saved"}}) {
    gridButtons->Add(NewButton(gridBox, command, label), 0, wxALL, m_itemBorder);
  }
  gridBox->AddSizer(gridButtons, 0, 0, 0);
  m_grid = new wxGrid(gridBox, wxID_ANY, wxDefaultPosition, wxSize(420, 400));
  m_grid->CreateGrid(0, 4);
  // The feature's name and hotkey are visible; the id and id name are kept in columns of no width.
  const int widths[] = {300, 100, 0, 0};
  for (int column = 0; column < 4; ++column) m_grid->SetColSize(column, widths[column]);
  m_grid->HideRowLabels();
  m_grid->HideColLabels();
  // A key pressed on the grid sets the hotkey of the chosen row, so it must not open a cell
  // editor.
  m_grid->EnableEditing(false);
  m_grid->EnableGridLines(false);
  m_grid->Bind(wxEVT_GRID_CELL_LEFT_CLICK, &CFeatureKeyboardMouseCustomizer::OnGridCellClick, this);
  m_grid->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &CFeatureKeyboardMouseCustomizer::OnGridCellClick,
               this);
  m_grid->Bind(wxEVT_KEY_DOWN, &CFeatureKeyboardMouseCustomizer::OnGridKeyDown, this);
  gridBox->AddWindow(m_grid, 1, wxEXPAND | wxALL, m_itemBorder);
  byList->AddWindow(gridBox, 1, wxEXPAND | wxALL, border, centre);
  hotkeys->Add(byList, 1, wxEXPAND | wxALL, m_itemBorder);
  columns->Add(hotkeys, 1, wxEXPAND, 0);
  top->Add(columns, 1, wxEXPAND, 0);

  // The destructor unbinds these two handlers. Another one bound to the window with this feature
  // as its target has to be released there too.
  m_window->Bind(wxEVT_CLOSE_WINDOW, &CFeatureKeyboardMouseCustomizer::OnClose, this);
  m_window->Bind(wxEVT_SHOW, &CFeatureKeyboardMouseCustomizer::OnShow, this);
  m_window->SetSizerAndFit(top);
  return m_window;
}

// Bindings can be edited in this mode alone; the built-in presets are just shown.
bool CFeatureKeyboardMouseCustomizer::IsCustomPreset() const {
  return GetHostApp().GetPrefs().GetIntByPath("MousePresetMode") == kCustomPreset;
}

// Null for an operation out of range or one whose row has not been made. The column is not
// checked: it must be 0 for the name or 1 for the chord.
wxButton* CFeatureKeyboardMouseCustomizer::GetBindingButton(unsigned operation, int column) const {
  if (operation >= m_rows.size() || m_rows[operation].empty()) return nullptr;
  return m_rows[operation][static_cast<std::size_t>(column)];
}

// ---- Refresh -------------------------------------------------------------------------------

void CFeatureKeyboardMouseCustomizer::OnDataChanged(CRef) {
  CAppPrefs& prefs = GetHostApp().GetPrefs();
  const int mode = prefs.GetIntByPath("MousePresetMode");
  // A built-in preset cannot be edited, so importing into the custom one is hidden. In custom mode
  // the box appears once a custom preset exists; until then it stays as it was.
  if (mode >= 0 && mode < Table::PRESET_COUNT) {
    ShowImportBox(false);
  } else if (prefs.Exists("CustomMousePreset")) {
    ShowImportBox(true);
  }
  // Must come before both refreshes, which read the bindings and the clashes from this table.
  GetHostApp().GetMouseBindingTable().FollowPreferences(prefs);
  RefreshMouseList();
  RefreshHotkeyGrid();
}

void CFeatureKeyboardMouseCustomizer::ShowImportBox(bool show) {
  // Leaving early when nothing changes spares a new layout at each data change.
  if (m_importBox == nullptr || m_importBox->IsShown() == show) return;
  m_importBox->Show(show);
  m_window->Layout();
}

void CFeatureKeyboardMouseCustomizer::MakeBindingRow(unsigned operation) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (int column = 0; column < 2; ++column) {
    // The window id holds the operation and the column: operation 7 gets ids 70 and 71, and
    // OnBindingButtonMouse finds the operation again by dividing by 10.
    auto* button = new wxButton(m_listBox, static_cast<int>(10 * operation) + column, "default",
                                wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxBU_LEFT);
    if (operation == Table::OPERATION_PREVIEW_SHORT_PATH) {
      // Derived from ADD_SELECT_SHORT_PATH: shown, never edited.
      button->SetFont(m_listBox->GetFont().Italic());
    } else {
      // Raw mouse events are bound instead of the button's click, because a chord needs to know
      // which mouse button was pressed, whether it was a double click and which modifiers were
      // down.
      for (const auto& type :
           {wxEVT_LEFT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DOWN, wxEVT_LEFT_DCLICK,
            wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DCLICK, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW}) {
        button->Bind(type, &CFeatureKeyboardMouseCustomizer::OnBindingButtonMouse, this);
      }
      button->Bind(wxEVT_KEY_DOWN, &CFeatureKeyboardMouseCustomizer::TrackKeyEvent, this);
      button->Bind(wxEVT_CHAR_HOOK, &CFeatureKeyboardMouseCustomizer::TrackKeyEvent, this);
    }
    row->Add(button, 1, wxEXPAND, 0);
    m_rows[operation].push_back(button);
  }
  m_listBox->AddSizer(row, 0, wxEXPAND, 0);
}

namespace {

// The first feature whose hotkey is the binding's keyboard part, when the
// binding holds a key.
CFeature* FindHotkeyOwner(const CFeature& root, const SMouseBinding& binding) {
  // A binding of mouse buttons and modifiers alone cannot equal a hotkey, which needs a key.
  if (binding.key == 0) return nullptr;
  // The mouse buttons are left out of the text, since a hotkey holds none: the key together with a
  // click clashes with the hotkey made of the same key and modifiers.
  const std::vector<CFeature*> owners = root.FindFeatsByHotkey(
      wxString::FromUTF8(Table::ToText(binding, Table::PART_MODIFIERS | Table::PART_KEY)));
  return owners.empty() ? nullptr : owners.front();
}

}  // namespace

void CFeatureKeyboardMouseCustomizer::RefreshMouseList() {
  if (m_listBox == nullptr) return;
  const Table& table = GetHostApp().GetMouseBindingTable();
  const wxColour background = m_listBox->GetBackgroundColour();
  const wxColour text = m_listBox->GetForegroundColour();
  for (unsigned operation = 0; operation < Table::OPERATION_CONFIGURABLENUMBER; ++operation) {
    if (!IsListed(operation)) continue;
    // Rows are made once, at the first refresh that finds the entry empty, and later refreshes
    // just change their labels and colours.
    if (m_rows[operation].empty()) MakeBindingRow(operation);
    wxButton* name = m_rows[operation][0];
    wxButton* chord = m_rows[operation][1];
    // Colours are reset first; otherwise a mark from a clash that has since been solved, or the
    // highlight under the pointer, would remain.
    for (wxButton* button : {name, chord}) {
      button->SetBackgroundColour(background);
      button->SetForegroundColour(text);
    }
    name->SetLabel(Table::GetOperationName(operation));
    const SMouseBinding binding = table.CopyBinding(operation);
    // A binding that is off takes no part in the clash marks, so the row ends here in the plain
    // colour.
    if (!binding.enabled) {
      chord->SetLabel("Not Assigned");
      continue;
    }
    chord->SetLabel(wxString::FromUTF8(Table::ToText(binding, Table::PART_ALL)));
    // Tested first, so a chord that is both a duplicate and a hotkey shows red.
    if (table.IsDuplicate(operation)) {
      chord->SetForegroundColour(kDuplicateColour);
    } else if (FindHotkeyOwner(GetHostApp(), binding) != nullptr) {
      chord->SetForegroundColour(kHotkeyClashColour);
    }
  }
  m_listBox->Layout();
  m_window->Refresh();
}

// Both the highlight and its removal start from the list's own background, so they do not add up.
// With lightness 120 a channel of 40 becomes 255 - 215 * 80 / 100 = 83; with 100 the same formula
// gives 40 back. An operation whose row has not been made changes nothing.
void CFeatureKeyboardMouseCustomizer::ColourRow(unsigned operation, int lightness) {
  if (operation >= m_rows.size()) return;
  const wxColour colour = CColourTheme::Lighten(m_listBox->GetBackgroundColour(), lightness);
  for (wxButton* button : m_rows[operation]) {
    button->SetBackgroundColour(colour);
    button->Refresh();
  }
}

// Gives the features in order of id, or those with a hotkey by sort key followed by the rest in
// order of id. The filter for assigned features is applied by the caller.
std::vector<CFeature*> CFeatureKeyboardMouseCustomizer::ListGridFeatures(
    bool sortedByHotkey) const {
  std::vector<CFeature*> byId;
  for (const auto& [id, feature] : GetHostApp().GetFeaturesSortedById()) {
    if (HasHotkeyKind(*feature)) byId.push_back(feature);
  }
  if (!sortedByHotkey) return byId;
  // Features with one sort key share a place: the first stays.
  std::map<std::string, CFeature*> byHotkey;
  std::vector<CFeature*> withoutHotkey;
  for (CFeature* feature : byId) {
    if (feature->m_hotkey.empty()) {
      withoutHotkey.push_back(feature);
    } else {
      // emplace keeps the entry already present, so the feature with the lower id wins. F, Alt-F
      // and Ctrl-F become "F", "FAlt" and "FCtrl" and so stand in that order.
      byHotkey.emplace(HotkeySortKey(feature->m_hotkey.utf8_string()), feature);
    }
  }
  std::vector<CFeature*> listed;
  for (const auto& [key, feature] : byHotkey) listed.push_back(feature);
  listed.insert(listed.end(), withoutHotkey.begin(), withoutHotkey.end());
  return listed;
}

void CFeatureKeyboardMouseCustomizer::RefreshHotkeyGrid() {
  if (m_grid == nullptr) return;
  // The grid is filled anew each time, so row numbers are good just until the next refresh.
  if (m_grid->GetNumberRows() > 0) m_grid->DeleteRows(0, m_grid->GetNumberRows());
  m_grid->SetDefaultCellTextColour(CColourTheme::kText);
  const bool assignedOnly = GetHostApp().GetBoolByPath(kListAssignedPath);
  const bool keySorted = GetHostApp().GetBoolByPath(kKeySortedPath);
  const Table& table = GetHostApp().GetMouseBindingTable();
  int row = 0;
  for (CFeature* feature : ListGridFeatures(keySorted)) {
    // The row counter moves on after a row is added, not for a feature skipped here, so the rows
    // stay without gaps.
    if (assignedOnly && feature->m_hotkey.empty()) continue;
    m_grid->AppendRows(1);
    m_grid->SetCellValue(row, 0, feature->m_longName);
    m_grid->SetCellValue(row, 1, feature->m_hotkey);
    m_grid->SetCellValue(row, kGridColumnId, wxString::Format("%d", feature->m_id));
    m_grid->SetCellValue(row, 3, feature->m_idName);
    // A result of OPERATION_NUMBER or more means that no binding uses the key. The empty text is
    // kept out of the search.
    if (!feature->m_hotkey.empty() &&
        table.FindOperationByKey(feature->m_hotkey.utf8_string()) < Table::OPERATION_NUMBER) {
      m_grid->SetCellTextColour(row, 0, kHotkeyClashColour);
      m_grid->SetCellTextColour(row, 1, kHotkeyClashColour);
    }
    ++row;
  }
}

// ---- Bindings ------------------------------------------------------------------------------

void CFeatureKeyboardMouseCustomizer::OnBindingButtonMouse(wxMouseEvent& event) {
  // With a built-in preset the event goes on to the button and no binding changes.
  if (!IsCustomPreset()) {
    event.Skip();
    return;
  }
  const unsigned operation = static_cast<unsigned>(event.GetId()) / 10;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW) {
    // The focus brings the held key to TrackKeyEvent.
    if (auto* button = dynamic_cast<wxWindow*>(event.GetEventObject())) button->SetFocus();
    ColourRow(operation, type == wxEVT_ENTER_WINDOW ? 120 : 100);
    event.Skip();
    return;
  }
  if (!event.ButtonDown() && !event.ButtonDClick()) {
    event.Skip();
    return;
  }
  // A press that is taken as a chord is not skipped, so the button does not act on it as well. A
  // refused chord leaves the preferences alone.
  if (RebindFromPress(operation, event)) SetCustomPresetFromBindings();
}

// Changes the live binding table in place and returns true when the caller should store it. The
// chord consists of the pressed mouse button, the modifiers in the event and the key last seen by
// TrackKeyEvent.
bool CFeatureKeyboardMouseCustomizer::RebindFromPress(unsigned operation,
                                                      const wxMouseEvent& event) {
  Table& table = GetHostApp().GetMouseBindingTable();
  SMouseBinding& binding = table.GetBinding(operation);
  // A copy, not a second reference: the next lines overwrite the binding, and a refusal has to
  // bring the old one back.
  const SMouseBinding previous = binding;
  binding.SetFromMouseState(event, m_heldKey);
  binding.enabled = !binding.IsEmpty();
  // The toolkit reports a double click after a plain press of the same button, so the chord is
  // first stored as a single click and then replaced by this one.
  binding.dclick = event.ButtonDClick();
  if (const CFeature* owner = FindHotkeyOwner(GetHostApp(), binding)) {
    // Taken before the binding is restored, because the message must name the refused keys.
    const std::string keys = Table::ToText(binding, Table::PART_MODIFIERS | Table::PART_KEY);
    // The refused chord must not stay live until the next refresh.
    binding = previous;
    GetHostApp().ShowMessage("The keyboard combination: " + wxString::FromUTF8(keys) +
                                 " conflicts with hotkey of action " + owner->m_longName +
                                 "\nPlease choose another keyboard combination",
                             "Conflict with hotkey detected", wxOK | wxCENTRE);
    return false;
  }
  // The paint tools are hidden from the list and share the chord of SELECT. Each keeps its own
  // tool number, which the assignment would otherwise overwrite.
  if (operation == Table::OPERATION_SELECT) {
    for (unsigned paint = 0; paint < Table::OPERATION_NUMBER; ++paint) {
      if (!IsPaintOperation(paint)) continue;
      SMouseBinding& tool = table.GetBinding(paint);
      const int ownTool = tool.tool;
      tool = binding;
      tool.tool = ownTool;
    }
  } else if (operation == Table::OPERATION_ADD_SELECT_SHORT_PATH) {
    // The preview follows the pointer with the modifiers alone.
    SMouseBinding preview = binding;
    preview.lmb = preview.mmb = preview.rmb = false;
    preview.tool = 1;
    // Without a modifier the preview would have to react to the bare pointer, so it is turned off:
    // Shift and a left click give a preview on Shift, a left click alone gives none.
    preview.enabled = preview.HasModifier();
    table.GetBinding(Table::OPERATION_PREVIEW_SHORT_PATH) = preview;
  }
  return true;
}

void CFeatureKeyboardMouseCustomizer::TrackKeyEvent(wxKeyEvent& event) {
  const bool released = event.GetEventType() == wxEVT_KEY_UP;
  // Zero means that no key is held. Modifiers are not remembered, since the mouse event carries
  // them itself; pressing one also forgets the key held before.
  m_heldKey = released || CApp::IsModifierKey(event.GetKeyCode()) ? 0 : event.GetKeyCode();
  event.Skip();
}

// Unlike CollectPreferenceChange, this runs the command, and changes collected earlier go out with
// it. OnClose relies on that.
void CFeatureKeyboardMouseCustomizer::SetPreference(const std::string& path, const CRef& value) {
  GetHostApp().ExecuteCommand(TZRID_CMD_SET, CTaskDataTreeChangeParam(path, value, false, false),
                              true, 0, false);
}

// Stores the whole table, because one edit can also change the paint tools or the preview binding.
void CFeatureKeyboardMouseCustomizer::SetCustomPresetFromBindings() {
  SetPreference("Prefs.CustomMousePreset", GetHostApp().GetMouseBindingTable().ToTable());
}

// ---- Hotkeys -------------------------------------------------------------------------------

void CFeatureKeyboardMouseCustomizer::ShowAssignInstructions(const wxString& hotkey) {
  if (m_instructions == nullptr) return;
  if (hotkey.empty()) {
    m_instructions->SetLabel(
        "1: Please compose a hotkey using ALT|CTRL|SHIFT plus other any single key (i.e "
        "ALT+CTRL+F)");
    m_instructions->SetForegroundColour(wxColour(255, 255, 255));
  } else {
    m_instructions->SetLabel("2: Now please left click on a UI button you want the hotkey " +
                             hotkey + " be assigned to...");
    m_instructions->SetForegroundColour(wxColour(100, 255, 100));
  }
  m_window->Refresh();
}

// Checks nothing and does not redraw the grid: the caller has to settle clashes first and refresh
// afterwards, as ResolveHotkeyConflict does.
void CFeatureKeyboardMouseCustomizer::AssignHotkey(CFeature& target, const wxString& hotkey) {
  if (m_instructions != nullptr) {
    m_instructions->SetLabel("Hokey " + hotkey + " successfully assigned to feature " +
                             target.m_longName);
  }
  GetHostApp().SetFeatureHotkey(target, hotkey.utf8_string(), false);
}

// Gives the hotkey to the features with this id after checking the mouse bindings and then the
// other features. False means that it was empty, clashes with a binding or that the id is unknown.
// True means that the request was dealt with, even when the user chose to keep the old owner.
bool CFeatureKeyboardMouseCustomizer::ResolveHotkeyConflict(int id, const wxString& hotkey) {
  if (hotkey.empty()) return false;
  const unsigned operation =
      GetHostApp().GetMouseBindingTable().FindOperationByKey(hotkey.utf8_string());
  // A clash with a mouse binding is refused outright; there is no offer to replace it as there is
  // for another feature.
  if (operation < Table::OPERATION_NUMBER) {
    GetHostApp().ShowMessage("The hotkey: " + hotkey + " conflicts with " +
                                 wxString::FromUTF8(Table::GetOperationName(operation)),
                             " Conflict with mouse interaction bindings detected", wxOK | wxCENTRE);
    return false;
  }
  const std::vector<CFeature*> targets = GetHostApp().FindFeatsRecursive(id);
  if (targets.empty()) return false;
  const std::vector<CFeature*> conflicts = GetHostApp().FindFeatsByHotkey(hotkey);
  // Pressing the hotkey that the feature already has is no conflict: the first owner then has the
  // same id, and the hotkey is just set again.
  if (!conflicts.empty() && conflicts.front()->m_id != targets.front()->m_id) {
    const int answer =
        GetHostApp().AskOkCancel("The hotkey " + hotkey + " is already binded to the feature:\n" +
                                     conflicts.front()->m_longName,
                                 "Hotkey Conflict Resolution", "Replace", "Cancel", m_grid);
    if (answer == wxOK) {
      // The old owners lose the hotkey before the new ones get it, so at no point do both hold it.
      for (CFeature* conflict : conflicts) GetHostApp().SetFeatureHotkey(*conflict, "", false);
      for (CFeature* target : targets) AssignHotkey(*target, hotkey);
    }
  } else {
    for (CFeature* target : targets) AssignHotkey(*target, hotkey);
  }
  RefreshHotkeyGrid();
  return true;
}

// Several features can be found under one id, and each of them loses its hotkey. Returns false
// when there is none.
bool CFeatureKeyboardMouseCustomizer::UnassignHotkey(int id) {
  const std::vector<CFeature*> features = GetHostApp().FindFeatsRecursive(id);
  for (CFeature* feature : features) {
    if (m_instructions != nullptr) {
      m_instructions->SetLabel("Feature " + feature->m_longName + " no longer has hotkey assigned");
    }
    GetHostApp().SetFeatureHotkey(*feature, "", false);
  }
  RefreshHotkeyGrid();
  return !features.empty();
}

bool CFeatureKeyboardMouseCustomizer::ReadSelectedRowId(int& id) const {
  // A refresh can leave fewer rows than there were when the row was clicked, so the remembered
  // number is checked against the grid as it is now.
  if (m_grid == nullptr || m_selectedRow < 0 || m_selectedRow >= m_grid->GetNumberRows()) {
    return false;
  }
  return m_grid->GetCellValue(m_selectedRow, kGridColumnId).ToInt(&id);
}

void CFeatureKeyboardMouseCustomizer::OnGridCellClick(wxGridEvent& event) {
  m_selectedRow = event.GetRow();
  // Marks the two visible columns. The row is remembered for OnGridKeyDown, which has no row of
  // its own in its event.
  m_grid->SelectBlock(m_selectedRow, 0, m_selectedRow, 1);
  // A left click ends here: it just chooses the row that the next key press will apply to.
  if (event.GetEventType() != wxEVT_GRID_CELL_RIGHT_CLICK) return;
  wxMenu menu;
  const int unassign = wxWindow::NewControlId();
  menu.Append(unassign, "Unassign Hotkey");
  int chosen = wxID_NONE;
  {
    // Lives just as long as the menu is open, so the routing is restored before any hotkey is
    // changed.
    const CApp::CHotkeyRoutingOff off(GetHostApp());
    chosen = GetHostApp().ChoosePopupMenuItem(*m_grid, menu);
  }
  // The id came from NewControlId and must be given back whether or not the item was chosen.
  // Comparing its number afterwards is still fine.
  wxWindow::UnreserveControlId(unassign);
  int id = 0;
  if (chosen == unassign && ReadSelectedRowId(id)) UnassignHotkey(id);
}

void CFeatureKeyboardMouseCustomizer::OnGridKeyDown(wxKeyEvent& event) {
  // Never skipped: the keys are hotkeys here, not the grid's navigation.
  int id = 0;
  // A modifier alone is not yet a hotkey: for Ctrl-F the press of Ctrl is ignored, and the press
  // of F then brings the Ctrl state with it.
  if (CApp::IsModifierKey(event.GetKeyCode()) || !ReadSelectedRowId(id)) return;
  ResolveHotkeyConflict(id, CApp::MakeHotkeyText(event));
}

// ---- Commands ------------------------------------------------------------------------------

void CFeatureKeyboardMouseCustomizer::OnCommandEvent(wxCommandEvent& event) {
  // A command given while the application is busy is dropped, not queued.
  if (GetAppHost().IsBusy()) return;
  const int id = event.GetId();
  Table& table = GetHostApp().GetMouseBindingTable();
  // The preset number is the distance from 616, so id 621 loads preset 5. The bindings then become
  // the custom preset, and the selected mode is not touched.
  if (id >= kFirstPresetImport && id < kSavedCustomImport) {
    table.SelectPreset(id - kFirstPresetImport);
    SetCustomPresetFromBindings();
  } else if (id == kSavedCustomImport) {
    // The saved custom preset is the one in the snapshot. Cloned, so that the preferences and the
    // snapshot do not share it.
    if (const CRef saved = m_snapshot ? FindEntry(*m_snapshot, kPresetKey) : CRef()) {
      SetPreference("Prefs.CustomMousePreset", CRef(saved->Clone()));
    }
  } else if (id == TZRID_KEYBOARD_MOUSE_CUSTOMIZER_CANCEL_UI) {
    // Cancel takes the same path as the close box, so restoring the snapshot is written in one
    // place.
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, kFeatureId);
    OnClose(close);
  } else if (id == TZRID_KEYBOARD_MOUSE_CUSTOMIZER_SAVE_UI) {
    AdvanceEditModeStamp(GetHostApp());
    GetHostApp().ExecuteCommand(TZRID_CMD_SAVE_PREFERENCES, CVal(), true, 0, false);
    // Hides the window by its shown value and not by OnClose, which would put the snapshot back
    // over the edits just saved.
    SetPreference(kShownPath, NTZR::NewVal(false));
    event.Skip();
  } else if (id == TZRID_KEYBOARD_MOUSE_CUSTOMIZER_EXPORT_TO_FILE_UI) {
    // False means that the file dialog was cancelled, and there is nothing to redraw. The import
    // below follows the same rule.
    if (!ExportToFile()) return;
  } else if (id == TZRID_KEYBOARD_MOUSE_CUSTOMIZER_IMPORT_FROM_FILE_UI) {
    if (!ImportFromFile()) return;
  } else if (id == TZRID_KEYBOARD_MOUSE_CUSTOMIZER_REVERT_SAVED_HOTKEYS_UI) {
    ApplySnapshotHotkeys();
  } else if (id == TZRID_KEYBOARD_MOUSE_CUSTOMIZER_REVERT_BUILT_IN_HOTKEYS_UI) {
    // Features without a built-in hotkey get an empty one, so hotkeys added by the user are
    // removed as well.
    for (const auto& [featureId, feature] : GetHostApp().GetFeaturesSortedById()) {
      GetHostApp().SetFeatureHotkey(*feature, feature->m_defaultHotkey.utf8_string(), false);
    }
  }
  // Reached by the branches that did not return above. The hotkey branches change features, not
  // the preferences, so both lists are brought up to date here.
  RefreshMouseList();
  RefreshHotkeyGrid();
}

// Restores the hotkeys alone and leaves the mouse bindings as edited. Before the window is first
// shown there is no snapshot and nothing happens.
void CFeatureKeyboardMouseCustomizer::ApplySnapshotHotkeys() {
  if (!m_snapshot) return;
  if (const CRef hotkeys = FindEntry(*m_snapshot, kHotkeysKey))
    ApplyHotkeys(GetHostApp(), *hotkeys);
}

bool CFeatureKeyboardMouseCustomizer::ExportToFile() {
  CApp::SFileQuestion question;
  question.title =
      wxString::Format("Save %s file", "Choose a file to export the current configuration");
  question.wildcard = "*.kbd";
  question.style = wxFD_SAVE;
  bool chosen = false;
  {
    // Hotkey routing is off just while the dialog is open, so that typing a file name does not
    // trigger hotkeys.
    const CApp::CHotkeyRoutingOff off(GetHostApp());
    chosen = GetHostApp().AskFile(question);
  }
  if (!chosen) return false;
  std::ostringstream text;
  GetConfigTable(GetHostApp())->Write(text);
  // Written beside and moved into place once complete: a failed export
  // leaves the file that was there.
  NTZR::CAtomicFileWriter writer(std::filesystem::path(question.path.utf8_string()));
  // Each step runs just when the one before it succeeded, so an incomplete text is never
  // committed. A failure is logged and the method still returns true.
  if (!writer.Open() || !writer.Write(text.str()) || !writer.Commit()) {
    GetHostApp().LogError("The configuration could not be exported to " +
                          question.path.utf8_string() + ": " + writer.DescribeProblem());
  }
  return true;
}

// Returns false when the dialog is cancelled and throws when the file cannot be read or holds an
// entry of the wrong type. The snapshot stays as it was, so closing the window undoes an import
// and Save keeps it.
bool CFeatureKeyboardMouseCustomizer::ImportFromFile() {
  CApp::SFileQuestion question;
  question.title = wxString::Format("Load %s file", "Choose a configuration file");
  question.wildcard = "*.kbd";
  question.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
  bool chosen = false;
  {
    const CApp::CHotkeyRoutingOff off(GetHostApp());
    chosen = GetHostApp().AskFile(question);
  }
  if (!chosen) return false;
  // Read only (an import changes no file), and never waiting on a pipe.
  const std::filesystem::path path(question.path.utf8_string());
  std::string text;
  const NTZR::EFileProblem problem = NTZR::ReadSmallFile(path, kMaxConfigFileBytes, text);
  if (problem != NTZR::EFileProblem::None)
    throw NTZR::CEx(NTZR::DescribeFileProblem(problem, path));
  std::istringstream file(text);
  const CRef config = CVal::ReadTyped(file, nullptr);
  // Posted at once, since no other command follows that would take the collected preference
  // changes along.
  ApplyConfigTable(GetHostApp(), *config, true);
  AdvanceEditModeStamp(GetHostApp());
  return true;
}

void CFeatureKeyboardMouseCustomizer::OnClose(wxCloseEvent& event) {
  GetHostApp().SetCustomizerShown(false);
  AdvanceEditModeStamp(GetHostApp());
  // The changes are collected without posting, so that they travel with the command that hides the
  // window. The snapshot is null if the window was never shown.
  if (m_snapshot) ApplyConfigTable(GetHostApp(), *m_snapshot, false);
  // Posts the snapshot's preference changes with it.
  SetPreference(kShownPath, NTZR::NewVal(false));
  // Hidden by its show binder, never destroyed.
  if (event.CanVeto()) event.Veto();
}

// Runs when the window is hidden as well as when it is shown, so the shown state, snapshot and
// colours are brought up to date both ways.
void CFeatureKeyboardMouseCustomizer::OnShow(wxShowEvent& event) {
  GetHostApp().SetCustomizerShown(event.IsShown());
  // Taken before the user can change anything in the window that opens; this is the state that
  // Cancel, "Revert Saved" and "Saved Custom" return to.
  m_snapshot = GetConfigTable(GetHostApp());
  // Buttons look different while the customiser is shown, so the frame is themed again, after
  // SetCustomizerShown has recorded the new state.
  if (GetHostApp().GetFrame() != nullptr) CApp::ApplyColourTheme(GetHostApp().GetFrame());
  ShowAssignInstructions("");
  RefreshMouseList();
  event.Skip();
}
