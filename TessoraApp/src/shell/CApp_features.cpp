// The command registry: the scripting commands (from the command table of
// CApp_command.cpp), the application's own actions and the panel slots with
// their expand toggles, in the order that the Lua globals, the menus and
// every listing of the commands follow.
#include <initializer_list>

#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "feature/CEditModeBoolBinder.h"
#include "feature/CFeatureIslandGroups.h"
#include "feature/CFeatureMeshVisualizer.h"
#include "feature/CFeatureWidget.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CFeatureExplorer.h"
#include "shell/CFeatureKeyboardMouseCustomizer.h"
#include "shell/CFeatureScriptLog.h"
#include "shell/CFrame.h"
#include "shell/FeatureMakers.h"
#include "value/cex.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// ---- The application's own actions --------------------------------------------------

enum class EActionKind { Button, Toggle, BoundToggle };

// One row of the action tables, which AddAction turns into a feature. Rows are filled by position,
// and a row may stop early: a button row ends at help and takes the defaults for the rest. Several
// neighbouring fields share the type const char*, so swapping or inserting one would still compile
// while shifting the texts of the rows.
struct SAction {
  // The command handler finds the feature by this id and then branches on it, in places by range
  // (the loads, the moves), so the numeric order of the ids matters there as well.
  int id;
  // The identifier of id as text, typed by hand beside it; renaming an id means changing both.
  const char* idName;
  // Decides which Add call AddAction makes and which of the two paths it reads; a button reads
  // neither.
  EActionKind kind;
  const char* label;
  const char* hotkey;
  const char* help;
  // The bound path of a bound toggle; the value shown by a plain toggle,
  // whose click the command handler carries out.
  const char* valuePath = nullptr;
  // Read for plain toggles only. The "Local" symmetry row points it at
  // "Lib.Mesh.SymPlane.Enabled", which ties that toggle's enabled state to symmetry being on.
  const char* enablePath = nullptr;
  // Row and column are handed on as a pair. Entries without an icon pass -1 for both, as the
  // recent-file buttons and the panel toggles do.
  int iconRow = -1;
  int iconColumn = -1;
};

// Short names that keep each table row on one line; they are local to this source file.
constexpr EActionKind B = EActionKind::Button;
constexpr EActionKind T = EActionKind::Toggle;
constexpr EActionKind BT = EActionKind::BoundToggle;
// Both end ids belong to the range, hence the + 1: with consecutive ids for entries 0 to 7 this
// gives 7 - 0 + 1 = 8. LoadMesh's path lookup relies on the same run, since it gets the list index
// by subtracting the first id.
constexpr int kRecentFileCount = TZRID_LOAD_RECENT_7_UI - TZRID_LOAD_RECENT_0_UI + 1;

// clang-format off
const SAction kActionsBeforeRecentFiles[] = {
    {TZRID_CMD_RESET_PREFS, "TZRID_CMD_RESET_PREFS", B, "Reset all preferences", "", "Set preferences at their initial state as if Tessora was just been installed"},
    {TZRID_CMD_RESET_VARS, "TZRID_CMD_RESET_VARS", B, "Reset all UI states", "", "Set user interface at its initial states as if Tessora was just been launched"},
    {TZRID_QUIT_UI, "TZRID_QUIT_UI", B, "Quit ", "Ctrl-Q", "Quit this program"},
    {TZRID_SYMMETRY_ENABLED_UI, "TZRID_SYMMETRY_ENABLED_UI", T, "Enable/Disable", "Alt-S", "Enable/Disable symmetry mode for selection, unfolding and edition", "Lib.Mesh.SymPlane.Enabled", nullptr, 5, 8},
    {TZRID_SYMMETRY_LOCAL_MODE_ENABLE_UI, "TZRID_SYMMETRY_LOCAL_MODE_ENABLE_UI", T, "Local", "", "Enable/Disable symmetry local mode. When enabled, symmetric islands will remain at their place while their symmetric counterparts are translated.", "Lib.Mesh.SymPlane.LocalMode", "Lib.Mesh.SymPlane.Enabled", 5, 8},
    {TZRID_RECENT_FILE_LIST_OPEN_3D_ENABLE_UI, "TZRID_RECENT_FILE_LIST_OPEN_3D_ENABLE_UI", BT, "Recent File List Ignore UV Data Mode Enable", "", "When checked, the recent file list will load only the 3D data. If unchecked, the UV data are also loaded.", "Prefs.RecentListOpen3D"},
    {TZRID_RELOAD_UI, "TZRID_RELOAD_UI", B, "ReLoad", "Ctrl-R", "ReLoad last loaded mesh file"},
    {TZRID_RELOAD_UV_UI, "TZRID_RELOAD_UV_UI", B, "ReLoad UV", "Ctrl-Shift-R", "ReLoad with UVs the last loaded mesh file"},
    {TZRID_SAVE_INCREMENT_UI, "TZRID_SAVE_INCREMENT_UI", B, "Save As New Version", "Alt-Shift-S", "Saves and add or increment a version number in the file name"},
    {TZRID_LOAD_TEXTURE_MAP_UI, "TZRID_LOAD_TEXTURE_MAP_UI", B, "Load Texture Map...", "Ctrl-T", "Load a texture from an image file (used in viewports)"},
};

