#include "shell/PanelPlaceholders.h"

#include "feature/CFeature.h"
#include "feature/CFeatureWidget.h"

namespace {

struct SPlaceholderItem {
  int panelId;
  int id;
  const char* idName;
  int kind;
  const char* label;
  const char* hotkey;
};

// Per panel, in the order the panel registers them.
constexpr SPlaceholderItem kItems[] = {
    {303, 221, "TZRID_PRIM_MODE_SELECT_POINT_UI", CFeature::TYPE_RADIO, "Primitive Mode Point",
     "F1"},
    {303, 222, "TZRID_PRIM_MODE_SELECT_EDGE_UI", CFeature::TYPE_RADIO, "Primitive Mode Edge", "F2"},
    {303, 223, "TZRID_PRIM_MODE_SELECT_POLY_UI", CFeature::TYPE_RADIO, "Primitive Mode Polygon",
     "F3"},
    {303, 224, "TZRID_PRIM_MODE_SELECT_MESH_UI", CFeature::TYPE_RADIO, "Primitive Mode Island",
     "F4"},
    {303, 244, "TZRID_EDIT_MODE_SELECT_UI", CFeature::TYPE_RADIO, "Edit Mode Select", "Q"},
    {303, 248, "TZRID_EDIT_MODE_UNFOLD_PAINT_UI", CFeature::TYPE_RADIO, "Edit Mode Unfold Brush",
     "F6"},
    {303, 247, "TZRID_EDIT_MODE_OPTIMIZE_PAINT_UI", CFeature::TYPE_RADIO,
     "Edit Mode Optimize Brush", "F7"},
    {303, 245, "TZRID_EDIT_MODE_DENSITY_PAINT_UI", CFeature::TYPE_RADIO, "Edit Mode Density Map",
     "F8"},
    {303, 246, "TZRID_EDIT_MODE_PIN_PAINT_UI", CFeature::TYPE_RADIO, "Edit Mode Pin Map", "F9"},
    {303, 252, "TZRID_EDIT_MODE_PROTECT_PAINT_UI", CFeature::TYPE_RADIO,
     "Edit Mode Protect/Attract Map", "F10"},
    {303, 249, "TZRID_EDIT_MODE_SPREAD_UI", CFeature::TYPE_RADIO, "Edit Mode Spread", "F11"},
    {303, 250, "TZRID_EDIT_MODE_PINCH_UI", CFeature::TYPE_RADIO, "Edit Mode Pinch", "Ctrl-F11"},
    {303, 251, "TZRID_EDIT_MODE_DRAG_UI", CFeature::TYPE_RADIO, "Edit Mode Drag", "F12"},
    {303, 225, "TZRID_PATH_MODE_EDGE_LOOP_UI", CFeature::TYPE_RADIO, "Edge Tool Loop", "B"},
    {303, 226, "TZRID_PATH_MODE_EDGE_SHORTEST_PATH_UI", CFeature::TYPE_RADIO,
     "Edge Tool Shortest Path", "V"},
    {303, 406, "TZRID_SHOW_SYMMETRY_DIALOG_UI", CFeature::TYPE_TOGGLE, "Show Dialog...",
     "Ctrl-Alt-S"},
    {315, 446, "TZRID_HORIZONTALIZE_UI", CFeature::TYPE_BUTTON, "Horizontalize", "Shift-H"},
    {315, 445, "TZRID_VERTICALIZE_UI", CFeature::TYPE_BUTTON, "Verticalize", "Shift-V"},
    {315, 443, "TZRID_STRAIGHTEN_UI", CFeature::TYPE_BUTTON, "Straighten", "Ctrl-Shift-A"},
    {315, 444, "TZRID_PARALLELIZE_UI", CFeature::TYPE_BUTTON, "Parallelize Edges", "Alt-W"},
    {315, 447, "TZRID_RECTANGULARIZE_UI", CFeature::TYPE_BUTTON, "Rectangularize Polygons",
     "Ctrl-Shift-W"},
    {315, 449, "TZRID_RECTANGULARIZE_HORIZONTAL_UI", CFeature::TYPE_BUTTON,
     "Rectangularize Polygons Horizontal", "Ctrl-Shift-H"},
    {315, 448, "TZRID_RECTANGULARIZE_VERTICAL_UI", CFeature::TYPE_BUTTON,
     "Rectangularize Polygons Vertical", "Ctrl-Shift-V"},
    {315, 450, "TZRID_ALIGN_LEFT_UI", CFeature::TYPE_BUTTON, "Align Left", ""},
    {315, 451, "TZRID_ALIGN_RIGHT_UI", CFeature::TYPE_BUTTON, "Align Right", ""},
    {315, 452, "TZRID_ALIGN_TOP_UI", CFeature::TYPE_BUTTON, "Align Top", ""},
    {315, 453, "TZRID_ALIGN_BOTTOM_UI", CFeature::TYPE_BUTTON, "Align Bottom", ""},
    {315, 455, "TZRID_ALIGN_HORIZONTAL_UI", CFeature::TYPE_BUTTON, "Align Horizontal", ""},
    {315, 454, "TZRID_ALIGN_VERTICAL_UI", CFeature::TYPE_BUTTON, "Align Vertical", ""},
    {315, 460, "TZRID_FLIP_HORIZONTAL_UI", CFeature::TYPE_BUTTON, "Flip Horizontal", ""},
    {315, 461, "TZRID_FLIP_HORIZONTAL_LEFT_UI", CFeature::TYPE_BUTTON, "Flip Horizontal Left", ""},
    {315, 462, "TZRID_FLIP_HORIZONTAL_RIGHT_UI", CFeature::TYPE_BUTTON, "Flip Horizontal Right",
     ""},
    {315, 457, "TZRID_FLIP_VERTICAL_UI", CFeature::TYPE_BUTTON, "Flip Vertical", ""},
    {315, 458, "TZRID_FLIP_VERTICAL_TOP_UI", CFeature::TYPE_BUTTON, "Flip Vertical Top", ""},
    {315, 459, "TZRID_FLIP_VERTICAL_BOTTOM_UI", CFeature::TYPE_BUTTON, "Flip Vertical Bottom", ""},
    {315, 464, "TZRID_FIT_TO_GRID_LARGER_UI", CFeature::TYPE_BUTTON, "Fit to Grid Larger", ""},
    {315, 465, "TZRID_FIT_TO_GRID_SMALLER_UI", CFeature::TYPE_BUTTON, "Fit to Grid Smaller", ""},
    {315, 466, "TZRID_FIT_TO_GRID_CLOSEST_UI", CFeature::TYPE_BUTTON, "Fit to Grid Closest", ""},
    {315, 467, "TZRID_FIT_TO_GRID_PIXEL_ENABLE_UI", CFeature::TYPE_TOGGLE, "Fit to Pixel Enable",
     ""},
    {315, 400, "TZRID_ISLAND_COPY_UV_UI", CFeature::TYPE_BUTTON,
     "Clone Similar Island's UV Coordinates.", "Shift-C"},
};

}  // namespace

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
        panel.AddButton(item.id, item.idName, item.label, item.hotkey, item.label, -1, -1);
        break;
    }
  }
}
