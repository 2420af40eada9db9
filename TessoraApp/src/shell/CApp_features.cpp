// The command registry: the scripting commands, the application's own
// actions and the panel slots with their expand toggles, in the order that
// the Lua globals, the menus and every listing of the commands follow.
#include <initializer_list>

#include "engine/deformpaintparams.h"
#include "engine/editingparams.h"
#include "engine/ioparams.h"
#include "engine/packparams.h"
#include "engine/selectparams.h"
#include "engine/unfoldparams.h"
#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "feature/CEditModeBoolBinder.h"
#include "feature/CFeatureIslandGroups.h"
#include "feature/CFeatureMeshVisualizer.h"
#include "feature/CFeatureWidget.h"
#include "feature/FeatureIds.h"
#include "io/postscriptexport.h"
#include "shell/CApp.h"
#include "shell/CFeatureExplorer.h"
#include "shell/CFeatureKeyboardMouseCustomizer.h"
#include "shell/CFeatureScriptLog.h"
#include "shell/CFrame.h"
#include "shell/CTaskDataTreeChange.h"
#include "shell/FeatureMakers.h"
#include "value/cex.h"
#include "value/csymplane.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// ---- Default parameters of the scripting commands ------------------------------------

CRef NoParameters() { return NTZR::NewValOfType(CVal::TYPE_NONE); }

CRef OneString() { return NTZR::NewVal(std::string()); }

// Declared so that a caller may pass it, never merged in as a default.
CRef WithUndefaultedEntry(CRef schema, const char* key, CRef value) {
  schema->Add(key, std::move(value));
  return schema;
}

CRef ExportDefaults() {
  return WithUndefaultedEntry(NTZR::CTaskExportParams::BuildSchema(), "__UpdateUIObjFileName",
                              NTZR::NewVal(false));
}

CRef ConstrainDefaults() {
  return WithUndefaultedEntry(NTZR::CTaskConstrainParams::BuildSchema(), "__Deform",
                              NTZR::NewValOfType(CVal::TYPE_TABLE));
}

struct SScriptCommand {
  int id;
  const char* idName;
  const char* label;
  const char* help;
  CRef (*defaults)();
};