// The move rows are told apart by id, not by their place here: MoveSelectionByKey divides the
// distance from TZRID_MOVE_RIGHT_UI by 4 for the step size and takes the remainder for the
// direction. With ids numbered in table order, Small Move Up is at distance 6, so group 1 and
// direction 2 (up). At 10 subdivisions its step is a hundredth of the tile, against a tenth for
// the plain move.
const SAction kActionsAfterRecentFiles[] = {
    {TZRID_LOAD_DRAG_N_DROP_UI, "TZRID_LOAD_DRAG_N_DROP_UI", B, "Drag and Drop File", "", "Load file by drag and drop."},
    {TZRID_MOVE_RIGHT_UI, "TZRID_MOVE_RIGHT_UI", B, "Move Right", "Ctrl-RIGHT", "Move right selection by one grid subdivision unit"},
    {TZRID_MOVE_LEFT_UI, "TZRID_MOVE_LEFT_UI", B, "Move Left", "Ctrl-LEFT", "Move left selection by one grid subdivision unit"},
    {TZRID_MOVE_UP_UI, "TZRID_MOVE_UP_UI", B, "Move Up", "Ctrl-UP", "Move up selection by one grid subdivision unit"},
    {TZRID_MOVE_DOWN_UI, "TZRID_MOVE_DOWN_UI", B, "Move Down", "Ctrl-DOWN", "Move down selection by one grid subdivision unit"},
    {TZRID_SUB_MOVE_RIGHT_UI, "TZRID_SUB_MOVE_RIGHT_UI", B, "Small Move Right", "RIGHT", "Move right selection by one grid subdivision unit square"},
    {TZRID_SUB_MOVE_LEFT_UI, "TZRID_SUB_MOVE_LEFT_UI", B, "Small Move Left", "LEFT", "Move left selection by one grid subdivision unit square"},
    {TZRID_SUB_MOVE_UP_UI, "TZRID_SUB_MOVE_UP_UI", B, "Small Move Up", "UP", "Move up selection by one grid subdivision unit square"},
    {TZRID_SUB_MOVE_DOWN_UI, "TZRID_SUB_MOVE_DOWN_UI", B, "Small Move Down", "DOWN", "Move down selection by one grid subdivision unit square"},
    {TZRID_TILE_MOVE_RIGHT_UI, "TZRID_TILE_MOVE_RIGHT_UI", B, "Tile Move Right", "Shift-RIGHT", "Move right selection by one tile unit"},
    {TZRID_TILE_MOVE_LEFT_UI, "TZRID_TILE_MOVE_LEFT_UI", B, "Tile Move Left", "Shift-LEFT", "Move left selection by one tile unit"},
    {TZRID_TILE_MOVE_UP_UI, "TZRID_TILE_MOVE_UP_UI", B, "Tile Move Up", "Shift-UP", "Move up selection by one tile unit"},
    {TZRID_TILE_MOVE_DOWN_UI, "TZRID_TILE_MOVE_DOWN_UI", B, "Tile Move Down", "Shift-DOWN", "Move down selection by one tile unit"},
    {TZRID_CROSSING_ENABLE_UI, "TZRID_CROSSING_ENABLE_UI", BT, "Selection Crossing Mode", "", "When active, primitives will be selected even if they are partially inside the selection volume", "Prefs.RectangleCrossingOn"},
    {TZRID_INFOS_UI, "TZRID_INFOS_UI", B, "Mesh Informations...", "", "Show some informations statistic on the current loaded mesh."},
    {TZRID_TOPO_REPPORT_UI, "TZRID_TOPO_REPPORT_UI", B, "Topology Repport (Debug)", "", "Show topology errors information if any"},
    {TZRID_ABOUT_UI, "TZRID_ABOUT_UI", B, "About Tessora...", "", "About Tessora"},
    {TZRID_SHOW_EULA_UI, "TZRID_SHOW_EULA_UI", B, "End User License Agreement (EULA)...", "", "Show the contract between Vantel-Works and purchaser, establishing the Vantel-Works's right to use Tessora."},
    {TZRID_BASIC_TUTORIALS_UI, "TZRID_BASIC_TUTORIALS_UI", B, "Beta Tutorial Videos...", "", "Launch browser on videos page to learn the basics of Tessora beta"},
    {TZRID_OPEN_HOWTO_DIALOG_UI, "TZRID_OPEN_HOWTO_DIALOG_UI", B, "HowTo Videos...", "", "Launch browser on HowTo videos"},
    {TZRID_COMMAND_HELP_UI, "TZRID_COMMAND_HELP_UI", B, "Help...", "", "Display Tessora Command List"},
    {TZRID_GO_TO_FORUM_UI, "TZRID_GO_TO_FORUM_UI", B, "Forum...", "", "Launch browser at the official Tessora forum page..."},
    {TZRID_GO_TO_DOWNLOAD_UI, "TZRID_GO_TO_DOWNLOAD_UI", B, "Download...", "", "Launch browser at the official Tessora downloading page..."},
};
// clang-format on

CRef NewPathBinder(const char* path) { return CRef(new CBinder(path, CVal())); }

// ---- Show conditions -------------------------------------------------------------------

// A bool recomputed from "Vars" at every refresh; no setter.
CRef NewVarsCondition(bool (*condition)(const CVal& vars)) {
  // The lambda captures a plain function pointer by value, so nothing of this call needs to
  // outlive it. For the same reason a condition passed in may not capture anything itself; what it
  // needs must come from its vars argument.
  return CRef(new CCustomBinder(
      CVal::TYPE_BOOL,
      [condition](CCustomBinder& binder) {
        // "Vars" is looked up afresh on each call instead of being captured, so the condition
        // reads the current node. The application host has to be reachable when the binder is
        // evaluated, not when it is built.
        binder.GetBoolRef() = condition(*GetAppHost().GetAppFeature().GetNode("Vars"));
      },
      nullptr));
}

// 1 shows only the 3D viewport, 2 only the UV viewport.
int ViewportsMode(const CVal& vars) { return vars.GetIntByPath("Layout.ViewportsMode"); }

