/*
 * Registers radios and toggles from tables, each bound to a value of the user-interface state, and
 * later arranges buttons for them in titled groups. The constructor and BuildUI meet only through
 * the ids: the tables give an id its binder, hotkey and help, and BuildUI asks for a button by
 * that id. The pair helpers hide the choice between one and two columns, so the layout code reads
 * the same for both. The symmetry group mixes in buttons that the application object builds,
 * because those children belong to it and not to this feature.
 */
#include "toolpanels/CFeatureEditModeToolBar.h"

#include <vector>

#include <wx/sizer.h>
#include <wx/wrapsizer.h>

#include "feature/CFeatureWidget.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "panellogic/PanelBinders.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

constexpr int kGroupBorder = 1;
// Counts twice: as the space after a group and as the gap between the two columns in the minimum
// width that BuildUI asks for.
constexpr int kGroupGap = 3;
constexpr const char* kTwoColumnsPath = "Prefs.UI.Frame.LayoutOptions.EditBarTwoColumns";

// One row per radio. Rows with the same path form one choice, because they work on the same value
// and differ in the reference they hold against it.
struct SRadio {
  int id;
  const char* idName;
  const char* label;
  const char* hotkey;
  const char* path;
  // The number this radio stands for at its path. It must be unique among the rows of that path:
  // 13 and 12 under "Vars.EditMode.ToolMode" are the transform and drag tools, and a repeated
  // number would tie two buttons to one state.
  int reference;
  // Handed on to AddRadio as they are. They do not place the button in the toolbar; the order of
  // calls in BuildUI does that.
  int row, column;
  const char* help;
};