// clang-format off
const SScriptCommand kScriptCommands[] = {
    {2, "TZRID_CMD_LOAD", "Import mesh data", "Import mesh data from file or specified data", &NTZR::CTaskImportParams::BuildSchema},
    {3, "TZRID_CMD_INIT_LIB", "Init Lib", "Must be executed once at start", &NTZR::CTaskInitParams::BuildSchema},
    {1, "TZRID_CMD_SAVE", "Save", "Save mesh into file", &ExportDefaults},
    {40, "TZRID_CMD_PAINT_MAP", "Paint Map", "Modify map values", &NTZR::CTaskPaintParams::BuildSchema},
    {36, "TZRID_CMD_PS_EXPORT", "Export PS", "Export UV layout in a postscript file.", &NTZR::CTaskPSExport::CParams::BuildSchema},
    {37, "TZRID_CMD_RASTER_EXPORT", "Export Renderized UV Layout", "Exports UV layout in an image file.", &NTZR::CTaskRasterExportParams::BuildSchema},
    {28, "TZRID_CMD_HIDE", "Hide Isolate Show", "Hide or Isolate or Show, the selection set or a given list of primitives or islands", &NTZR::CTaskHideParams::BuildSchema},
    {21, "TZRID_CMD_CUT", "Cut", "Cut mesh using specified parameters.", &NTZR::CTaskCutParams::BuildSchema},
    {22, "TZRID_CMD_WELD", "Weld", "Weld edges", &NTZR::CTaskWeldParams::BuildSchema},
    {23, "TZRID_CMD_RESET_TO_3D", "Copy XYZ Coordinates to UVW space", "Copy XYZ coordinates to UVW space, keeping current UVW space topology (no weld)", &NTZR::CTaskXYZToUVWParams::BuildSchema},
    {6, "TZRID_CMD_UNFOLD", "Unfold", "Unfold using specified parameters.", &NTZR::CTaskUnfoldParams::BuildSchema},
    {35, "TZRID_CMD_SYMMETRY_SET", "Set Symmetry Params", "Set symmetry plane parameters", &NTZR::CSymPlane::BuildDefaults},
    {24, "TZRID_CMD_CONSTRAIN", "Constrain and Pin", "Constrain/UnConstrain and Pin/UnPin", &ConstrainDefaults},
    {4, "TZRID_CMD_UNDO", "Undo", "Undo last command", &NoParameters},
    {5, "TZRID_CMD_REDO", "Redo", "Redo undoed command", &NoParameters},
    {10, "TZRID_CMD_OPTIMIZE", "Optimize", "Optimize UV coordinates to reduce their distortion and stretching", &NTZR::CTaskOptimizeParams::BuildSchema},
    {8, "TZRID_CMD_PACK", "Pack", "Pack island algorithm", &NTZR::CTaskPackParams::BuildSchema},
    {38, "TZRID_CMD_SELECT", "Select", "Selection task", &NTZR::CTaskSelectParams::BuildSchema},
    {25, "TZRID_CMD_MOVE", "Move UV Selection", "Transform UV Selection", &NTZR::CTaskMoveParams::BuildSchema},
    {39, "TZRID_CMD_DEFORM", "Deform UV Selection", "Transform UV Selection then apply optimize algorithm if specified", &NTZR::CTaskDeformParams::BuildSchema},
    {11, "TZRID_CMD_ISLAND_PROPERTIES", "Island Properties", "Change islands properties", &NTZR::CTaskIslandPropertiesParams::BuildSchema},
    {12, "TZRID_CMD_ISLAND_GROUPS", "Island Groups", "Create/delete and change properties of island groups", &NTZR::CTaskIslandGroupParams::BuildSchema},
    {TZRID_CMD_SET, "TZRID_CMD_SET", "Set Application Variable Value", "Set Application Variable Value", &CTaskDataTreeChangeParam::BuildDefaults},
    {30, "TZRID_CMD_GENERATE_SCRIPTING_HELP", "Generate Help String or File", "Generate Help String or File", &NoParameters},
    {31, "TZRID_CMD_QUIT", "Quit ", "Quit this program", &NoParameters},
    {20, "TZRID_CMD_SAVE_PREFERENCES", "Save Preferences", "Save preferences and current settings", &NoParameters},
    {7, "TZRID_CMD_LOAD_USER_TEXTURE", "Load User Texture", "Load a texture from an image file (used for the viewports)", &OneString},
    {18, "TZRID_CMD_COUNT", "Get Table Element Count", "Get table element count.", &OneString},
    {16, "TZRID_CMD_GET", "Get Some Data", "Get some application data.", &OneString},
    {17, "TZRID_CMD_GET_AS_STRING", "Get Some Data as String", "Get some application data and transform them into a string.", &OneString},
    {19, "TZRID_CMD_TEST", "Test algorithms", "Test internal code of Tessora", &NoParameters},
    {29, "TZRID_CMD_LOAD_PREFS", "Load Preferences From File", "Load preferences and set UI widgets according to the loaded values", &NoParameters},
    {34, "TZRID_CMD_ISLAND_COPY", "Clone Similar Island's Properties", "Copy UV coordinates or Island selection state or Edge selection state of the selected islands to islands having the same topology", &NTZR::CTaskTopoCopyParams::BuildSchema},
    {32, "TZRID_CMD_ISLAND_COPY_UV", "Clone Similar Island's UVs", "Copy UV coordinates of the selected islands on islands having the same topology (make a stacks with islands)", &NoParameters},
    {33, "TZRID_CMD_ISLAND_COPY_EDGESEL", "Clone Selection Across Similar Islands", "Copy edge selection across islands having the same topology", &NoParameters},
    {26, "TZRID_CMD_SELECT_SIMILAR_ISLANDS", "Select Similar Islands", "Select the others islands having the same vertices/face connectivity", &NoParameters},
    {27, "TZRID_CMD_UVSET", "Manipulate UVSet", "Select / Create / Copy UVSets", &NTZR::CTaskUVSetParams::BuildSchema},
};
// clang-format on

// ---- The application's own actions --------------------------------------------------

enum class EActionKind { Button, Toggle, BoundToggle };

struct SAction {
  int id;
  const char* idName;
  EActionKind kind;
  const char* label;
  const char* hotkey;
  const char* help;
  // The bound path of a bound toggle; the value shown by a plain toggle,
  // whose click the command handler carries out.
  const char* valuePath = nullptr;
  const char* enablePath = nullptr;
  int iconRow = -1;
  int iconColumn = -1;
};

constexpr EActionKind B = EActionKind::Button;
constexpr EActionKind T = EActionKind::Toggle;
constexpr EActionKind BT = EActionKind::BoundToggle;
constexpr int kFirstRecentFileId = 50;
constexpr int kRecentFileCount = 8;