// Sets one bit per mode number, so the order of the list and repeated entries make no difference.
// {1, 7} gives 2 + 128 = 130, and an empty list gives 0. Mode numbers must be non-negative and
// small enough for a shift within an int.
int ModeMask(std::initializer_list<int> modes) {
  int mask = 0;
  for (int mode : modes) mask |= 1 << mode;
  return mask;
}

// True while the edit mode's element mode is one of elementModes (empty:
// any) and its tool mode one of toolModes.
CRef NewEditModeCondition(std::initializer_list<int> elementModes,
                          std::initializer_list<int> toolModes) {
  // Held by its concrete type until the masks are set, because they are fields of this class. The
  // assignment below replaces whatever tool mask the constructor left.
  auto* condition = new CEditModeBoolBinder(-1);
  condition->m_toolModeMask = ModeMask(toolModes);
  // An empty list would produce the mask 0, which shares no bit with any element mode. Skipping
  // the assignment keeps the constructor's mask instead, and that is what makes an empty list
  // stand for any element mode.
  if (elementModes.size() != 0) condition->m_elementModeMask = ModeMask(elementModes);
  return CRef(condition);
}

// Tool mode numbers, not masks: ModeMask turns them into bit positions, so combining them with |
// before the call would name the wrong mode.
constexpr int kToolSelect = 1;
constexpr int kToolProtect = 7;
constexpr int kToolUnnamed = 13;

// Hands its two tool modes straight to the binder's constructor and names no element mode, unlike
// its neighbours, which go through NewEditModeCondition.
CRef ShowsAlignStraightenFlip() { return CRef(new CEditModeBoolBinder(kToolSelect, kToolUnnamed)); }
// Both parts must hold: edge mode, and either the select or the protect tool. Switching to another
// element mode makes it false even if the tool stays the same.
CRef ShowsAutoSeams() {
  return NewEditModeCondition({CEditMode::ELEMENT_EDGE}, {kToolSelect, kToolProtect});
}
// Narrower than the seam rule above: the select tool alone qualifies, so changing to the protect
// tool makes this false.
CRef ShowsAutoSelectIslands() {
  return NewEditModeCondition({CEditMode::ELEMENT_ISLAND}, {kToolSelect});
}
// Island mode is the element mode left out here and in ShowsRealTimeOptimize. A change to which
// element modes allow this kind of editing probably concerns both lists.
CRef ShowsProportionalEdit() {
  return NewEditModeCondition(
      {CEditMode::ELEMENT_POINT, CEditMode::ELEMENT_EDGE, CEditMode::ELEMENT_POLYGON},
      {kToolSelect, kToolUnnamed});
}
// Accepts the same element modes as ShowsProportionalEdit but three more tools. The tool mask is 2
// + 1024 + 2048 + 4096 + 8192 = 15362.
CRef ShowsRealTimeOptimize() {
  // Select, Spread, Pinch, Drag and 13.
  return NewEditModeCondition(
      {CEditMode::ELEMENT_POINT, CEditMode::ELEMENT_EDGE, CEditMode::ELEMENT_POLYGON},
      {kToolSelect, 10, 11, 12, kToolUnnamed});
}
CRef ShowsEdgeLoop() { return NewEditModeCondition({CEditMode::ELEMENT_EDGE}, {kToolSelect}); }
CRef ShowsPolyMagicWand() {
  return NewEditModeCondition({CEditMode::ELEMENT_POLYGON}, {kToolSelect});
}
// The empty first list leaves the element mode free, so only the tool decides. Modes 5 to 12 give
// the mask 8192 - 32 = 8160; modes 1 and 13 fall outside it.
CRef ShowsBrushOptions() {
  // The brush tools, Density to Drag.
  return NewEditModeCondition({}, {5, 6, 7, 8, 9, 10, 11, 12});
}
// Tests for "not 1" rather than for "2", so a value such as 0 shows the UV side too. Besides the
// UV viewport's own slot, the toggles of the grid, tile, multi-tile and transform panels use this
// rule.
CRef ShowsUVSpacePanel() {
  return NewVarsCondition([](const CVal& vars) { return ViewportsMode(vars) != 1; });
}
// The counterpart of ShowsUVSpacePanel. Mode 1 makes only this one true, mode 2 only the other,
// and any other value both, so no mode hides the two viewports together.
CRef Shows3DViewport() {
  return NewVarsCondition([](const CVal& vars) { return ViewportsMode(vars) != 2; });
}

// ---- The panel slots and their toggles ------------------------------------------------

struct SPanelToggle {
  // The key by which a panel slot finds its toggle: FindPanelToggle compares it with the slot's
  // toggleId. Toggles are registered through their slots, so a row that no slot names would not
  // become a feature.
  int id;
  const char* idName;
  const char* label;
  const char* hotkey;
  const char* help;
  // The bool the toggle is bound to. Where the panel is a window, its slot repeats the same path
  // as shownPath, as with "Prefs.UI.Display.ScriptLog"; the two texts must stay equal for the
  // toggle to control that window.
  const char* path;
  // A maker rather than a ready binder: it is called once for each toggle added, so toggles with
  // the same rule still get a binder each.
  CRef (*shown)();  // null: always shown
};