// clang-format off
constexpr SRadio kModeRadios[] = {
    {TZRID_PRIM_MODE_SELECT_POINT_UI, "TZRID_PRIM_MODE_SELECT_POINT_UI", "Primitive Mode Point", "F1", "Vars.EditMode.ElementMode", 0, 3, 6, "Work on points."},
    {TZRID_PRIM_MODE_SELECT_EDGE_UI, "TZRID_PRIM_MODE_SELECT_EDGE_UI", "Primitive Mode Edge", "F2", "Vars.EditMode.ElementMode", 1, 3, 7, "Work on edges."},
    {TZRID_PRIM_MODE_SELECT_POLY_UI, "TZRID_PRIM_MODE_SELECT_POLY_UI", "Primitive Mode Polygon", "F3", "Vars.EditMode.ElementMode", 2, 3, 8, "Work on polygons."},
    {TZRID_PRIM_MODE_SELECT_MESH_UI, "TZRID_PRIM_MODE_SELECT_MESH_UI", "Primitive Mode Island", "F4", "Vars.EditMode.ElementMode", 3, 3, 9, "Work on islands."},
    {TZRID_EDIT_MODE_SELECT_UI, "TZRID_EDIT_MODE_SELECT_UI", "Edit Mode Select", "Q", "Vars.EditMode.ToolMode", 1, 3, 2, "Select elements. Tip: hold TAB with the left mouse button for a quick access to the transform gizmo."},
    {TZRID_SHOW_TRANSFORM_TOOL_UI, "TZRID_SHOW_TRANSFORM_TOOL_UI", "Edit Mode Transform", "F5", "Vars.EditMode.ToolMode", 13, 11, 1, "Show the transform gizmo while the selection is not empty (TAB shows it whether this button is down or not)."},
    {TZRID_EDIT_MODE_UNFOLD_PAINT_UI, "TZRID_EDIT_MODE_UNFOLD_PAINT_UI", "Edit Mode Unfold Brush", "F6", "Vars.EditMode.ToolMode", 9, 7, 8, "Unfold again where the brush paints."},
    {TZRID_EDIT_MODE_OPTIMIZE_PAINT_UI, "TZRID_EDIT_MODE_OPTIMIZE_PAINT_UI", "Edit Mode Optimize Brush", "F7", "Vars.EditMode.ToolMode", 6, 8, 7, "Optimize where the brush paints."},
    {TZRID_EDIT_MODE_DENSITY_PAINT_UI, "TZRID_EDIT_MODE_DENSITY_PAINT_UI", "Edit Mode Density Map", "F8", "Vars.EditMode.ToolMode", 5, 7, 6, "Paint the texel density map."},
    {TZRID_EDIT_MODE_PIN_PAINT_UI, "TZRID_EDIT_MODE_PIN_PAINT_UI", "Edit Mode Pin Map", "F9", "Vars.EditMode.ToolMode", 8, 3, 4, "Paint the pin map."},
    {TZRID_EDIT_MODE_PROTECT_PAINT_UI, "TZRID_EDIT_MODE_PROTECT_PAINT_UI", "Edit Mode Protect/Attract Map", "F10", "Vars.EditMode.ToolMode", 7, 8, 6, "Paint the protect/attract map of the automatic seams."},
    {TZRID_EDIT_MODE_SPREAD_UI, "TZRID_EDIT_MODE_SPREAD_UI", "Edit Mode Spread", "F11", "Vars.EditMode.ToolMode", 10, 6, 4, "Spread the UVs under the brush."},
    {TZRID_EDIT_MODE_PINCH_UI, "TZRID_EDIT_MODE_PINCH_UI", "Edit Mode Pinch", "Ctrl-F11", "Vars.EditMode.ToolMode", 11, 6, 3, "Pinch the UVs under the brush."},
    {TZRID_EDIT_MODE_DRAG_UI, "TZRID_EDIT_MODE_DRAG_UI", "Edit Mode Drag", "F12", "Vars.EditMode.ToolMode", 12, 6, 5, "Drag the UVs under the brush."},
    {TZRID_AREA_TOOL_MODE_RECTANGLE_UI, "TZRID_AREA_TOOL_MODE_RECTANGLE_UI", "Area Tool Mode Rectangle", "", "Vars.EditMode.AreaTool", 0, 7, 2, ""},
    {TZRID_AREA_TOOL_MODE_LASSO_UI, "TZRID_AREA_TOOL_MODE_LASSO_UI", "Area Tool Mode Lasso", "", "Vars.EditMode.AreaTool", 2, 7, 5, ""},
    {TZRID_AREA_TOOL_MODE_POLYLINES_UI, "TZRID_AREA_TOOL_MODE_POLYLINES_UI", "Area Tool Mode Polyline", "", "Vars.EditMode.AreaTool", 1, 7, 4, "Select inside a polyline: RMB to add point, DRMB to finish, RMB to cancel, MMB to remove last point."},
    {TZRID_AREA_TOOL_MODE_CIRCLE_UI, "TZRID_AREA_TOOL_MODE_CIRCLE_UI", "Area Tool Mode Circle ", "", "Vars.EditMode.AreaTool", 3, 7, 3, ""},
};
// clang-format on

bool HasTwoColumns() { return GetHostApp().GetBoolByPath(kTwoColumnsPath); }

// Side by side with two columns; else one below the other, each with the
// proportion and flags given.
void AddWindowPair(CTZRStaticBoxSizer& group, wxWindow* first, wxWindow* second, int proportion,
                   int flags) {
  // The preference is read again for each pair, so a change of it shows only in controls built
  // afterwards.
  if (HasTwoColumns()) {
    // Equal proportions give both windows half of the width. The caller's proportion and flags
    // play no part in this branch; they describe the stacked form only.
    auto* pair = new wxBoxSizer(wxHORIZONTAL);
    pair->Add(first, 1, 0);
    pair->Add(second, 1, 0);
    group.AddSizer(pair, 0, wxEXPAND, 0);
  } else {
    group.AddWindow(first, proportion, flags, 0);
    group.AddWindow(second, proportion, flags, 0);
  }
}

}  // namespace