// clang-format off
const SAction kActionsBeforeRecentFiles[] = {
    {14, "TZRID_CMD_RESET_PREFS", B, "Reset all preferences", "", "Set preferences at their initial state as if Tessora was just been installed"},
    {15, "TZRID_CMD_RESET_VARS", B, "Reset all UI states", "", "Set user interface at its initial states as if Tessora was just been launched"},
    {5006, "TZRID_QUIT_UI", B, "Quit ", "Ctrl-Q", "Quit this program"},
    {407, "TZRID_SYMMETRY_ENABLED_UI", T, "Enable/Disable", "Alt-S", "Enable/Disable symmetry mode for selection, unfolding and edition", "Lib.Mesh.SymPlane.Enabled", nullptr, 5, 8},
    {408, "TZRID_SYMMETRY_LOCAL_MODE_ENABLE_UI", T, "Local", "", "Enable/Disable symmetry local mode. When enabled, symmetric islands will remain at their place while their symmetric counterparts are translated.", "Lib.Mesh.SymPlane.LocalMode", "Lib.Mesh.SymPlane.Enabled", 5, 8},
    {58, "TZRID_RECENT_FILE_LIST_OPEN_3D_ENABLE_UI", BT, "Recent File List Ignore UV Data Mode Enable", "", "When checked, the recent file list will load only the 3D data. If unchecked, the UV data are also loaded.", "Prefs.RecentListOpen3D"},
    {49, "TZRID_RELOAD_UI", B, "ReLoad", "Ctrl-R", "ReLoad last loaded mesh file"},
    {48, "TZRID_RELOAD_UV_UI", B, "ReLoad UV", "Ctrl-Shift-R", "ReLoad with UVs the last loaded mesh file"},
    {62, "TZRID_SAVE_INCREMENT_UI", B, "Save As New Version", "Alt-Shift-S", "Saves and add or increment a version number in the file name"},
    {131, "TZRID_LOAD_TEXTURE_MAP_UI", B, "Load Texture Map...", "Ctrl-T", "Load a texture from an image file (used in viewports)"},
};

const SAction kActionsAfterRecentFiles[] = {
    {47, "TZRID_LOAD_DRAG_N_DROP_UI", B, "Drag and Drop File", "", "Load file by drag and drop."},
    {257, "TZRID_MOVE_RIGHT_UI", B, "Move Right", "Ctrl-RIGHT", "Move right selection by one grid subdivision unit"},
    {258, "TZRID_MOVE_LEFT_UI", B, "Move Left", "Ctrl-LEFT", "Move left selection by one grid subdivision unit"},
    {259, "TZRID_MOVE_UP_UI", B, "Move Up", "Ctrl-UP", "Move up selection by one grid subdivision unit"},
    {260, "TZRID_MOVE_DOWN_UI", B, "Move Down", "Ctrl-DOWN", "Move down selection by one grid subdivision unit"},
    {261, "TZRID_SUB_MOVE_RIGHT_UI", B, "Small Move Right", "RIGHT", "Move right selection by one grid subdivision unit square"},
    {262, "TZRID_SUB_MOVE_LEFT_UI", B, "Small Move Left", "LEFT", "Move left selection by one grid subdivision unit square"},
    {263, "TZRID_SUB_MOVE_UP_UI", B, "Small Move Up", "UP", "Move up selection by one grid subdivision unit square"},
    {264, "TZRID_SUB_MOVE_DOWN_UI", B, "Small Move Down", "DOWN", "Move down selection by one grid subdivision unit square"},
    {265, "TZRID_TILE_MOVE_RIGHT_UI", B, "Tile Move Right", "Shift-RIGHT", "Move right selection by one tile unit"},
    {266, "TZRID_TILE_MOVE_LEFT_UI", B, "Tile Move Left", "Shift-LEFT", "Move left selection by one tile unit"},
    {267, "TZRID_TILE_MOVE_UP_UI", B, "Tile Move Up", "Shift-UP", "Move up selection by one tile unit"},
    {268, "TZRID_TILE_MOVE_DOWN_UI", B, "Tile Move Down", "Shift-DOWN", "Move down selection by one tile unit"},
    {206, "TZRID_CROSSING_ENABLE_UI", BT, "Selection Crossing Mode", "", "When active, primitives will be selected even if they are partially inside the selection volume", "Prefs.RectangleCrossingOn"},
    {63, "TZRID_INFOS_UI", B, "Mesh Informations...", "", "Show some informations statistic on the current loaded mesh."},
    {141, "TZRID_TOPO_REPPORT_UI", B, "Topology Repport (Debug)", "", "Show topology errors information if any"},
    {628, "TZRID_ABOUT_UI", B, "About Tessora...", "", "About Tessora"},
    {67, "TZRID_SHOW_EULA_UI", B, "End User License Agreement (EULA)...", "", "Show the contract between Vantel-Works and purchaser, establishing the Vantel-Works's right to use Tessora."},
    {138, "TZRID_BASIC_TUTORIALS_UI", B, "Beta Tutorial Videos...", "", "Launch browser on videos page to learn the basics of Tessora beta"},
    {137, "TZRID_OPEN_HOWTO_DIALOG_UI", B, "HowTo Videos...", "", "Launch browser on HowTo videos"},
    {5009, "TZRID_COMMAND_HELP_UI", B, "Help...", "", "Display Tessora Command List"},
    {134, "TZRID_GO_TO_FORUM_UI", B, "Forum...", "", "Launch browser at the official Tessora forum page..."},
    {135, "TZRID_GO_TO_DOWNLOAD_UI", B, "Download...", "", "Launch browser at the official Tessora downloading page..."},
};
// clang-format on