// clang-format off
const SPanelToggle kPanelToggles[] = {
    {TZRID_SHOW_KEYBOARD_MOUSE_CUSTOMIZER_UI, "TZRID_SHOW_KEYBOARD_MOUSE_CUSTOMIZER_UI", "Keyboard Mouse Customizer...", "", "Open the keyboard and mouse customizer dialog", "Vars.UI.Display.DialogKeyboardMouseCustomizerShown", nullptr},
    {TZRID_SHOW_PROJECTION_UI, "TZRID_SHOW_PROJECTION_UI", "Expand Projection Panel", "", "Expand classic projection panel.", "Prefs.UI.Display.Projection", nullptr},
    {TZRID_SHOW_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI, "TZRID_SHOW_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI", "Expand Alight Straighten Flip Panel", "", "Expand Alight Straighten Flip  panel.", "Prefs.UI.Display.AlignStraightenFlip", &ShowsAlignStraightenFlip},
    {TZRID_SHOW_CUSTOM_AUTOSELECT_UI, "TZRID_SHOW_CUSTOM_AUTOSELECT_UI", "Expand Auto Seam Panel", "", "Expand Auto Seam panel.", "Prefs.UI.Display.AutoSelect", &ShowsAutoSeams},
    {TZRID_SHOW_CUSTOM_AUTOSELECT_ISLANDS_UI, "TZRID_SHOW_CUSTOM_AUTOSELECT_ISLANDS_UI", "Expand Auto Select Islands Panel", "", "Expand Auto Select Islands Panel.", "Prefs.UI.Display.AutoSelectIslands", &ShowsAutoSelectIslands},
    {TZRID_SHOW_CUSTOM_SCRIPT_LOG_UI, "TZRID_SHOW_CUSTOM_SCRIPT_LOG_UI", "Show Script Log Window", "L", "Show script and log window.", "Prefs.UI.Display.ScriptLog", nullptr},
    {TZRID_SHOW_CUSTOM_SEAMS_UI, "TZRID_SHOW_CUSTOM_SEAMS_UI", "Expand Seams Panel", "", "Expand seams panel.", "Prefs.UI.Display.Seams", nullptr},
    {TZRID_SHOW_CUSTOM_UNWRAP_UI, "TZRID_SHOW_CUSTOM_UNWRAP_UI", "Expand Unwrap Panel", "", "Expand unfold and optimize panel.", "Prefs.UI.Display.UnfoldOptimize", nullptr},
    {TZRID_SHOW_CUSTOM_LAYOUT_UI, "TZRID_SHOW_CUSTOM_LAYOUT_UI", "Expand Layout Panel", "", "Expand pack and layout panel.", "Prefs.UI.Display.PackLayout", nullptr},
    {TZRID_SHOW_CUSTOM_GRID_UI, "TZRID_SHOW_CUSTOM_GRID_UI", "Expand Grid Panel", "", "Expand grid panel.", "Prefs.UI.Display.Grid", &ShowsUVSpacePanel},
    {TZRID_SHOW_CUSTOM_TILE_UV_SIZE_AND_OFFSET_UI, "TZRID_SHOW_CUSTOM_TILE_UV_SIZE_AND_OFFSET_UI", "Expand Tile Size and Offset Panel", "", "Expand Tile size and offset Panel.", "Prefs.UI.Display.TileSizeOffset", &ShowsUVSpacePanel},
    {TZRID_SHOW_CUSTOM_MULTI_TILE_UI, "TZRID_SHOW_CUSTOM_MULTI_TILE_UI", "Expand Multi-Tile Panel", "", "Expand multi-tile panel.", "Prefs.UI.Display.MultiTile", &ShowsUVSpacePanel},
    {TZRID_SHOW_CUSTOM_TEXTURE_MULTIPLIERS_UI, "TZRID_SHOW_CUSTOM_TEXTURE_MULTIPLIERS_UI", "Expand Texture Factors Panel", "", "Expand texture factor panel.", "Prefs.UI.Display.TextureTransform", nullptr},
    {TZRID_SHOW_CUSTOM_ISLAND_VISIBILITY_UI, "TZRID_SHOW_CUSTOM_ISLAND_VISIBILITY_UI", "Expand Islands Visibility Panel", "", "Expand Islands Visibility Panel.", "Prefs.UI.Display.Islands", nullptr},
    {TZRID_SHOW_CUSTOM_SELECT_UI, "TZRID_SHOW_CUSTOM_SELECT_UI", "Expand Select Panel", "", "Expand Select Panel.", "Prefs.UI.Display.Select", nullptr},
    {TZRID_SHOW_CUSTOM_VISIBILITY_UI, "TZRID_SHOW_CUSTOM_VISIBILITY_UI", "Expand Visibility Panel", "", "Expand visibility panel.", "Prefs.UI.Display.HideShow", nullptr},
    {TZRID_SHOW_CUSTOM_TRANSFORM_UI, "TZRID_SHOW_CUSTOM_TRANSFORM_UI", "Expand Transform Panel", "", "Expand Transform Panel.", "Prefs.UI.Display.Transform", &ShowsUVSpacePanel},
    {TZRID_SHOW_CUSTOM_PROPORTIONNAL_EDIT_UI, "TZRID_SHOW_CUSTOM_PROPORTIONNAL_EDIT_UI", "Expand Proportional Edit Panel", "", "Expand Proportional Edit Panel.", "Prefs.UI.Display.Proportional", &ShowsProportionalEdit},
    {TZRID_SHOW_CUSTOM_REAL_TIME_OPTIMIZE_UI, "TZRID_SHOW_CUSTOM_REAL_TIME_OPTIMIZE_UI", "Expand Real Time Optimize Panel", "", "Expand Real Time Optimize panel.", "Prefs.UI.Display.RealTimeOptimize", &ShowsRealTimeOptimize},
    {TZRID_SHOW_CUSTOM_EDGE_LOOP_UI, "TZRID_SHOW_CUSTOM_EDGE_LOOP_UI", "Expand Select Panel", "", "Expand help panel.", "Prefs.UI.Display.EdgeLoop", &ShowsEdgeLoop},
    {TZRID_SHOW_POLY_MAGIC_WAND_UI, "TZRID_SHOW_POLY_MAGIC_WAND_UI", "Expand Poly Magic Wand Panel", "", "Expand Poly Magic Wand Panel.", "Prefs.UI.Display.PolyMagicWand", &ShowsPolyMagicWand},
    {TZRID_SHOW_CUSTOM_USE_BRUSH_UI, "TZRID_SHOW_CUSTOM_USE_BRUSH_UI", "Expand Local Edit Panel", "", "Expand brush option panel for the current edit mode.", "Prefs.UI.Display.UseBrush", &ShowsBrushOptions},
    {TZRID_SHOW_CUSTOM_HELP_EDITION_UI, "TZRID_SHOW_CUSTOM_HELP_EDITION_UI", "Expand Help Panel", "", "Expand help panel.", "Prefs.UI.Display.Help", nullptr},
    {TZRID_SHOW_CUSTOM_MULTI_UV_SET_UI, "TZRID_SHOW_CUSTOM_MULTI_UV_SET_UI", "Expand MultiUVSet Panel", "", "Expand multi UV set panel.", "Prefs.UI.Display.MultiUVSet", nullptr},
    {TZRID_SHOW_CUSTOM_MODE_UI, "TZRID_SHOW_CUSTOM_MODE_UI", "Expand Edit Mode Toolbar", "", "Expand Edit Mode Toolbar.", "Prefs.UI.Display.Mode", nullptr},
    {TZRID_SHOW_CUSTOM_PACK_PROPERTIES_UI, "TZRID_SHOW_CUSTOM_PACK_PROPERTIES_UI", "Expand Island Properties Panel", "", "Expand island packing properties panel.", "Prefs.UI.Display.IslandProperties", nullptr},
    {TZRID_SHOW_CUSTOM_ISLAND_GROUPS_UI, "TZRID_SHOW_CUSTOM_ISLAND_GROUPS_UI", "Expand Island Groups Panel", "", "Expand island groups panel.", "Prefs.UI.Display.IslandGroups", nullptr},
    {TZRID_SHOW_EXPLORER_DIALOG_UI, "TZRID_SHOW_EXPLORER_DIALOG_UI", "Explorer Dialog...", "Ctrl-Alt-E", "Show / Hide the explorer dialog.", "Vars.UI.Display.DialogExplorerShown", nullptr},
    {TZRID_SHOW_CUSTOM_PREFERENCE_DIALOG_UI, "TZRID_SHOW_CUSTOM_PREFERENCE_DIALOG_UI", "Preferences Dialog...", "", "Show / Hide the preference dialog.", "Vars.UI.Display.DialogPreferencesShown", nullptr},
};
// clang-format on