CFeatureEditModeToolBar::CFeatureEditModeToolBar() {
  m_longName = "Edit Mode Toolbar";
  m_help =
      "The selectors of the principal editing modes: the tool, the element kind, the area "
      "selection tool, the edge path tool and the symmetry.";
  for (const SRadio& radio : kModeRadios) {
    // Each row gets a binder of its own. The row with reference 1 under
    // "Vars.EditMode.ElementMode" is the edge radio, and the edge-path radios further down use
    // that same 1 as their condition.
    AddRadio(radio.id, radio.idName, NewReferenceBinder(radio.path, radio.reference), radio.label,
             radio.hotkey, radio.help, radio.row, radio.column);
  }
  // The edge-path tools only mean something for edges; their hotkeys still
  // choose the tool in every mode.
  struct SPathRadio {
    int id;
    const char* idName;
    const char* label;
    const char* hotkey;
    // The two radios share one boolean: false is the loop tool and true the shortest path, so
    // exactly one of them matches at a time.
    bool primary;
    int row, column;
    const char* help;
  };
  for (const SPathRadio& radio :
       {SPathRadio{TZRID_PATH_MODE_EDGE_LOOP_UI, "TZRID_PATH_MODE_EDGE_LOOP_UI", "Edge Tool Loop",
                   "B", false, 2, 2, "The edge path tool selects edge loops."},
        SPathRadio{TZRID_PATH_MODE_EDGE_SHORTEST_PATH_UI, "TZRID_PATH_MODE_EDGE_SHORTEST_PATH_UI",
                   "Edge Tool Shortest Path", "V", true, 2, 1,
                   "The edge path tool selects the shortest path between two edges."}}) {
    // AddRadio returns the new child by reference, which lets the enable binder be set in the same
    // statement. The 1 must stay equal to the edge reference in kModeRadios, or the two buttons
    // would follow another element kind.
    AddRadio(radio.id, radio.idName,
             NewReferenceBinder("Vars.Viewport.ShortcutPathAsPrimary", CVal(radio.primary)),
             radio.label, radio.hotkey, radio.help, radio.row, radio.column)
        .m_enableBinder = NewElementModeBinder(1);
  }
  // Bound to the path itself and not to a reference value, so it switches on and off alone and
  // excludes no other button.
  AddBoundToggle(TZRID_SHOW_SYMMETRY_DIALOG_UI, "TZRID_SHOW_SYMMETRY_DIALOG_UI",
                 NewPathBinder("Vars.UI.Display.DialogSymmetryShown"), "Show Dialog...",
                 "Ctrl-Alt-S", "Show or hide the symmetry dialog.", 5, 9);
}

void CFeatureEditModeToolBar::AddButtonPair(CTZRStaticBoxSizer& group, int first, int second) {
  wxWindow* firstButton = NewBitmapButton(&group, first);
  // With -1 the single button spans the group in either layout: Select fills the first row of
  // "Edit.", while Transform and Drag below it can share theirs.
  if (second == -1) {
    group.AddWindow(firstButton, 0, wxEXPAND, 0);
    return;
  }
  AddWindowPair(group, firstButton, NewBitmapButton(&group, second), 0, wxEXPAND);
}