CRef NewPathBinder(const char* path) { return CRef(new CBinder(path, CVal())); }

// ---- Show conditions -------------------------------------------------------------------

// A bool recomputed from "Vars" at every refresh; no setter.
CRef NewVarsCondition(bool (*condition)(const CVal& vars)) {
  return CRef(new CCustomBinder(
      CVal::TYPE_BOOL,
      [condition](CCustomBinder& binder) {
        binder.GetBoolRef() = condition(*GetAppHost().GetAppFeature().GetNode("Vars"));
      },
      nullptr));
}

// 1 shows only the 3D viewport, 2 only the UV viewport.
int ViewportsMode(const CVal& vars) { return vars.GetIntByPath("Layout.ViewportsMode"); }

int ModeMask(std::initializer_list<int> modes) {
  int mask = 0;
  for (int mode : modes) mask |= 1 << mode;
  return mask;
}

// True while the edit mode's element mode is one of elementModes (empty:
// any) and its tool mode one of toolModes.
CRef NewEditModeCondition(std::initializer_list<int> elementModes,
                          std::initializer_list<int> toolModes) {
  auto* condition = new CEditModeBoolBinder(-1);
  condition->m_toolModeMask = ModeMask(toolModes);
  if (elementModes.size() != 0) condition->m_elementModeMask = ModeMask(elementModes);
  return CRef(condition);
}

constexpr int kToolSelect = 1;
constexpr int kToolProtect = 7;
constexpr int kToolUnnamed = 13;

CRef ShowsAlignStraightenFlip() { return CRef(new CEditModeBoolBinder(kToolSelect, kToolUnnamed)); }
CRef ShowsAutoSeams() {
  return NewEditModeCondition({CEditMode::ELEMENT_EDGE}, {kToolSelect, kToolProtect});
}
CRef ShowsAutoSelectIslands() {
  return NewEditModeCondition({CEditMode::ELEMENT_ISLAND}, {kToolSelect});
}
CRef ShowsProportionalEdit() {
  return NewEditModeCondition(
      {CEditMode::ELEMENT_POINT, CEditMode::ELEMENT_EDGE, CEditMode::ELEMENT_POLYGON},
      {kToolSelect, kToolUnnamed});
}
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
CRef ShowsBrushOptions() {
  // The brush tools, Density to Drag.
  return NewEditModeCondition({}, {5, 6, 7, 8, 9, 10, 11, 12});
}
CRef ShowsUVSpacePanel() {
  return NewVarsCondition([](const CVal& vars) { return ViewportsMode(vars) != 1; });
}
CRef Shows3DViewport() {
  return NewVarsCondition([](const CVal& vars) { return ViewportsMode(vars) != 2; });
}

// ---- The panel slots and their toggles ------------------------------------------------

struct SPanelToggle {
  int id;
  const char* idName;
  const char* label;
  const char* hotkey;
  const char* help;
  const char* path;
  CRef (*shown)();  // null: always shown
};