enum class ESlotOrder { PanelOnly, ToggleFirst, PanelFirst };

// One panel of the application with its place in the registry. The row holds no maker;
// AddPanelSlot finds one by id. As in SAction, the fields are filled by position.
struct SPanelSlot {
  int id;
  const char* idName;
  // Used only for a placeholder, when no maker supplies the panel. A panel that was made keeps the
  // name it gave itself, so editing this text does not rename it.
  const char* label;
  // While the bool at this path is true; with neither, always.
  const char* shownPath;
  // The alternative to shownPath for a rule that is more than one stored bool. No row sets both;
  // if one did, this would win, because AddPanelSlot assigns it second.
  CRef (*shown)();
  // 0 in the PanelOnly rows, where it is not read. With either other order it must be the id of a
  // row in kPanelToggles, or the lookup throws.
  int toggleId;
  // Whether there is a toggle at all, and on which side of the panel it is registered. Changing it
  // moves entries in the listings that follow registry order.
  ESlotOrder order;
};

// Short forms for the last column of the table below.
constexpr ESlotOrder PO = ESlotOrder::PanelOnly;
constexpr ESlotOrder TF = ESlotOrder::ToggleFirst;
constexpr ESlotOrder PF = ESlotOrder::PanelFirst;

// clang-format off
const SPanelSlot kPanelSlots[] = {
    {TZRID_CUSTOM_MAIN_TOOLBAR_UI, "TZRID_CUSTOM_MAIN_TOOLBAR_UI", "Main Toolbar", nullptr, nullptr, 0, PO},
    {TZRID_CUSTOM_KEYBOARD_MOUSE_CUSTOMIZER_UI, "TZRID_CUSTOM_KEYBOARD_MOUSE_CUSTOMIZER_UI", "Keyboard and Mouse Customizer", "Vars.UI.Display.DialogKeyboardMouseCustomizerShown", nullptr, TZRID_SHOW_KEYBOARD_MOUSE_CUSTOMIZER_UI, TF},
    {TZRID_CUSTOM_EXPORTER_DIALOG_UI, "TZRID_CUSTOM_EXPORTER_DIALOG_UI", "Exporter", "Vars.UI.Display.DialogExporterShown", nullptr, 0, PO},
    {TZRID_CUSTOM_PROJECTION_UI, "TZRID_CUSTOM_PROJECTION_UI", "Projection", nullptr, nullptr, TZRID_SHOW_PROJECTION_UI, TF},
    {TZRID_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI, "TZRID_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI", "Align Straighten Flip", nullptr, nullptr, TZRID_SHOW_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI, TF},
    {TZRID_CUSTOM_AUTOSELECT_UI, "TZRID_CUSTOM_AUTOSELECT_UI", "Auto Seam", nullptr, nullptr, TZRID_SHOW_CUSTOM_AUTOSELECT_UI, PF},
    {TZRID_CUSTOM_AUTOSELECT_ISLANDS_UI, "TZRID_CUSTOM_AUTOSELECT_ISLANDS_UI", "Auto Select Islands", nullptr, nullptr, TZRID_SHOW_CUSTOM_AUTOSELECT_ISLANDS_UI, PF},
    {TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI, "TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI", "Script and Log", "Prefs.UI.Display.ScriptLog", nullptr, TZRID_SHOW_CUSTOM_SCRIPT_LOG_UI, PF},
    {TZRID_CUSTOM_SEAMS_UI, "TZRID_CUSTOM_SEAMS_UI", "Seams", nullptr, nullptr, TZRID_SHOW_CUSTOM_SEAMS_UI, PF},
    {TZRID_CUSTOM_UNWRAP_UI, "TZRID_CUSTOM_UNWRAP_UI", "Unwrap", nullptr, nullptr, TZRID_SHOW_CUSTOM_UNWRAP_UI, PF},
    {TZRID_CUSTOM_LAYOUT_UI, "TZRID_CUSTOM_LAYOUT_UI", "Layout", nullptr, nullptr, TZRID_SHOW_CUSTOM_LAYOUT_UI, PF},
    {TZRID_CUSTOM_GRID_UI, "TZRID_CUSTOM_GRID_UI", "Grid", nullptr, nullptr, TZRID_SHOW_CUSTOM_GRID_UI, PF},
    {TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI, "TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI", "Tile Size and Offset", nullptr, nullptr, TZRID_SHOW_CUSTOM_TILE_UV_SIZE_AND_OFFSET_UI, PF},
    {TZRID_CUSTOM_MULTI_TILE_UI, "TZRID_CUSTOM_MULTI_TILE_UI", "Multi-Tile", nullptr, nullptr, TZRID_SHOW_CUSTOM_MULTI_TILE_UI, PF},
    {TZRID_CUSTOM_TEXTURE_MULTIPLIER_UI, "TZRID_CUSTOM_TEXTURE_MULTIPLIER_UI", "Texture Factors", nullptr, nullptr, TZRID_SHOW_CUSTOM_TEXTURE_MULTIPLIERS_UI, PF},
    {TZRID_CUSTOM_ISLAND_VISIBILITY_UI, "TZRID_CUSTOM_ISLAND_VISIBILITY_UI", "Islands Visibility", nullptr, nullptr, TZRID_SHOW_CUSTOM_ISLAND_VISIBILITY_UI, PF},
    {TZRID_CUSTOM_SELECT_UI, "TZRID_CUSTOM_SELECT_UI", "Select", nullptr, nullptr, TZRID_SHOW_CUSTOM_SELECT_UI, PF},
    {TZRID_CUSTOM_VISIBILITY_UI, "TZRID_CUSTOM_VISIBILITY_UI", "Visibility", nullptr, nullptr, TZRID_SHOW_CUSTOM_VISIBILITY_UI, PF},
    {TZRID_CUSTOM_TRANSFORM_UI, "TZRID_CUSTOM_TRANSFORM_UI", "Transform", nullptr, nullptr, TZRID_SHOW_CUSTOM_TRANSFORM_UI, PF},
    {TZRID_CUSTOM_PROPORTIONAL_EDIT_UI, "TZRID_CUSTOM_PROPORTIONAL_EDIT_UI", "Proportional Edit", nullptr, nullptr, TZRID_SHOW_CUSTOM_PROPORTIONNAL_EDIT_UI, PF},
    {TZRID_CUSTOM_REAL_TIME_OPTIMIZE_UI, "TZRID_CUSTOM_REAL_TIME_OPTIMIZE_UI", "Real Time Optimize", nullptr, nullptr, TZRID_SHOW_CUSTOM_REAL_TIME_OPTIMIZE_UI, PF},
    {TZRID_CUSTOM_EDGE_LOOP_UI, "TZRID_CUSTOM_EDGE_LOOP_UI", "Edge Loop", nullptr, nullptr, TZRID_SHOW_CUSTOM_EDGE_LOOP_UI, PF},
    {TZRID_CUSTOM_POLY_MAGIC_WAND_UI, "TZRID_CUSTOM_POLY_MAGIC_WAND_UI", "Poly Magic Wand", nullptr, nullptr, TZRID_SHOW_POLY_MAGIC_WAND_UI, PF},
    {TZRID_CUSTOM_USE_BRUSH_UI, "TZRID_CUSTOM_USE_BRUSH_UI", "Local Edit", nullptr, nullptr, TZRID_SHOW_CUSTOM_USE_BRUSH_UI, PF},
    {TZRID_CUSTOM_HELP_EDITION_UI, "TZRID_CUSTOM_HELP_EDITION_UI", "Help", nullptr, nullptr, TZRID_SHOW_CUSTOM_HELP_EDITION_UI, PF},
    {TZRID_CUSTOM_MULTI_UV_SET_FEAT_UI, "TZRID_CUSTOM_MULTI_UV_SET_FEAT_UI", "MultiUVSet", nullptr, nullptr, TZRID_SHOW_CUSTOM_MULTI_UV_SET_UI, PF},
    {TZRID_CUSTOM_EDIT_MODE_TOOLBAR_UI, "TZRID_CUSTOM_EDIT_MODE_TOOLBAR_UI", "Edit Mode Toolbar", "Prefs.UI.Display.Mode", nullptr, TZRID_SHOW_CUSTOM_MODE_UI, PF},
    {TZRID_CUSTOM_CANVASLEFT, "TZRID_CUSTOM_CANVASLEFT", "3D Viewport", nullptr, &Shows3DViewport, 0, PO},
    {TZRID_CUSTOM_CANVASRIGHT, "TZRID_CUSTOM_CANVASRIGHT", "UV Viewport", nullptr, &ShowsUVSpacePanel, 0, PO},
    {TZRID_CUSTOM_VIEW_ORIENTATION_SELECTOR_UI, "TZRID_CUSTOM_VIEW_ORIENTATION_SELECTOR_UI", "View Orientation Selector", nullptr, nullptr, 0, PO},
    {TZRID_CUSTOM_SYMMETRY_DIALOG_UI, "TZRID_CUSTOM_SYMMETRY_DIALOG_UI", "Symmetry", "Vars.UI.Display.DialogSymmetryShown", nullptr, 0, PO},
    {TZRID_CUSTOM_PACK_PROPERTIES_UI, "TZRID_CUSTOM_PACK_PROPERTIES_UI", "Island Properties", nullptr, nullptr, TZRID_SHOW_CUSTOM_PACK_PROPERTIES_UI, TF},
    {TZRID_CUSTOM_ISLAND_GROUPS_UI, "TZRID_CUSTOM_ISLAND_GROUPS_UI", "Island Groups", nullptr, nullptr, TZRID_SHOW_CUSTOM_ISLAND_GROUPS_UI, TF},
    {TZRID_CUSTOM_EXPLORER_DIALOG_UI, "TZRID_CUSTOM_EXPLORER_DIALOG_UI", "Explorer", "Vars.UI.Display.DialogExplorerShown", nullptr, TZRID_SHOW_EXPLORER_DIALOG_UI, TF},
    {TZRID_CUSTOM_PREFERENCE_DIALOG_UI, "TZRID_CUSTOM_PREFERENCE_DIALOG_UI", "Preferences", "Vars.UI.Display.DialogPreferencesShown", nullptr, TZRID_SHOW_CUSTOM_PREFERENCE_DIALOG_UI, TF},
    {TZRID_CUSTOM_POLYGROUP_SELECTION_DIALOG_UI, "TZRID_CUSTOM_POLYGROUP_SELECTION_DIALOG_UI", "Polygroup Selection", "Vars.UI.Display.DialogPolygroupSelectionShown", nullptr, 0, PO},
    {TZRID_CUSTOM_MESH_DISPLAY_UI, "TZRID_CUSTOM_MESH_DISPLAY_UI", "Mesh Display", nullptr, nullptr, 0, PO},
    {TZRID_CUSTOM_SKELETON_MESH_VISUALIZER_UI, "TZRID_CUSTOM_SKELETON_MESH_VISUALIZER_UI", "Mesh Visualizer", nullptr, nullptr, 0, PO},
};
// clang-format on