wxWindow* CFeatureEditModeToolBar::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                           const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  // A vertical wrap sizer fills a column downwards and opens the next when the height runs out.
  // The flags stretch the last item of a column over the height left there, and drop a spacer that
  // would otherwise begin a column and push its first group down.
  auto* sizer = new wxWrapSizer(wxVERTICAL, wxEXTEND_LAST_ON_EACH_LINE | wxREMOVE_LEADING_SPACES);
  // Borrowed pointers, kept to measure the groups at the end; the sizer owns the groups.
  std::vector<CTZRStaticBoxSizer*> groups;
  // The group joins the sizer while it is still empty. That is harmless because nothing is
  // measured or laid out until all four are filled.
  const auto addGroup = [&](const char* title) {
    auto* group = new CTZRStaticBoxSizer(wxVERTICAL, window, title, kGroupBorder, 0);
    sizer->Add(group, 0, wxEXPAND);
    sizer->AddSpacer(kGroupGap);
    groups.push_back(group);
    return group;
  };
  CTZRStaticBoxSizer* edit = addGroup("Edit.");
  // The order of these calls is the order on screen, from the top down. Within a pair the first id
  // is on the left with two columns and above with one.
  AddButtonPair(*edit, TZRID_EDIT_MODE_SELECT_UI, -1);
  AddButtonPair(*edit, TZRID_SHOW_TRANSFORM_TOOL_UI, TZRID_EDIT_MODE_DRAG_UI);
  AddButtonPair(*edit, TZRID_EDIT_MODE_SPREAD_UI, TZRID_EDIT_MODE_PINCH_UI);
  AddButtonPair(*edit, TZRID_EDIT_MODE_UNFOLD_PAINT_UI, TZRID_EDIT_MODE_OPTIMIZE_PAINT_UI);
  AddButtonPair(*edit, TZRID_EDIT_MODE_DENSITY_PAINT_UI, TZRID_EDIT_MODE_PIN_PAINT_UI);
  AddButtonPair(*edit, TZRID_EDIT_MODE_PROTECT_PAINT_UI, -1);
  CTZRStaticBoxSizer* elements = addGroup("Prim.");
  AddButtonPair(*elements, TZRID_PRIM_MODE_SELECT_POINT_UI, TZRID_PRIM_MODE_SELECT_EDGE_UI);
  AddButtonPair(*elements, TZRID_PRIM_MODE_SELECT_POLY_UI, TZRID_PRIM_MODE_SELECT_MESH_UI);
  CTZRStaticBoxSizer* area = addGroup("Area");
  AddButtonPair(*area, TZRID_AREA_TOOL_MODE_RECTANGLE_UI, TZRID_AREA_TOOL_MODE_LASSO_UI);
  AddButtonPair(*area, TZRID_AREA_TOOL_MODE_POLYLINES_UI, TZRID_AREA_TOOL_MODE_CIRCLE_UI);

  // The symmetry switches are the application's: the dialog shows them too.
  CTZRStaticBoxSizer* symmetry = addGroup("Sym.");
  CApp& app = GetHostApp();
  // Two owners meet here: the application builds the enable switch, this feature the dialog
  // toggle. The proportion 1 and the flags 0 matter only when the two are stacked.
  AddWindowPair(*symmetry, app.NewBitmapButton(symmetry, TZRID_SYMMETRY_ENABLED_UI),
                NewBitmapButton(symmetry, TZRID_SHOW_SYMMETRY_DIALOG_UI), 1, 0);
  symmetry->AddWindow(app.NewButton(symmetry, TZRID_SYMMETRY_LOCAL_MODE_ENABLE_UI, "Local"), 0,
                      wxEXPAND, 0);

  // The window takes ownership of the sizer. This has to come before Layout, which arranges the
  // children through the window's sizer.
  window->SetSizer(sizer);
  // A wrap sizer asks for all its groups in one column until it has a size:
  // the bar would make the frame as tall as that. It asks instead for two
  // columns as tall as its tallest group, and wraps into them.
  wxSize largest(0, 0);
  // IncTo raises width and height separately, so they may come from different groups: 30 x 200 and
  // 40 x 90 give 40 x 200.
  for (const CTZRStaticBoxSizer* group : groups) largest.IncTo(group->GetBestSize());
  // With a largest size of 40 x 200 the minimum is 2 * 40 + 3 = 83 wide and 200 high. An explicit
  // minimum takes precedence over the one the sizer would compute.
  window->SetMinSize(wxSize(2 * largest.x + kGroupGap, largest.y));
  window->Layout();
  // The frame owns the toolbar's window: closing it is not the toolbar's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}
