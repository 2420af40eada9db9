/*
 * Gives a panel the commands that one fixed table lists under its id. The panel's m_id picks the
 * rows, and a row's kind picks which registering call of CFeature creates the child. Nothing is
 * kept between calls and the table is constant, so the result depends on the panel passed in
 * alone. To add a command or to hand it over to a panel that registers its own, change the table;
 * the function below stays as it is.
 */
#include "shell/PanelPlaceholders.h"

#include "feature/CFeature.h"
#include "feature/CFeatureWidget.h"

namespace {

// One row describes one child. The rows hold pointers to string literals, which live as long as
// the program, so the table can be constexpr and nothing in it has to be freed.
struct SPlaceholderItem {
  // Compared with CFeature::m_id. The same value repeats on each row of a panel: 316, for example,
  // stands on three rows.
  int panelId;
  // The command id the child is registered under. It has to agree with the id that menus use for
  // the same command, because a choice is matched by number and not by label.
  int id;
  const char* idName;
  // One of the CFeature::TYPE_ constants. A value that the switch below does not name ends up as a
  // button.
  int kind;
  const char* label;
  const char* hotkey;
};

// Per panel, in the order the panel registers them.
constexpr SPlaceholderItem kItems[] = {
    {302, 44, "TZRID_LOAD_FILE_SELECTOR_UI", CFeature::TYPE_BUTTON, "Load...", "Ctrl-O"},
    {302, 45, "TZRID_LOAD_UV_FILE_SELECTOR_UI", CFeature::TYPE_BUTTON, "Load UV...",
     "Ctrl-Shift-O"},
    {302, 60, "TZRID_SAVE_LOADED_NAME_UI", CFeature::TYPE_BUTTON, "Save", "Ctrl-S"},
    {302, 61, "TZRID_SAVE_AS_UI", CFeature::TYPE_BUTTON, "Save As...", "Ctrl-Shift-S"},
    {302, 535, "TZRID_SHOW_EXPORTER_DIALOG_UI", CFeature::TYPE_TOGGLE, "Export...", "Ctrl-N"},
    {302, 132, "TZRID_COPY_FILE_PATH_INTO_CLIPBOARD_UI", CFeature::TYPE_BUTTON,
     "Copy File Path into Clipboard", "Ctrl-C"},
    {302, 46, "TZRID_LOAD_UV_CLIPBOARD_FILE_UI", CFeature::TYPE_BUTTON, "Load Clipboard's File",
     "Ctrl-V"},
    {302, 133, "TZRID_OPEN_CONTAINING_FOLDER_UI", CFeature::TYPE_BUTTON, "Open Containing Folder",
     ""},
    {302, 64, "TZRID_UNDO_UI", CFeature::TYPE_BUTTON, "Undo", "Ctrl-Z"},
    {302, 65, "TZRID_REDO_UI", CFeature::TYPE_BUTTON, "Redo", "Ctrl-Shift-Z"},
    {302, 136, "TZRID_RESET_TO_3D_UI", CFeature::TYPE_BUTTON, "Unflatten", "Shift-R"},
    {314, 392, "TZRID_ISOLATE_SELECTED_ISLANDS_UI", CFeature::TYPE_BUTTON,
     "Isolate Selected/Hovered Island(s)", "I"},
    {314, 391, "TZRID_HIDE_SELECTED_ISLANDS_UI", CFeature::TYPE_BUTTON,
     "Hide Selected/Hovered Island(s)", "H"},
    {314, 398, "TZRID_SHOW_ALL_ISLANDS_UI", CFeature::TYPE_BUTTON, "Show All Islands", "Y"},
    {314, 399, "TZRID_AUTO_ISOLATE_ISLANDS_ENABLE_UI", CFeature::TYPE_TOGGLE,
     "Auto Isolate Island Mode Enable", "Shift-Alt-H"},
    {314, 387, "TZRID_ISOLATE_NON_FLATS_UI", CFeature::TYPE_BUTTON, "Isolate Non Flats Islands",
     "Shift-I"},
    {314, 388, "TZRID_ISOLATE_FLATS_UI", CFeature::TYPE_BUTTON, "Isolate Flats Islands", "Ctrl-H"},
    {314, 389, "TZRID_ISOLATE_NON_MANIFOLD_UI", CFeature::TYPE_BUTTON,
     "Isolate Non-Manifold Islands", "Shift-Alt-I"},
    {314, 390, "TZRID_HIDE_NON_MANIFOLD_UI", CFeature::TYPE_BUTTON, "Hide Non-Manifold Islands",
     ""},
    {316, 393, "TZRID_HIDE_SELECTED_UI", CFeature::TYPE_BUTTON, "Hide Selected", "Alt-H"},
    {316, 394, "TZRID_ISOLATE_SELECTED_UI", CFeature::TYPE_BUTTON, "Isolate Selected", "Alt-I"},
    {316, 395, "TZRID_SHOW_ALL_UI", CFeature::TYPE_BUTTON, "Show All", "Alt-Y"},
    {319, 178, "TZRID_PROPORTIONAL_EDITING_ENABLE_UI", CFeature::TYPE_TOGGLE,
     "Enable Proportional Falloff Edit", ""},
    {320, 175, "TZRID_REAL_TIME_OPTIMIZE_ENABLE_UI", CFeature::TYPE_TOGGLE, "Real Time Optimize",
     ""},
    {320, 176, "TZRID_REAL_TIME_OPTIMIZE_RESTART_MODE_ENABLE_UI", CFeature::TYPE_TOGGLE,
     "Real Time Optimize Restart Mode Enable", ""},
    {322, 208, "TZRID_SELECTION_ALL_UI", CFeature::TYPE_BUTTON, "Select All", "Ctrl-A"},
    {322, 207, "TZRID_SELECTION_CLEAR_UI", CFeature::TYPE_BUTTON, "Clear", "BACK"},
    {322, 209, "TZRID_SELECTION_INVERT_UI", CFeature::TYPE_BUTTON, "Invert", "Ctrl-I"},
    {322, 210, "TZRID_SELECT_BORDER_UI", CFeature::TYPE_BUTTON, "Select Borders", "Ctrl-B"},
    {322, 211, "TZRID_SELECT_LOOP_UI", CFeature::TYPE_BUTTON, "Select Loops", "Alt-X"},
    {322, 218, "TZRID_SELECT_PARALLEL_EDGES_UI", CFeature::TYPE_BUTTON, "Select Parallel",
     "Shift-X"},
    {322, 597, "TZRID_SHOW_FILE_DATA_SELECT_DIALOG_UI", CFeature::TYPE_TOGGLE,
     "Show File Data Selection Dialog...", ""},
    {322, 215, "TZRID_SELECT_SIMILAR_ISLANDS_UI", CFeature::TYPE_BUTTON, "Select Similar Islands",
     "Ctrl-M"},
    {322, 216, "TZRID_SELECTION_GROW_UI", CFeature::TYPE_BUTTON, "Grow ", "KP_ADD"},
    {322, 217, "TZRID_SELECTION_UNGROW_UI", CFeature::TYPE_BUTTON, "UnGrow", "KP_SUBTRACT"},
    {322, 401, "TZRID_ISLAND_COPY_EDGESEL_UI", CFeature::TYPE_BUTTON,
     "Clone Selection Across Similar Islands", "Alt-C"},
    {322, 219, "TZRID_SELECT_OVERLAPS_UI", CFeature::TYPE_BUTTON, "Select Overlaps", "Alt-L"},
    {331, 236, "TZRID_POLY_MAGIC_WAND_MAX_ABSOLUTE_ANGLE_ENABLE_UI", CFeature::TYPE_TOGGLE,
     "Max Deviation Normal Enable", ""},
    {331, 237, "TZRID_POLY_MAGIC_WAND_MAX_RELATIVE_ANGLE_ENABLE_UI", CFeature::TYPE_TOGGLE,
     "Max Edge Angle Enable", ""},
};

}  // namespace

// Walks the whole table on each call, so the rows of a panel need not stand together, but their
// order is the order of registration. Panel 316 gets 393, 394 and 395, in that sequence; an id
// found on no row makes no call at all. There is no check for children the panel already has, so a
// second call would repeat the registrations.
void AddPanelPlaceholderItems(CFeature& panel) {
  for (const SPlaceholderItem& item : kItems) {
    if (item.panelId != panel.m_id) continue;
    // The label doubles as help: the tooltip then says what the item is.
    switch (item.kind) {
      case CFeature::TYPE_TOGGLE:
        panel.AddToggle(item.id, item.idName, item.label, item.hotkey, item.label, -1, -1);
        break;
      case CFeature::TYPE_RADIO:
        panel.AddRadio(item.id, item.idName, NTZR::CRef(), item.label, item.hotkey, item.label, -1,
                       -1);
        break;
      default:
        // The two -1 take the places where other panels pass a row and a column, so these buttons
        // carry neither.
        panel.AddButton(item.id, item.idName, item.label, item.hotkey, item.label, -1, -1);
        break;
    }
  }
}