const SPanelToggle& FindPanelToggle(int id) {
  // A linear search is enough, as it runs once for each slot with a toggle while the features are
  // built. The returned reference points into the constant table and stays valid for the life of
  // the program.
  for (const SPanelToggle& toggle : kPanelToggles) {
    if (toggle.id == id) return toggle;
  }
  // Reached when a slot names a toggle that has no row. Throwing stops the registration at once
  // and names the id, where a silent skip would leave a panel without its toggle.
  throw NTZR::CEx("FindPanelToggle: no panel toggle " + std::to_string(id));
}

// Registers one table row. The two toggle kinds differ in who carries out the click: a bound
// toggle writes its value through its binder, while a plain one only displays a value and leaves
// the work to CApp::OnCommandEvent.
void AddAction(CFeature& app, const SAction& action) {
  // Each kind returns from its own case and there is no default, so a kind added to the enum
  // without a case here would register nothing.
  switch (action.kind) {
    case EActionKind::Button:
      app.AddButton(action.id, action.idName, action.label, action.hotkey, action.help,
                    action.iconRow, action.iconColumn);
      return;
    case EActionKind::BoundToggle:
      // Needs a valuePath, as that is where the toggle's state is kept. No branch in the command
      // handler is needed for these ids, since the handler returns early for features that have a
      // set binder.
      app.AddBoundToggle(action.id, action.idName, NewPathBinder(action.valuePath), action.label,
                         action.hotkey, action.help, action.iconRow, action.iconColumn);
      return;
    case EActionKind::Toggle: {
      // A value binder only: the click reaches the command handler, which
      // runs the library command rather than writing the value.
      app.AddToggle(action.id, action.idName, action.label, action.hotkey, action.help,
                    action.iconRow, action.iconColumn);
      // Fetched only after AddToggle, because the feature has to be registered before it can be
      // found by id.
      CFeature& toggle = *app.GetFeatureToSet(action.id);
      // Shows the state without offering a way to write it. For the symmetry toggles the handler
      // goes on to ToggleSymmetry, which changes a copy of the plane and sends it with
      // TZRID_CMD_SYMMETRY_SET; the display then follows the mesh's own plane.
      toggle.m_valueBinder = NewPathBinder(action.valuePath);
      // Optional: the symmetry switch itself has no enable path, while its "Local" companion does.
      // Without one the feature's enable binder is left as AddToggle made it.
      if (action.enablePath != nullptr) toggle.m_enableBinder = NewPathBinder(action.enablePath);
      return;
    }
  }
}