// clang-format off
const SPanelToggle kPanelToggles[] = {
    {606, "TZRID_SHOW_KEYBOARD_MOUSE_CUSTOMIZER_UI", "Keyboard Mouse Customizer...", "", "Open the keyboard and mouse customizer dialog", "Vars.UI.Display.DialogKeyboardMouseCustomizerShown", nullptr},
    {241, "TZRID_SHOW_PROJECTION_UI", "Expand Projection Panel", "", "Expand classic projection panel.", "Prefs.UI.Display.Projection", nullptr},
    {289, "TZRID_SHOW_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI", "Expand Alight Straighten Flip Panel", "", "Expand Alight Straighten Flip  panel.", "Prefs.UI.Display.AlignStraightenFlip", &ShowsAlignStraightenFlip},
    {288, "TZRID_SHOW_CUSTOM_AUTOSELECT_UI", "Expand Auto Seam Panel", "", "Expand Auto Seam panel.", "Prefs.UI.Display.AutoSelect", &ShowsAutoSeams},
    {290, "TZRID_SHOW_CUSTOM_AUTOSELECT_ISLANDS_UI", "Expand Auto Select Islands Panel", "", "Expand Auto Select Islands Panel.", "Prefs.UI.Display.AutoSelectIslands", &ShowsAutoSelectIslands},
    {333, "TZRID_SHOW_CUSTOM_SCRIPT_LOG_UI", "Show Script Log Window", "L", "Show script and log window.", "Prefs.UI.Display.ScriptLog", nullptr},
    {270, "TZRID_SHOW_CUSTOM_SEAMS_UI", "Expand Seams Panel", "", "Expand seams panel.", "Prefs.UI.Display.Seams", nullptr},
    {271, "TZRID_SHOW_CUSTOM_UNWRAP_UI", "Expand Unwrap Panel", "", "Expand unfold and optimize panel.", "Prefs.UI.Display.UnfoldOptimize", nullptr},
    {272, "TZRID_SHOW_CUSTOM_LAYOUT_UI", "Expand Layout Panel", "", "Expand pack and layout panel.", "Prefs.UI.Display.PackLayout", nullptr},
    {281, "TZRID_SHOW_CUSTOM_GRID_UI", "Expand Grid Panel", "", "Expand grid panel.", "Prefs.UI.Display.Grid", &ShowsUVSpacePanel},
    {277, "TZRID_SHOW_CUSTOM_TILE_UV_SIZE_AND_OFFSET_UI", "Expand Tile Size and Offset Panel", "", "Expand Tile size and offset Panel.", "Prefs.UI.Display.TileSizeOffset", &ShowsUVSpacePanel},
    {276, "TZRID_SHOW_CUSTOM_MULTI_TILE_UI", "Expand Multi-Tile Panel", "", "Expand multi-tile panel.", "Prefs.UI.Display.MultiTile", &ShowsUVSpacePanel},
    {275, "TZRID_SHOW_CUSTOM_TEXTURE_MULTIPLIERS_UI", "Expand Texture Factors Panel", "", "Expand texture factor panel.", "Prefs.UI.Display.TextureTransform", nullptr},
    {279, "TZRID_SHOW_CUSTOM_ISLAND_VISIBILITY_UI", "Expand Islands Visibility Panel", "", "Expand Islands Visibility Panel.", "Prefs.UI.Display.Islands", nullptr},
    {269, "TZRID_SHOW_CUSTOM_SELECT_UI", "Expand Select Panel", "", "Expand Select Panel.", "Prefs.UI.Display.Select", nullptr},
    {278, "TZRID_SHOW_CUSTOM_VISIBILITY_UI", "Expand Visibility Panel", "", "Expand visibility panel.", "Prefs.UI.Display.HideShow", nullptr},
    {285, "TZRID_SHOW_CUSTOM_TRANSFORM_UI", "Expand Transform Panel", "", "Expand Transform Panel.", "Prefs.UI.Display.Transform", &ShowsUVSpacePanel},
    {287, "TZRID_SHOW_CUSTOM_PROPORTIONNAL_EDIT_UI", "Expand Proportional Edit Panel", "", "Expand Proportional Edit Panel.", "Prefs.UI.Display.Proportional", &ShowsProportionalEdit},
    {286, "TZRID_SHOW_CUSTOM_REAL_TIME_OPTIMIZE_UI", "Expand Real Time Optimize Panel", "", "Expand Real Time Optimize panel.", "Prefs.UI.Display.RealTimeOptimize", &ShowsRealTimeOptimize},
    {284, "TZRID_SHOW_CUSTOM_EDGE_LOOP_UI", "Expand Select Panel", "", "Expand help panel.", "Prefs.UI.Display.EdgeLoop", &ShowsEdgeLoop},
    {232, "TZRID_SHOW_POLY_MAGIC_WAND_UI", "Expand Poly Magic Wand Panel", "", "Expand Poly Magic Wand Panel.", "Prefs.UI.Display.PolyMagicWand", &ShowsPolyMagicWand},
    {283, "TZRID_SHOW_CUSTOM_USE_BRUSH_UI", "Expand Local Edit Panel", "", "Expand brush option panel for the current edit mode.", "Prefs.UI.Display.UseBrush", &ShowsBrushOptions},
    {282, "TZRID_SHOW_CUSTOM_HELP_EDITION_UI", "Expand Help Panel", "", "Expand help panel.", "Prefs.UI.Display.Help", nullptr},
    {292, "TZRID_SHOW_CUSTOM_MULTI_UV_SET_UI", "Expand MultiUVSet Panel", "", "Expand multi UV set panel.", "Prefs.UI.Display.MultiUVSet", nullptr},
    {291, "TZRID_SHOW_CUSTOM_MODE_UI", "Expand Edit Mode Toolbar", "", "Expand Edit Mode Toolbar.", "Prefs.UI.Display.Mode", nullptr},
    {273, "TZRID_SHOW_CUSTOM_PACK_PROPERTIES_UI", "Expand Island Properties Panel", "", "Expand island packing properties panel.", "Prefs.UI.Display.IslandProperties", nullptr},
    {274, "TZRID_SHOW_CUSTOM_ISLAND_GROUPS_UI", "Expand Island Groups Panel", "", "Expand island groups panel.", "Prefs.UI.Display.IslandGroups", nullptr},
    {468, "TZRID_SHOW_EXPLORER_DIALOG_UI", "Explorer Dialog...", "Ctrl-Alt-E", "Show / Hide the explorer dialog.", "Vars.UI.Display.DialogExplorerShown", nullptr},
    {572, "TZRID_SHOW_CUSTOM_PREFERENCE_DIALOG_UI", "Preferences Dialog...", "", "Show / Hide the preference dialog.", "Vars.UI.Display.DialogPreferencesShown", nullptr},
};
// clang-format on

