// The frame's ten menus, built from the ids of registered features.
#include <memory>
#include <vector>

#include <wx/menu.h>

#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"

namespace {

// One line of a menu: a feature's item, a separator, or the start or end of a
// submenu.
struct SMenuLine {
  // ITEM uses only the id and SUBMENU only the label; the other two kinds use neither. SUBMENU and
  // END_SUBMENU work like brackets: the lines between them belong to the submenu.
  enum EKind { ITEM, SEPARATOR, SUBMENU, END_SUBMENU };
  EKind kind;
  // The defaults here and below let Sep and End give a kind alone, and Items a kind and an id.
  int id = 0;
  const char* label = "";
};

constexpr SMenuLine Sep() { return {SMenuLine::SEPARATOR}; }
// The 0 only fills the id's place, so that the label can follow it.
constexpr SMenuLine Sub(const char* label) { return {SMenuLine::SUBMENU, 0, label}; }
constexpr SMenuLine End() { return {SMenuLine::END_SUBMENU}; }

// One entry of the menu bar. Its lines form a flat list in display order; nesting exists only
// through the submenu start and end lines, which BuildMenu resolves.
struct SMenu {
  const char* title;
  std::vector<SMenuLine> lines;
};

// Turns a run of feature ids into item lines, in the order given. A menu without separators or
// submenus, such as "Constrain", uses the result directly as its lines; the others pass it through
// Lines.
std::vector<SMenuLine> Items(std::initializer_list<int> ids) {
  std::vector<SMenuLine> lines;
  for (const int id : ids) lines.push_back({SMenuLine::ITEM, id});
  return lines;
}

// Joins runs of items and single lines into one list.
std::vector<SMenuLine> Lines(std::initializer_list<std::vector<SMenuLine>> parts) {
  // Each part is itself a list, which is why single lines are written in braces in the table:
  // {Sep()} is a list of one line, {End(), Sep()} a list of two. The parts are appended one after
  // the other, so the order in the table is the order on screen.
  std::vector<SMenuLine> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

const std::vector<SMenu>& GetMenus() {
  // Built on the first call and kept until the program ends, so the returned reference and the
  // pointers to the labels stay valid. The position of an entry is both its place in the menu bar
  // and the index BuildMenu takes. Within one entry every Sub needs its own End; a separator meant
  // to stand after a submenu must follow the End, as in {End(), Sep()}, or it lands inside the
  // submenu.
  static const std::vector<SMenu> menus = {
      {"Files",
       Lines({Items({TZRID_LOAD_FILE_SELECTOR_UI, TZRID_LOAD_UV_FILE_SELECTOR_UI, TZRID_RELOAD_UI,
                     TZRID_RELOAD_UV_UI}),
              {Sep()},
              Items({TZRID_SAVE_LOADED_NAME_UI, TZRID_SAVE_AS_UI, TZRID_SAVE_INCREMENT_UI}),
              {Sep()},
              Items({TZRID_LOAD_TEXTURE_MAP_UI}),
              {Sep()},
              Items({TZRID_SHOW_EXPORTER_DIALOG_UI}),
              {Sep()},
              Items({TZRID_RECENT_FILE_LIST_OPEN_3D_ENABLE_UI, TZRID_LOAD_RECENT_0_UI,
                     TZRID_LOAD_RECENT_1_UI, TZRID_LOAD_RECENT_2_UI, TZRID_LOAD_RECENT_3_UI,
                     TZRID_LOAD_RECENT_4_UI, TZRID_LOAD_RECENT_5_UI, TZRID_LOAD_RECENT_6_UI,
                     TZRID_LOAD_RECENT_7_UI}),
              {Sep()},
              Items({TZRID_LOAD_UV_CLIPBOARD_FILE_UI, TZRID_COPY_FILE_PATH_INTO_CLIPBOARD_UI,
                     TZRID_OPEN_CONTAINING_FOLDER_UI}),
              {Sep()},
              Items({TZRID_QUIT_UI})})},
      {"Edit", Lines({Items({TZRID_UNDO_UI, TZRID_REDO_UI}),
                      {Sep()},
                      Items({TZRID_CUT_UI, TZRID_WELD_UI, TZRID_WELD_SELF_ISLAND_UI,
                             TZRID_WELD_ACROSS_ISLANDS_UI}),
                      {Sep()},
                      Items({TZRID_EDIT_MODE_SELECT_UI, TZRID_EDIT_MODE_UNFOLD_PAINT_UI,
                             TZRID_EDIT_MODE_OPTIMIZE_PAINT_UI, TZRID_EDIT_MODE_SPREAD_UI,
                             TZRID_EDIT_MODE_PINCH_UI, TZRID_EDIT_MODE_DRAG_UI,
                             TZRID_EDIT_MODE_DENSITY_PAINT_UI, TZRID_EDIT_MODE_PIN_PAINT_UI,
                             TZRID_EDIT_MODE_PROTECT_PAINT_UI}),
                      {Sep(), Sub("Symmetry")},
                      Items({TZRID_SYMMETRY_ENABLED_UI, TZRID_SYMMETRY_LOCAL_MODE_ENABLE_UI,
                             TZRID_SHOW_SYMMETRY_DIALOG_UI}),
                      {End(), Sep()},
                      Items({TZRID_SHOW_CUSTOM_PREFERENCE_DIALOG_UI,
                             TZRID_SHOW_KEYBOARD_MOUSE_CUSTOMIZER_UI})})},
      {"Select",
       Lines({Items({TZRID_PRIM_MODE_SELECT_POINT_UI, TZRID_PRIM_MODE_SELECT_EDGE_UI,
                     TZRID_PRIM_MODE_SELECT_POLY_UI, TZRID_PRIM_MODE_SELECT_MESH_UI}),
              {Sep()},
              Items({TZRID_SELECTION_CLEAR_UI, TZRID_SELECTION_ALL_UI, TZRID_SELECTION_INVERT_UI,
                     TZRID_SELECT_BORDER_UI, TZRID_SELECT_LOOP_UI, TZRID_SELECT_PARALLEL_EDGES_UI,
                     TZRID_SELECT_SIMILAR_ISLANDS_UI, TZRID_SELECT_OVERLAPS_UI,
                     TZRID_ISLAND_COPY_EDGESEL_UI}),
              {Sep()},
              Items({TZRID_PATH_MODE_EDGE_LOOP_UI, TZRID_PATH_MODE_EDGE_SHORTEST_PATH_UI}),
              {Sep()},
              Items({TZRID_SHOW_FILE_DATA_SELECT_DIALOG_UI}),
              {Sep()},
              Items({TZRID_HIDE_SELECTED_ISLANDS_UI, TZRID_ISOLATE_SELECTED_ISLANDS_UI,
                     TZRID_SHOW_ALL_ISLANDS_UI, TZRID_ISOLATE_NON_FLATS_UI, TZRID_ISOLATE_FLATS_UI,
                     TZRID_ISOLATE_NON_MANIFOLD_UI, TZRID_HIDE_NON_MANIFOLD_UI}),
              {Sep()},
              Items({TZRID_AUTO_ISOLATE_ISLANDS_ENABLE_UI}),
              {Sep()},
              Items({TZRID_HIDE_SELECTED_UI, TZRID_ISOLATE_SELECTED_UI, TZRID_SHOW_ALL_UI}),
              {Sep()},
              Items({TZRID_SELECTION_GROW_UI, TZRID_SELECTION_UNGROW_UI})})},
      {"Groups",
       Lines({Items({TZRID_ISLAND_GROUPS_CREATE_UI, TZRID_ISLAND_GROUPS_REMOVE_UI,
                     TZRID_ISLAND_GROUPS_STACK_UI}),
              {Sep()},
              Items({TZRID_ISLAND_GROUPS_SELECT_ALL_UI, TZRID_ISLAND_GROUPS_SELECT_NONE_UI}),
              {Sep()},
              Items({TZRID_ISLAND_GROUPS_ENABLE_OUTLINES_UI, TZRID_ISLAND_GROUPS_ENABLE_BBOX_UI,
                     TZRID_ISLAND_GROUPS_ENABLE_LABELS_UI})})},
      {"Unfold", Lines({Items({TZRID_RESET_TO_3D_UI}),
                        {Sep()},
                        Items({TZRID_UNFOLD_UI}),
                        {Sep()},
                        Items({TZRID_OPTIMIZE_UI}),
                        {Sep()},
                        Items({TZRID_TRIANGLE_FLIPS_ENABLE_UI, TZRID_BORDER_INTERSECTION_ENABLE_UI,
                               TZRID_UNWRAP_FREE_SELECTION_LIMIT_ENABLE_UI,
                               TZRID_UNWRAP_FILL_HOLES_ENABLE_UI}),
                        {Sep()},
                        Items({TZRID_LIVE_CUT_DISABLED_UI, TZRID_LIVE_CUT_UNFOLD_UI,
                               TZRID_LIVE_CUT_OPTIMIZE_UI})})},
      {"Constrain", Items({TZRID_PIN_SELECTED_UI, TZRID_CONSTRAIN_HORIZONTALY_SELECTED_EDGES_UI,
                           TZRID_CONSTRAIN_VERTICALY_SELECTED_EDGES_UI, TZRID_UNPIN_SELECTED_UI,
                           TZRID_CONSTRAIN_CLEAR_SELECTED_UI})},
      {"Deform",
       Lines(
           {{Sub("Straighten")},
            Items({TZRID_STRAIGHTEN_UI, TZRID_VERTICALIZE_UI, TZRID_HORIZONTALIZE_UI,
                   TZRID_PARALLELIZE_UI, TZRID_RECTANGULARIZE_UI,
                   TZRID_RECTANGULARIZE_HORIZONTAL_UI, TZRID_RECTANGULARIZE_VERTICAL_UI}),
            {End(), Sep(), Sub("Align")},
            Items({TZRID_ALIGN_LEFT_UI, TZRID_ALIGN_HORIZONTAL_UI, TZRID_ALIGN_RIGHT_UI,
                   TZRID_ALIGN_TOP_UI, TZRID_ALIGN_VERTICAL_UI, TZRID_ALIGN_BOTTOM_UI}),
            {End(), Sep(), Sub("Fit To Grid")},
            Items({TZRID_FIT_TO_GRID_LARGER_UI, TZRID_FIT_TO_GRID_SMALLER_UI,
                   TZRID_FIT_TO_GRID_CLOSEST_UI}),
            {Sep()},
            Items({TZRID_FIT_TO_GRID_PIXEL_ENABLE_UI}),
            {End(), Sep(), Sub("Flip")},
            Items({TZRID_FLIP_HORIZONTAL_LEFT_UI, TZRID_FLIP_HORIZONTAL_UI,
                   TZRID_FLIP_HORIZONTAL_RIGHT_UI, TZRID_FLIP_VERTICAL_TOP_UI,
                   TZRID_FLIP_VERTICAL_UI, TZRID_FLIP_VERTICAL_BOTTOM_UI}),
            {End(), Sep(), Sub("Move")},
            Items({TZRID_MOVE_RIGHT_UI, TZRID_MOVE_LEFT_UI, TZRID_MOVE_UP_UI, TZRID_MOVE_DOWN_UI}),
            {Sep()},
            Items({TZRID_SUB_MOVE_RIGHT_UI, TZRID_SUB_MOVE_LEFT_UI, TZRID_SUB_MOVE_UP_UI,
                   TZRID_SUB_MOVE_DOWN_UI}),
            {Sep()},
            Items({TZRID_TILE_MOVE_RIGHT_UI, TZRID_TILE_MOVE_LEFT_UI, TZRID_TILE_MOVE_UP_UI,
                   TZRID_TILE_MOVE_DOWN_UI}),
            {End(), Sep()},
            Items({TZRID_ISLAND_COPY_UV_UI}),
            {Sep()},
            Items({TZRID_REAL_TIME_OPTIMIZE_ENABLE_UI,
                   TZRID_REAL_TIME_OPTIMIZE_RESTART_MODE_ENABLE_UI})})},
      {"Layout",
       Items({TZRID_PACK_UI, TZRID_PACK_TRANSLATE_ONLY_UI, TZRID_FIT_UI, TZRID_SQUARIFY_UI,
              TZRID_ISLAND_RESCALE_1_1_UI, TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_TILE,
              TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_SELECTION_UI})},
      {"Tools",
       Items({TZRID_SHOW_EXPLORER_DIALOG_UI, TZRID_INFOS_UI, TZRID_SHOW_CUSTOM_SCRIPT_LOG_UI})},
      {"Help",
       Lines({Items({TZRID_BASIC_TUTORIALS_UI, TZRID_GO_TO_FORUM_UI, TZRID_GO_TO_DOWNLOAD_UI}),
              {Sep()},
              Items({TZRID_SHOW_EULA_UI}),
              {Sep()},
              Items({TZRID_ABOUT_UI})})},
  };
  return menus;
}

}  // namespace

// Turns one flat list into nested menus with a stack. In "Deform", Sub("Straighten") pushes a
// second menu, the seven items after it go there, End takes it off and attaches it to the first
// menu, and the separator that follows goes to the first menu again. The index is not checked and
// must be one of GetMenus. The caller receives the finished menu and has to give it an owner.
wxMenu* CFrame::BuildMenu(int menuIndex) {
  // The open menus, innermost last: items go to the last one. Owned until
  // attached, so a missing feature that stops start-up leaks none of them.
  std::vector<std::unique_ptr<wxMenu>> open;
  // The menu itself stays at the bottom of the stack to the end, so open.back() is valid as long
  // as no End comes without its Sub.
  open.push_back(std::make_unique<wxMenu>());
  // A submenu is attached at its end line, which carries no label, so the label from the start
  // line waits here. This list is always one shorter than the stack of open menus.
  std::vector<const char*> submenuLabels;
  for (const SMenuLine& line : GetMenus()[menuIndex].lines) {
    switch (line.kind) {
      case SMenuLine::ITEM:
        // The feature gets a borrowed pointer to the innermost open menu; the stack keeps the
        // ownership.
        m_app.AppendMenuItem(line.id, open.back().get());
        break;
      case SMenuLine::SEPARATOR:
        // Also goes to the innermost menu, which is how "Move" and "Fit To Grid" get separators of
        // their own.
        open.back()->AppendSeparator();
        break;
      case SMenuLine::SUBMENU:
        open.push_back(std::make_unique<wxMenu>());
        submenuLabels.push_back(line.label);
        break;
      case SMenuLine::END_SUBMENU: {
        // Moved out before the pop, which would otherwise delete the submenu. After the pop,
        // open.back() is the parent it belongs to.
        std::unique_ptr<wxMenu> submenu = std::move(open.back());
        open.pop_back();
        // From here the parent menu owns the submenu, hence the release.
        open.back()->AppendSubMenu(submenu.release(), submenuLabels.back(), wxEmptyString);
        submenuLabels.pop_back();
        break;
      }
    }
  }
  // Only the first menu is handed out. A submenu whose End is missing would still be on the stack,
  // be deleted with it here and not appear in the menu bar.
  return open.front().release();
}

// Makes the menus in table order, one BuildMenu call for each. An id without a feature ends this
// with an exception from BuildMenu.
void CFrame::BuildMenus() {
  auto* menuBar = new wxMenuBar();
  // The bar is given to the frame before it is filled, so when a later menu throws, the bar and
  // the menus already in it have an owner that deletes them.
  SetMenuBar(menuBar);
  const std::vector<SMenu>& menus = GetMenus();
  for (int index = 0; index < static_cast<int>(menus.size()); ++index) {
    // Append takes over the menu that BuildMenu released. Menu and title come from the same index,
    // so they cannot drift apart.
    menuBar->Append(BuildMenu(index), menus[index].title);
  }
}