// Adds the toggle that expands or shows a panel. Its show rule belongs to the toggle alone; the
// panel's rule comes from the slot, so the grid toggle has a condition although the grid slot
// lists none.
void AddPanelToggle(CFeature& app, const SPanelToggle& toggle) {
  CFeatureWidget& widget = app.AddBoundToggle(toggle.id, toggle.idName, NewPathBinder(toggle.path),
                                              toggle.label, toggle.hotkey, toggle.help, -1, -1);
  // A null rule leaves the widget's show binder untouched, which the table reads as shown at all
  // times.
  if (toggle.shown != nullptr) widget.m_showBinder = toggle.shown();
}

// The slots whose features this folder makes itself, the windows among them
// over the main frame (none in tests without one); null for the others.
CFeature* MakeShellFeature(CApp& app, int id) {
  // Each branch creates a new object and returns a bare pointer, which AddPanelSlot configures and
  // then passes to AddComposite.
  if (id == TZRID_CUSTOM_SKELETON_MESH_VISUALIZER_UI)
    return new CFeatureMeshVisualizer("MeshDebug");
  if (id == TZRID_CUSTOM_ISLAND_GROUPS_UI) return new CFeatureIslandGroups();
  // Compares with the class's own constant instead of a TZRID name, so the customizer's row in
  // kPanelSlots must carry that same value to arrive here.
  if (id == CFeatureKeyboardMouseCustomizer::kFeatureId) {
    return new CFeatureKeyboardMouseCustomizer(app.GetFrame(), id);
  }
  // The frame is read while the features are being built. It has to be set on the application
  // before BuildFeatures runs if the window is to receive it.
  if (id == TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI)
    return new CFeatureScriptLog(app, app.GetFrame(), id);
  if (id == TZRID_CUSTOM_EXPLORER_DIALOG_UI) return new CFeatureExplorer(app, app.GetFrame(), id);
  // Not an error: null tells AddPanelSlot to try the registered makers next.
  return nullptr;
}