enum class ESlotOrder { PanelOnly, ToggleFirst, PanelFirst };

struct SPanelSlot {
  int id;
  const char* idName;
  const char* label;
  // While the bool at this path is true; with neither, always.
  const char* shownPath;
  CRef (*shown)();
  int toggleId;
  ESlotOrder order;
};

constexpr ESlotOrder PO = ESlotOrder::PanelOnly;
constexpr ESlotOrder TF = ESlotOrder::ToggleFirst;
constexpr ESlotOrder PF = ESlotOrder::PanelFirst;

// clang-format off
const SPanelSlot kPanelSlots[] = {
    {302, "TZRID_CUSTOM_MAIN_TOOLBAR_UI", "Main Toolbar", nullptr, nullptr, 0, PO},
    {293, "TZRID_CUSTOM_KEYBOARD_MOUSE_CUSTOMIZER_UI", "Keyboard and Mouse Customizer", "Vars.UI.Display.DialogKeyboardMouseCustomizerShown", nullptr, 606, TF},
    {329, "TZRID_CUSTOM_EXPORTER_DIALOG_UI", "Exporter", "Vars.UI.Display.DialogExporterShown", nullptr, 0, PO},
    {332, "TZRID_CUSTOM_PROJECTION_UI", "Projection", nullptr, nullptr, 241, TF},
    {315, "TZRID_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI", "Align Straighten Flip", nullptr, nullptr, 289, TF},
    {306, "TZRID_CUSTOM_AUTOSELECT_UI", "Auto Seam", nullptr, nullptr, 288, PF},
    {307, "TZRID_CUSTOM_AUTOSELECT_ISLANDS_UI", "Auto Select Islands", nullptr, nullptr, 290, PF},
    {TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI, "TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI", "Script and Log", "Prefs.UI.Display.ScriptLog", nullptr, 333, PF},
    {295, "TZRID_CUSTOM_SEAMS_UI", "Seams", nullptr, nullptr, 270, PF},
    {308, "TZRID_CUSTOM_UNWRAP_UI", "Unwrap", nullptr, nullptr, 271, PF},
    {309, "TZRID_CUSTOM_LAYOUT_UI", "Layout", nullptr, nullptr, 272, PF},
    {310, "TZRID_CUSTOM_GRID_UI", "Grid", nullptr, nullptr, 281, PF},
    {311, "TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI", "Tile Size and Offset", nullptr, nullptr, 277, PF},
    {312, "TZRID_CUSTOM_MULTI_TILE_UI", "Multi-Tile", nullptr, nullptr, 276, PF},
    {313, "TZRID_CUSTOM_TEXTURE_MULTIPLIER_UI", "Texture Factors", nullptr, nullptr, 275, PF},
    {314, "TZRID_CUSTOM_ISLAND_VISIBILITY_UI", "Islands Visibility", nullptr, nullptr, 279, PF},
    {322, "TZRID_CUSTOM_SELECT_UI", "Select", nullptr, nullptr, 269, PF},
    {316, "TZRID_CUSTOM_VISIBILITY_UI", "Visibility", nullptr, nullptr, 278, PF},
    {318, "TZRID_CUSTOM_TRANSFORM_UI", "Transform", nullptr, nullptr, 285, PF},
    {319, "TZRID_CUSTOM_PROPORTIONAL_EDIT_UI", "Proportional Edit", nullptr, nullptr, 287, PF},
    {320, "TZRID_CUSTOM_REAL_TIME_OPTIMIZE_UI", "Real Time Optimize", nullptr, nullptr, 286, PF},
    {321, "TZRID_CUSTOM_EDGE_LOOP_UI", "Edge Loop", nullptr, nullptr, 284, PF},
    {331, "TZRID_CUSTOM_POLY_MAGIC_WAND_UI", "Poly Magic Wand", nullptr, nullptr, 232, PF},
    {323, "TZRID_CUSTOM_USE_BRUSH_UI", "Local Edit", nullptr, nullptr, 283, PF},
    {324, "TZRID_CUSTOM_HELP_EDITION_UI", "Help", nullptr, nullptr, 282, PF},
    {328, "TZRID_CUSTOM_MULTI_UV_SET_FEAT_UI", "MultiUVSet", nullptr, nullptr, 292, PF},
    {303, "TZRID_CUSTOM_EDIT_MODE_TOOLBAR_UI", "Edit Mode Toolbar", "Prefs.UI.Display.Mode", nullptr, 291, PF},
    {296, "TZRID_CUSTOM_CANVASLEFT", "3D Viewport", nullptr, &Shows3DViewport, 0, PO},
    {297, "TZRID_CUSTOM_CANVASRIGHT", "UV Viewport", nullptr, &ShowsUVSpacePanel, 0, PO},
    {301, "TZRID_CUSTOM_VIEW_ORIENTATION_SELECTOR_UI", "View Orientation Selector", nullptr, nullptr, 0, PO},
    {304, "TZRID_CUSTOM_SYMMETRY_DIALOG_UI", "Symmetry", "Vars.UI.Display.DialogSymmetryShown", nullptr, 0, PO},
    {298, "TZRID_CUSTOM_PACK_PROPERTIES_UI", "Island Properties", nullptr, nullptr, 273, TF},
    {TZRID_CUSTOM_ISLAND_GROUPS_UI, "TZRID_CUSTOM_ISLAND_GROUPS_UI", "Island Groups", nullptr, nullptr, 274, TF},
    {TZRID_CUSTOM_EXPLORER_DIALOG_UI, "TZRID_CUSTOM_EXPLORER_DIALOG_UI", "Explorer", "Vars.UI.Display.DialogExplorerShown", nullptr, 468, TF},
    {305, "TZRID_CUSTOM_PREFERENCE_DIALOG_UI", "Preferences", "Vars.UI.Display.DialogPreferencesShown", nullptr, 572, TF},
    {TZRID_CUSTOM_POLYGROUP_SELECTION_DIALOG_UI, "TZRID_CUSTOM_POLYGROUP_SELECTION_DIALOG_UI", "Polygroup Selection", "Vars.UI.Display.DialogPolygroupSelectionShown", nullptr, 0, PO},
    {326, "TZRID_CUSTOM_MESH_DISPLAY_UI", "Mesh Display", nullptr, nullptr, 0, PO},
    {TZRID_CUSTOM_SKELETON_MESH_VISUALIZER_UI, "TZRID_CUSTOM_SKELETON_MESH_VISUALIZER_UI", "Mesh Visualizer", nullptr, nullptr, 0, PO},
};
// clang-format on