// Registers a slot in a fixed sequence: a leading toggle, the panel, a trailing toggle, then any
// extra entry tied to that slot. The panel comes from this folder's makers, else from a registered
// maker, else it is an empty placeholder.
void AddPanelSlot(CApp& app, const SPanelSlot& slot) {
  // The lookup comes before the panel is created, so a wrong toggleId throws here with nothing of
  // this slot registered yet.
  if (slot.order == ESlotOrder::ToggleFirst) AddPanelToggle(app, FindPanelToggle(slot.toggleId));
  CFeature* panel = MakeShellFeature(app, slot.id);
  if (panel == nullptr) panel = MakeRegisteredFeature(slot.id);
  // Recorded before the placeholder is created; afterwards the pointer is non-null in both cases
  // and could not tell them apart.
  const bool made = panel != nullptr;
  if (panel == nullptr) panel = new CFeature();
  // A slot whose maker is not registered (tests of the shell alone) holds
  // its place: its label, its show rule and its toggle, so the frame, the
  // menus and the scripts see the registry's order.
  if (!made) {
    // Done for placeholders only, so that a real panel's own name, help and id are not overwritten
    // with the table's.
    panel->m_longName = slot.label;
    panel->m_help = slot.label;
    panel->m_id = slot.id;
  }
  // Applies to real panels as well as placeholders and replaces a show binder the maker may have
  // set. When the slot gives neither a path nor a function, the panel's own binder stays.
  if (slot.shownPath != nullptr) panel->m_showBinder = NewPathBinder(slot.shownPath);
  if (slot.shown != nullptr) panel->m_showBinder = slot.shown();
  // The show rule is already in place when the panel joins the registry.
  app.AddComposite(slot.id, slot.idName, panel);
  if (slot.order == ESlotOrder::PanelFirst) AddPanelToggle(app, FindPanelToggle(slot.toggleId));
  // Not a slot of its own, so it is tied to the explorer's to fix its position: after the explorer
  // panel and before the toggle of the Preferences slot that follows. Moving the explorer row
  // moves this button with it.
  if (slot.id == TZRID_CUSTOM_EXPLORER_DIALOG_UI) {
    app.AddButton(TZRID_S_PREFERENCE_DIALOG_UI, "TZRID_S_PREFERENCE_DIALOG_UI", "Preferences...",
                  "", "Global settings of Tessora", -1, -1);
  }
  // Placed the same way, directly after the polygroup selection panel. The value is bound to the
  // preference path, so it is stored there rather than in the panel.
  if (slot.id == TZRID_CUSTOM_POLYGROUP_SELECTION_DIALOG_UI) {
    app.AddRealValue(TZRID_SELECT_SIMILARITY_UI, "TZRID_SELECT_SIMILARITY_UI",
                     NewPathBinder("Prefs.Similar.AreaSimilarity"), "Similarity",
                     "Required similarity for the similar features to process similar islands. 0 "
                     "will process all topologically equal islands, 1 will process islands that "
                     "have exact matching geometric properties.",
                     0.0, 1.0, 0.0, 0.9999, 0.1);
  }
}

}  // namespace

// Fills the registry in four blocks: scripting commands, actions, recent files between the two
// action tables, and panel slots. The sequence is the visible order of the commands. It also
// matters for an id registered twice, since the command handler takes the first match it is given.
void CApp::BuildFeatures() {
  for (const SScriptCommand& command : GetScriptCommands()) {
    // defaults is called here and its result dereferenced, so each command in the table must
    // supply a function that yields an object.
    AddScriptCommand(command.id, command.idName, command.label, command.help, *command.defaults());
  }
  for (const SAction& action : kActionsBeforeRecentFiles) AddAction(*this, action);
  // Ids and id names count from 0 but the texts count from 1: i = 0 gives TZRID_LOAD_RECENT_0_UI
  // with "Load Recent File 1", and i = 7 ends at "Load Recent File 8". These labels are starting
  // texts; UpdateRecentFileLabels puts the stored paths into the menu.
  for (int i = 0; i < kRecentFileCount; ++i) {
    const std::string number = std::to_string(i + 1);
    AddButton(TZRID_LOAD_RECENT_0_UI + i, "TZRID_LOAD_RECENT_" + std::to_string(i) + "_UI",
              "Load Recent File " + number, "", "Reload recent loaded/saved file " + number, -1,
              -1);
  }
  for (const SAction& action : kActionsAfterRecentFiles) AddAction(*this, action);
  // Last, so the commands and actions are already registered when the panel constructors, some of
  // which receive the application, run.
  for (const SPanelSlot& slot : kPanelSlots) AddPanelSlot(*this, slot);
}