const SPanelToggle& FindPanelToggle(int id) {
  for (const SPanelToggle& toggle : kPanelToggles) {
    if (toggle.id == id) return toggle;
  }
  throw NTZR::CEx("FindPanelToggle: no panel toggle " + std::to_string(id));
}

void AddAction(CFeature& app, const SAction& action) {
  switch (action.kind) {
    case EActionKind::Button:
      app.AddButton(action.id, action.idName, action.label, action.hotkey, action.help,
                    action.iconRow, action.iconColumn);
      return;
    case EActionKind::BoundToggle:
      app.AddBoundToggle(action.id, action.idName, NewPathBinder(action.valuePath), action.label,
                         action.hotkey, action.help, action.iconRow, action.iconColumn);
      return;
    case EActionKind::Toggle: {
      // A value binder only: the click reaches the command handler, which
      // runs the library command rather than writing the value.
      app.AddToggle(action.id, action.idName, action.label, action.hotkey, action.help,
                    action.iconRow, action.iconColumn);
      CFeature& toggle = *app.GetFeatureToSet(action.id);
      toggle.m_valueBinder = NewPathBinder(action.valuePath);
      if (action.enablePath != nullptr) toggle.m_enableBinder = NewPathBinder(action.enablePath);
      return;
    }
  }
}

void AddPanelToggle(CFeature& app, const SPanelToggle& toggle) {
  CFeatureWidget& widget = app.AddBoundToggle(toggle.id, toggle.idName, NewPathBinder(toggle.path),
                                              toggle.label, toggle.hotkey, toggle.help, -1, -1);
  if (toggle.shown != nullptr) widget.m_showBinder = toggle.shown();
}

// The slots whose features this folder makes itself, the windows among them
// over the main frame (none in tests without one); null for the others.
CFeature* MakeShellFeature(CApp& app, int id) {
  if (id == TZRID_CUSTOM_SKELETON_MESH_VISUALIZER_UI)
    return new CFeatureMeshVisualizer("MeshDebug");
  if (id == TZRID_CUSTOM_ISLAND_GROUPS_UI) return new CFeatureIslandGroups();
  if (id == CFeatureKeyboardMouseCustomizer::kFeatureId) {
    return new CFeatureKeyboardMouseCustomizer(app.GetFrame(), id);
  }
  if (id == TZRID_CUSTOM_SCRIPT_LOG_DIALOG_UI)
    return new CFeatureScriptLog(app, app.GetFrame(), id);
  if (id == TZRID_CUSTOM_EXPLORER_DIALOG_UI) return new CFeatureExplorer(app, app.GetFrame(), id);
  return nullptr;
}

void AddPanelSlot(CApp& app, const SPanelSlot& slot) {
  if (slot.order == ESlotOrder::ToggleFirst) AddPanelToggle(app, FindPanelToggle(slot.toggleId));
  CFeature* panel = MakeShellFeature(app, slot.id);
  if (panel == nullptr) panel = MakeRegisteredFeature(slot.id);
  const bool made = panel != nullptr;
  if (panel == nullptr) panel = new CFeature();
  // A slot whose maker is not registered (tests of the shell alone) holds
  // its place: its label, its show rule and its toggle, so the frame, the
  // menus and the scripts see the registry's order.
  if (!made) {
    panel->m_longName = slot.label;
    panel->m_help = slot.label;
    panel->m_id = slot.id;
  }
  if (slot.shownPath != nullptr) panel->m_showBinder = NewPathBinder(slot.shownPath);
  if (slot.shown != nullptr) panel->m_showBinder = slot.shown();
  app.AddComposite(slot.id, slot.idName, panel);
  if (slot.order == ESlotOrder::PanelFirst) AddPanelToggle(app, FindPanelToggle(slot.toggleId));
  if (slot.id == TZRID_CUSTOM_EXPLORER_DIALOG_UI) {
    app.AddButton(5022, "TZRID_S_PREFERENCE_DIALOG_UI", "Preferences...", "",
                  "Global settings of Tessora", -1, -1);
  }
  if (slot.id == TZRID_CUSTOM_POLYGROUP_SELECTION_DIALOG_UI) {
    app.AddRealValue(220, "TZRID_SELECT_SIMILARITY_UI",
                     NewPathBinder("Prefs.Similar.AreaSimilarity"), "Similarity",
                     "Required similarity for the similar features to process similar islands. 0 "
                     "will process all topologically equal islands, 1 will process islands that "
                     "have exact matching geometric properties.",
                     0.0, 1.0, 0.0, 0.9999, 0.1);
  }
}

}  // namespace

void CApp::BuildFeatures() {
  for (const SScriptCommand& command : kScriptCommands) {
    AddScriptCommand(command.id, command.idName, command.label, command.help, *command.defaults());
  }
  for (const SAction& action : kActionsBeforeRecentFiles) AddAction(*this, action);
  for (int i = 0; i < kRecentFileCount; ++i) {
    const std::string number = std::to_string(i + 1);
    AddButton(kFirstRecentFileId + i, "TZRID_LOAD_RECENT_" + std::to_string(i) + "_UI",
              "Load Recent File " + number, "", "Reload recent loaded/saved file " + number, -1,
              -1);
  }
  for (const SAction& action : kActionsAfterRecentFiles) AddAction(*this, action);
  for (const SPanelSlot& slot : kPanelSlots) AddPanelSlot(*this, slot);
}
